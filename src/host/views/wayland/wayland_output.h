// views/wayland: an output, as the view stands its meters on one: its mode, transform and
// scale (wl_output), its logical size (xdg-output, where the compositor offers it), told
// to its owner each time the compositor says they settled, and the screen they make.
#pragma once

#include <cstdint>
#include <functional>

#include <wayland-client.h>

#include "host/core/screen.h"
#include "host/views/wayland/wayland_proxy.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace host::views::wayland {

// What an output's events tell, as they come; settled at its done.
struct OutputState {
    int32_t mode_width = 0, mode_height = 0;        // the current mode, in device pixels
    int32_t logical_width = 0, logical_height = 0;  // xdg-output's size; 0 without it
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int32_t scale = 1;
};

// The screen the program sees on an output: its logical size (xdg-output), else its mode
// turned by its transform and divided by its scale.
ScreenSize ScreenOf(const OutputState& state);

class Output {
public:
    // The version bound: release, and done after each change.
    static constexpr uint32_t kVersion = 3;

    // Binds output `name` of `registry`; `settled` is called at each done. With a
    // `manager`, the logical size is followed too.
    Output(wl_registry* registry, uint32_t name, zxdg_output_manager_v1* manager, std::function<void()> settled);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    uint32_t name() const { return name_; }
    wl_output* get() const { return output_.get(); }
    const OutputState& state() const { return state_; }

    // The owner no longer follows it: xdg-output goes at once and no more dones are told.
    // The wl_output stays until its owner destroys this between dispatches, since an
    // event already read may name it.
    void Silence();

    // Follows the logical size through `manager` from now on (once).
    void FollowLogicalSize(zxdg_output_manager_v1* manager);

private:
    uint32_t name_;
    std::function<void()> settled_;
    OutputState state_;
    Owned<wl_output> output_;
    Owned<zxdg_output_v1> xdg_output_;  // goes before its output
};

}  // namespace host::views::wayland
