// views/wayland: the entry of the Wayland view built as a module of its own, so that the
// Wayland libraries are loaded only by a program that shows its meters on a compositor.
#include <string>

#include "host/views/wayland/wayland_view.h"

extern "C" __attribute__((visibility("default"))) host::views::LiveView* VantlowOpenWaylandView(std::string* error,
                                                                                               int* failure) {
    host::views::WaylandFailure kind = host::views::WaylandFailure::None;
    host::views::LiveView* view = host::views::OpenWaylandView(*error, kind).release();
    *failure = static_cast<int>(kind);
    return view;
}
