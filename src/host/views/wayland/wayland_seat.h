// views/wayland: a seat, as the view uses one: its pointer and keyboard, the surfaces they
// are on, and the keyboard's keymap, each set up when the seat gains it and released
// when it loses it or the seat goes.
#pragma once

#include <cstdint>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "host/views/wayland/wayland_proxy.h"

namespace host::views::wayland {

// What the seat's input means to its owner.
class SeatInput {
public:
    // The left button went down or up over `surface`, at (x, y) in its logical pixels.
    virtual void Button(wl_surface* surface, int x, int y, bool down) = 0;
    // A key was pressed while `surface` had the keyboard.
    virtual void Key(wl_surface* surface, xkb_keysym_t key) = 0;

protected:
    ~SeatInput() = default;
};

class Seat {
public:
    // The version bound: release requests, and the pointer's frames.
    static constexpr uint32_t kVersion = 5;

    // Takes `seat`, bound at kVersion or later.
    Seat(wl_seat* seat, SeatInput& input);
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    // A surface that goes is no longer under the pointer nor has the keyboard.
    void Forget(const wl_surface* surface);

private:
    struct XkbDeleter {
        void operator()(xkb_context* c) const { xkb_context_unref(c); }
        void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
        void operator()(xkb_state* s) const { xkb_state_unref(s); }
    };

    void Capabilities(uint32_t capabilities);
    void Keymap(uint32_t format, int32_t fd, uint32_t size);

    SeatInput& input_;
    Owned<wl_seat> seat_;
    Owned<wl_pointer> pointer_;
    Owned<wl_keyboard> keyboard_;
    std::unique_ptr<xkb_context, XkbDeleter> xkb_;
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap_;
    std::unique_ptr<xkb_state, XkbDeleter> state_;
    wl_surface* pointer_surface_ = nullptr;
    wl_surface* keyboard_surface_ = nullptr;
    wl_fixed_t pointer_x_ = 0, pointer_y_ = 0;
};

}  // namespace host::views::wayland
