// tests/wayland: a pointer for tests on a wlroots compositor, through the virtual-pointer
// protocol, with a virtual keyboard that only stays there. Both live as long as the
// client, since a seat loses its pointer or keyboard when the last one goes, and a
// client that binds the keyboard only when a typing tool's keyboard comes would miss the
// keys it sends at once. Commands come one a line on standard input and each is answered
// "ok" once the compositor has handled it:
//   move X Y W H   the pointer to X,Y of a layout W x H (logical pixels)
//   click          the left button pressed and released
//   down | up      the left button alone
// Exit status 1 when the compositor offers no virtual pointer, 2 for a bad command.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

zwlr_virtual_pointer_manager_v1* g_manager = nullptr;
zwp_virtual_keyboard_manager_v1* g_keyboards = nullptr;
wl_seat* g_seat = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        g_keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g_seat)
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

// A keyboard with the default keymap, which never types.
zwp_virtual_keyboard_v1* StandingKeyboard() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    const int fd = text ? memfd_create("keymap", MFD_CLOEXEC) : -1;
    const std::size_t size = text ? std::strlen(text) + 1 : 0;
    if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_keyboards, g_seat);
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    }
    if (fd >= 0) close(fd);
    std::free(text);
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    return keyboard;
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}

uint32_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "pointer_client: no Wayland compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {&Global, &GlobalRemoved};
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!g_manager || !g_keyboards || !g_seat) {
        std::fprintf(stderr, "pointer_client: the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, nullptr);
    zwp_virtual_keyboard_v1* keyboard = StandingKeyboard();
    if (!keyboard) {
        std::fprintf(stderr, "pointer_client: no keymap for the keyboard\n");
        return 1;
    }
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    int status = 0;
    std::string line;
    while (status == 0 && std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            unsigned x = 0, y = 0, width = 0, height = 0;
            if (!(words >> x >> y >> width >> height) || width == 0 || height == 0 || x >= width || y >= height) {
                status = 2;
                break;
            }
            zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), x, y, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "click" || command == "down" || command == "up") {
            if (command != "up") {
                zwlr_virtual_pointer_v1_button(pointer, NowMs(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
            if (command != "down") {
                zwlr_virtual_pointer_v1_button(pointer, NowMs(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (!command.empty()) {
            status = 2;
            break;
        }
        if (wl_display_roundtrip(display) < 0) {
            status = 1;
            break;
        }
        std::cout << "ok" << std::endl;
    }
    if (status == 2) std::fprintf(stderr, "pointer_client: bad command '%s'\n", line.c_str());
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwp_virtual_keyboard_manager_v1_destroy(g_keyboards);
    wl_seat_destroy(g_seat);
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(g_manager);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
