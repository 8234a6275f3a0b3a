// tests/wayland: a Wayland compositor that offers only wl_compositor and wl_shm, with no
// layer-shell, as GNOME's offers none: enough for a client to connect and look, nothing
// to show a layer surface on. Listens on the socket named by its argument in
// XDG_RUNTIME_DIR, says "ready" and serves until it is killed.
//
//   bare_compositor SOCKET_NAME
#include <cstdio>

#include <wayland-server.h>

namespace {

void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
    // The client may bind and look; it is never served a request.
    wl_resource_create(client, static_cast<const wl_interface*>(data), static_cast<int>(version), id);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_compositor SOCKET_NAME\n");
        return 2;
    }
    wl_display* display = wl_display_create();
    if (!display || wl_display_add_socket(display, argv[1]) != 0) {
        std::fprintf(stderr, "bare_compositor: cannot listen on %s\n", argv[1]);
        return 1;
    }
    wl_global_create(display, &wl_compositor_interface, 4, const_cast<wl_interface*>(&wl_compositor_interface), Bind);
    wl_global_create(display, &wl_shm_interface, 1, const_cast<wl_interface*>(&wl_shm_interface), Bind);
    std::printf("ready\n");
    std::fflush(stdout);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
