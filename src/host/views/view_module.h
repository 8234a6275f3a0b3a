// views: what vantlow and a view built as a module of its own (vantlow-x11.so,
// vantlow-wayland.so) agree on. A module exports its interface version, which the loader
// reads before it calls anything, an entry that opens its view, and one that asks its
// display server for the desktop's scale (for the tray's icons, which no module shows). A module left from
// another build of another version is refused with one line instead of being called
// through tables that no longer match.
#pragma once

#include <string>

#include "host/views/live_view.h"

namespace host::views {

// Raise it whenever the entry's signature changes, or a class a module shares with the
// executable changes its layout or its virtual functions (LiveView, View, the shell,
// the message box request), or a host function a module calls changes its signature.
constexpr int kViewModuleInterfaceVersion = 2;

// What the entry is: the module's view, or null with the reason in *error when it cannot
// show the meters in this environment.
using OpenViewEntry = LiveView* (*)(std::string* error);

// The desktop's scale as the module's display server (the one the environment names)
// tells it, 1 to 4; 0 when it tells none, with a line for a person in *said when there
// is something to say.
using DesktopScaleEntry = int (*)(std::string* said);

}  // namespace host::views

// The names a module exports them by, which the loader looks up.
#define VANTLOW_VIEW_MODULE_VERSION_NAME "VantlowViewModuleVersion"
#define VANTLOW_VIEW_MODULE_OPEN_NAME "VantlowOpenView"
#define VANTLOW_VIEW_MODULE_SCALE_NAME "VantlowDesktopScale"

// A module defines all three, with these declarations in sight, so their types are checked.
#define VANTLOW_VIEW_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
VANTLOW_VIEW_MODULE_EXPORT const int VantlowViewModuleVersion;
VANTLOW_VIEW_MODULE_EXPORT host::views::LiveView* VantlowOpenView(std::string* error);
VANTLOW_VIEW_MODULE_EXPORT int VantlowDesktopScale(std::string* said);
