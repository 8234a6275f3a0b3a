// vantlow: the view it shows the meters in, and the screen that view shows on, which
// keeps copies on different screens apart. A view it falls back from is said once on
// standard error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/views/live_view.h"

struct ChosenView {
    std::unique_ptr<host::views::LiveView> view;  // null when the asked-for view cannot open
    std::string screen;                           // host::session's screen; empty headless
};

// The view VANTLOW_VIEW (`asked`) names, or else the first that opens: Wayland when
// WAYLAND_DISPLAY reaches a compositor with layer-shell, X11 when DISPLAY reaches a
// server, the terminal when standard input and output are one, headless. A fallback from
// what WAYLAND_DISPLAY or DISPLAY asked for, or to headless, is said on standard error.
// With no view, the reason is in `error`.
ChosenView ChooseView(std::string_view asked, std::string& error);
