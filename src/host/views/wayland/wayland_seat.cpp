// views/wayland: the seat's pointer and keyboard, with the keymap its keys are read by.
#include "host/views/wayland/wayland_seat.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>

#include <cstring>

#include "host/core/unique_fd.h"

namespace host::views::wayland {
namespace {

// Every listener here is given the Seat's `this` as its data, so the Seat must stay at one address
// while its listeners can fire.
Seat& Of(void* data) { return *static_cast<Seat*>(data); }

}  // namespace

Seat::Seat(wl_seat* seat, SeatInput& input) : input_(input), seat_(seat) {
    static const wl_seat_listener kSeat = {
        .capabilities = [](void* data, wl_seat*, uint32_t capabilities) { Of(data).Capabilities(capabilities); },
        .name = [](void*, wl_seat*, const char*) {},
    };
    wl_seat_add_listener(seat_.get(), &kSeat, this);
}

// Clears a surface from pointer and keyboard focus. Button events are then dropped until the next
// enter, but key events still pass keyboard_surface_ as it is, possibly null.
void Seat::Forget(const wl_surface* surface) {
    if (pointer_surface_ == surface) pointer_surface_ = nullptr;
    if (keyboard_surface_ == surface) keyboard_surface_ = nullptr;
}

// Capabilities may be told again at any time. A device is taken only when newly offered and
// released only when withdrawn, so an unchanged one is left as it is.
void Seat::Capabilities(uint32_t capabilities) {
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !pointer_) {
        pointer_.reset(wl_seat_get_pointer(seat_.get()));
        // Only the left button and where the pointer is matter; the rest is read and passed.
        static const wl_pointer_listener kPointer = {
            .enter =
                [](void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
                    Seat& self = Of(data);
                    // Positions stay in wl_fixed_t and are turned to whole surface pixels only at
                    // a click: 10.5 (2688) gives 10.
                    self.pointer_surface_ = surface;
                    self.pointer_x_ = x;
                    self.pointer_y_ = y;
                },
            .leave = [](void* data, wl_pointer*, uint32_t, wl_surface*) { Of(data).pointer_surface_ = nullptr; },
            .motion =
                [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
                    Of(data).pointer_x_ = x;
                    Of(data).pointer_y_ = y;
                },
            .button =
                [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
                    Seat& self = Of(data);
                    // Both press and release of the left button are passed, with a flag that is
                    // true for the press.
                    if (button != BTN_LEFT || !self.pointer_surface_) return;
                    self.input_.Button(self.pointer_surface_, wl_fixed_to_int(self.pointer_x_),
                                       wl_fixed_to_int(self.pointer_y_), state == WL_POINTER_BUTTON_STATE_PRESSED);
                },
            .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
            .frame = [](void*, wl_pointer*) {},
            .axis_source = [](void*, wl_pointer*, uint32_t) {},
            .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
            .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
        };
        wl_pointer_add_listener(pointer_.get(), &kPointer, this);
    } else if (!pointer && pointer_) {
        // With the pointer withdrawn, its focus goes too, so no button is read against an old
        // surface.
        pointer_.reset();
        pointer_surface_ = nullptr;
    }
    if (keyboard && !keyboard_) {
        keyboard_.reset(wl_seat_get_keyboard(seat_.get()));
        static const wl_keyboard_listener kKeyboard = {
            .keymap = [](void* data, wl_keyboard*, uint32_t format, int32_t fd,
                         uint32_t size) { Of(data).Keymap(format, fd, size); },
            .enter = [](void* data, wl_keyboard*, uint32_t, wl_surface* surface,
                        wl_array*) { Of(data).keyboard_surface_ = surface; },
            .leave = [](void* data, wl_keyboard*, uint32_t, wl_surface*) { Of(data).keyboard_surface_ = nullptr; },
            .key =
                [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
                    Seat& self = Of(data);
                    // Repeats and releases are ignored, and keys that come before a usable keymap
                    // are lost. For example, evdev KEY_ESC (1) is looked up as xkb key 9.
                    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !self.state_) return;
                    // Evdev codes are the keymap's minus 8.
                    self.input_.Key(self.keyboard_surface_, xkb_state_key_get_one_sym(self.state_.get(), key + 8));
                },
            .modifiers =
                [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                   uint32_t group) {
                    Seat& self = Of(data);
                    // Modifiers that come before the keymap are lost. Only the depressed, latched
                    // and locked masks and the group (as the locked layout) are set.
                    if (self.state_) xkb_state_update_mask(self.state_.get(), depressed, latched, locked, 0, 0, group);
                },
            .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
        };
        wl_keyboard_add_listener(keyboard_.get(), &kKeyboard, this);
    } else if (!keyboard && keyboard_) {
        keyboard_.reset();
        keyboard_surface_ = nullptr;
    }
}

// The descriptor is owned at once, so it is closed on every return. Only an XKB v1 keymap with a
// nonzero size is read.
void Seat::Keymap(uint32_t format, int32_t fd, uint32_t size) {
    host::UniqueFd owned(fd);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
    // A private read-only mapping; strnlen below stops the text at its first NUL within `size`.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, owned.get(), 0);
    if (text == MAP_FAILED) return;
    // The context is made once, at the first keymap, and kept for later ones.
    if (!xkb_) xkb_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    xkb_keymap* keymap =
        xkb_ ? xkb_keymap_new_from_buffer(xkb_.get(), static_cast<const char*>(text),
                                          strnlen(static_cast<const char*>(text), size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS)
             : nullptr;
    munmap(text, size);
    // A keymap that fails to compile leaves the previous keymap and state in use.
    if (!keymap) return;
    // The old state goes before its keymap is replaced. The new state has no modifiers set until
    // the next modifiers event.
    state_.reset();
    keymap_.reset(keymap);
    state_.reset(xkb_state_new(keymap));
}

}  // namespace host::views::wayland
