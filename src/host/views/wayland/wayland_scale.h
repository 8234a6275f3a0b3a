// views/wayland: the desktop's scale as the Wayland compositor tells it: the largest
// scale of its outputs, asked on a connection of its own in two bounded roundtrips.
#pragma once

#include <optional>
#include <string>

namespace host::views {

// The scale of the compositor `name` (WAYLAND_DISPLAY's value) with the runtime folder
// `runtime_dir` (XDG_RUNTIME_DIR's, may be null); nothing, with the line to say in
// `said`, when it cannot be asked or tells none.
std::optional<int> WaylandDesktopScale(const char* name, const char* runtime_dir, std::string& said);

}  // namespace host::views
