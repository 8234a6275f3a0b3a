// views: what vantlow and a view built as a module of its own (vantlow-x11.so,
// vantlow-wayland.so) agree on. A module exports its interface version, which the loader
// reads before it calls anything, and one entry that opens its view. A module left from
// another build of another version is refused with one line instead of being called
// through tables that no longer match.
#pragma once

#include <string>

#include "host/views/live_view.h"

namespace host::views {

// Raise it whenever the entry's signature changes, or a class a module shares with the
// executable changes its layout or its virtual functions (LiveView, View, the shell,
// the message box request), or a host function a module calls changes its signature.
constexpr int kViewModuleInterfaceVersion = 1;

// What the entry is: the module's view, or null with the reason in *error when it cannot
// show the meters in this environment.
using OpenViewEntry = LiveView* (*)(std::string* error);

}  // namespace host::views

// The names a module exports them by, which the loader looks up.
#define VANTLOW_VIEW_MODULE_VERSION_NAME "VantlowViewModuleVersion"
#define VANTLOW_VIEW_MODULE_OPEN_NAME "VantlowOpenView"

// A module defines both, with these declarations in sight, so their types are checked.
#define VANTLOW_VIEW_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
VANTLOW_VIEW_MODULE_EXPORT const int VantlowViewModuleVersion;
VANTLOW_VIEW_MODULE_EXPORT host::views::LiveView* VantlowOpenView(std::string* error);
