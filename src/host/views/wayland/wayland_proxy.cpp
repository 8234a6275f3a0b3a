// views/wayland: the request that ends each object the view owns: release where the
// protocol has one (the compositor frees its side too), else destroy.
#include "host/views/wayland/wayland_proxy.h"

#include <wayland-client.h>

// The generated layer-shell header names a parameter "namespace", a word C++ keeps.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace host::views::wayland {

void EndProxy::operator()(wl_registry* proxy) const { wl_registry_destroy(proxy); }
void EndProxy::operator()(wl_compositor* proxy) const { wl_compositor_destroy(proxy); }
void EndProxy::operator()(wl_shm* proxy) const { wl_shm_destroy(proxy); }
void EndProxy::operator()(wl_seat* proxy) const { wl_seat_release(proxy); }
void EndProxy::operator()(wl_pointer* proxy) const { wl_pointer_release(proxy); }
void EndProxy::operator()(wl_keyboard* proxy) const { wl_keyboard_release(proxy); }
void EndProxy::operator()(wl_output* proxy) const { wl_output_release(proxy); }
void EndProxy::operator()(xdg_wm_base* proxy) const { xdg_wm_base_destroy(proxy); }
void EndProxy::operator()(zwlr_layer_shell_v1* proxy) const { zwlr_layer_shell_v1_destroy(proxy); }
void EndProxy::operator()(zxdg_decoration_manager_v1* proxy) const { zxdg_decoration_manager_v1_destroy(proxy); }
void EndProxy::operator()(zxdg_output_manager_v1* proxy) const { zxdg_output_manager_v1_destroy(proxy); }
void EndProxy::operator()(zxdg_output_v1* proxy) const { zxdg_output_v1_destroy(proxy); }

}  // namespace host::views::wayland
