// vantlow: the X11 and Wayland views, each loaded from its module only when it is wanted,
// so a headless or terminal start maps none of their libraries.
#pragma once

#include <memory>
#include <string>

#include "host/views/live_view.h"
#include "host/views/wayland/wayland_view.h"

// The X11 view from the module "vantlow-x11.so", found beside the executable (a build
// tree) or in bin/../lib/vantlow (an installed or unpacked tree), the first that exists;
// null, with the reason in `error` (naming the paths tried), when there is none, it
// cannot be loaded or no X server is reached.
std::unique_ptr<host::views::LiveView> LoadX11View(std::string& error);

// The Wayland view from "vantlow-wayland.so", found the same way; null, with the reason
// in `error` and its kind in `failure` (Other for a missing or broken module).
std::unique_ptr<host::views::LiveView> LoadWaylandView(std::string& error, host::views::WaylandFailure& failure);
