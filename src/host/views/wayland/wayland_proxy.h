// views/wayland: an owner of a Wayland object, which ends it with its own destructor
// request (destroy or release) when the owner goes, so a class's objects go in the
// reverse order of their declaration.
#pragma once

#include <memory>

struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_output;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace host::views::wayland {

// Each object's request that ends it on both sides.
struct EndProxy {
    void operator()(wl_registry* proxy) const;
    void operator()(wl_compositor* proxy) const;
    void operator()(wl_shm* proxy) const;
    void operator()(wl_seat* proxy) const;
    void operator()(wl_pointer* proxy) const;
    void operator()(wl_keyboard* proxy) const;
    void operator()(wl_output* proxy) const;
    void operator()(xdg_wm_base* proxy) const;
    void operator()(zwlr_layer_shell_v1* proxy) const;
    void operator()(zxdg_decoration_manager_v1* proxy) const;
    void operator()(zxdg_output_manager_v1* proxy) const;
    void operator()(zxdg_output_v1* proxy) const;
};

template <class Proxy>
using Owned = std::unique_ptr<Proxy, EndProxy>;

}  // namespace host::views::wayland
