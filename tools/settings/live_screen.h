// settings tool: the screen the live vantlow would show its meters on, for a check run
// without --screen: the X screen when DISPLAY reaches a server, else the screen
// VANTLOW_SCREEN names, else the handset's own 480x640.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "handset_session.h"
#include "host/session/settings_location.h"

namespace settings_tool {

// The size of the default screen of the X display `name`; nothing, with a reason in
// `why`, when no server answers there.
using XScreenQuery = std::function<std::optional<Screen>(const std::string& name, std::string& why)>;

struct ScreenChoice {
    Screen screen;
    std::string source;  // which screen this is and why, for a person
};

// "WxH", each side from 1 to 4096.
bool ParseScreen(const std::string& text, Screen& screen);

// The screen vantlow would see with this environment, choosing as it does: its X11 view
// (when VANTLOW_VIEW is unset or x11) has the X screen's size; any other view has
// VANTLOW_SCREEN's, or the handset's.
ScreenChoice LiveProgramScreen(const host::session::EnvironmentReader& environment, const XScreenQuery& query_x);

// Asks the X server through libX11, loaded only now: the tool itself needs no X library.
std::optional<Screen> QueryXScreen(const std::string& name, std::string& why);

}  // namespace settings_tool
