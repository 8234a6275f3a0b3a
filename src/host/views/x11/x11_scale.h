// views/x11: the desktop's scale as the X display tells it: its Xft.dpi resource over 96.
#pragma once

#include <optional>
#include <string>

namespace host::views {

// The value of the resource Xft.dpi in the X resources' text (the root window's
// RESOURCE_MANAGER, as xrdb loads it), looked up as Xlib's resource manager does, so
// wildcards ("Xft*dpi", "*dpi") count; nothing when no entry matches.
std::optional<std::string> XftDpiOfResources(const std::string& resources);

// The scale the X display `name`'s Xft.dpi gives; nothing when it has none (nothing to
// say) or an unsound one or cannot be opened (with the line to say in `said`).
std::optional<int> X11DesktopScale(const char* name, std::string& said);

}  // namespace host::views
