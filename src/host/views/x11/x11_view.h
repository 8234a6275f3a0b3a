// views/x11: every visible meter as a real window on an X display.
#pragma once

#include <memory>
#include <string>

#include "host/views/live_view.h"

namespace host::views {

// The X11 view on the display DISPLAY names; null, with the reason in `error`, when no
// X server is reached.
std::unique_ptr<LiveView> OpenX11View(std::string& error);

}  // namespace host::views
