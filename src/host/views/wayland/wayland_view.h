// views/wayland: every visible meter as a layer-shell surface of a Wayland compositor.
#pragma once

#include <memory>
#include <string>

#include "host/views/live_view.h"

namespace host::views {

// Why the Wayland view did not open.
enum class WaylandFailure {
    None,
    NoCompositor,   // WAYLAND_DISPLAY unset, or nothing answers there
    NoLayerShell,   // the compositor offers no zwlr_layer_shell_v1 (GNOME, for one)
    Other,          // it lacks something else the view needs
};

// The Wayland view on the compositor WAYLAND_DISPLAY names; null, with the reason in
// `error` and its kind in `failure`, when it cannot show the meters there.
std::unique_ptr<LiveView> OpenWaylandView(std::string& error, WaylandFailure& failure);

}  // namespace host::views
