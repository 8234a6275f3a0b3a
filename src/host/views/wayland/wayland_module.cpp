// views/wayland: the entry of the Wayland view built as a module of its own, so that the
// Wayland libraries are loaded only by a program that shows its meters on a compositor.
#include <cstdlib>
#include <string>

#include "host/views/view_module.h"
#include "host/views/wayland/wayland_scale.h"
#include "host/views/wayland/wayland_view.h"

VANTLOW_VIEW_MODULE_EXPORT const int VantlowViewModuleVersion = host::views::kViewModuleInterfaceVersion;

// Why it did not open is in `error`, for a person; which kind of failure it was changes
// nothing in the choice of a view: the next one is tried either way.
VANTLOW_VIEW_MODULE_EXPORT host::views::LiveView* VantlowOpenView(std::string* error) {
    host::views::WaylandFailure failure = host::views::WaylandFailure::None;
    return host::views::OpenWaylandView(*error, failure).release();
}

// The compositor WAYLAND_DISPLAY names is the one asked.
VANTLOW_VIEW_MODULE_EXPORT int VantlowDesktopScale(std::string* said) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return 0;
    return host::views::WaylandDesktopScale(name, std::getenv("XDG_RUNTIME_DIR"), *said).value_or(0);
}
