// views/wayland: an output's state as its events tell it, and the screen it makes.
#include "host/views/wayland/wayland_output.h"

#include <algorithm>
#include <utility>

namespace host::views::wayland {
namespace {

// Every listener here is given the Output's `this` as its data.
Output& Of(void* data) { return *static_cast<Output*>(data); }

}  // namespace

// The logical size wins whenever both of its sides are positive. Otherwise mode 3840 x 2160,
// transform 1 and scale 2 swap to 2160 x 3840 and give 1080 x 1920.
ScreenSize ScreenOf(const OutputState& state) {
    if (state.logical_width > 0 && state.logical_height > 0) return {state.logical_width, state.logical_height};
    int width = state.mode_width, height = state.mode_height;
    // 90 and 270 degrees, flipped or not, stand the mode on its side.
    if (state.transform % 2 == 1) std::swap(width, height);
    const int scale = std::max(state.scale, 1);
    return {width / scale, height / scale};
}

// Members start in their declared order, so state_ and settled_ exist before output_ is bound and
// its listener is added.
Output::Output(wl_registry* registry, uint32_t name, zxdg_output_manager_v1* manager, std::function<void()> settled)
    : name_(name),
      settled_(std::move(settled)),
      output_(static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, kVersion))) {
    static const wl_output_listener kOutput = {
        .geometry = [](void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                       int32_t transform) { Of(data).state_.transform = transform; },
        .mode =
            [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
                // An output lists several modes, and only the current one sets the size.
                if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
                Of(data).state_.mode_width = width;
                Of(data).state_.mode_height = height;
            },
        .done =
            [](void* data, wl_output*) {
                // After Silence settled_ is null, so a done still on its way tells nothing.
                if (Of(data).settled_) Of(data).settled_();
            },
        .scale = [](void* data, wl_output*, int32_t factor) { Of(data).state_.scale = std::clamp(factor, 1, 8); },
    };
    wl_output_add_listener(output_.get(), &kOutput, this);
    if (manager) FollowLogicalSize(manager);
}

// Does nothing when xdg-output is already followed or the output was silenced, so a silenced
// output never starts following again.
void Output::FollowLogicalSize(zxdg_output_manager_v1* manager) {
    if (xdg_output_ || !settled_) return;
    xdg_output_.reset(zxdg_output_manager_v1_get_xdg_output(manager, output_.get()));
    static const zxdg_output_v1_listener kXdgOutput = {
        .logical_position = [](void*, zxdg_output_v1*, int32_t, int32_t) {},
        .logical_size =
            [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
                Of(data).state_.logical_width = width;
                Of(data).state_.logical_height = height;
            },
        // Version 3 ends its changes with wl_output's done; earlier ones with their own.
        .done =
            [](void* data, zxdg_output_v1* output) {
                // A version-3 xdg-output leaves the done to wl_output's own listener, so settled_
                // is not told twice.
                if (zxdg_output_v1_get_version(output) < 3 && Of(data).settled_) Of(data).settled_();
            },
        .name = [](void*, zxdg_output_v1*, const char*) {},
        .description = [](void*, zxdg_output_v1*, const char*) {},
    };
    zxdg_output_v1_add_listener(xdg_output_.get(), &kXdgOutput, this);
}

// The xdg-output is ended before settled_ is cleared, and the wl_output itself is kept.
void Output::Silence() {
    xdg_output_.reset();
    settled_ = nullptr;
}

}  // namespace host::views::wayland
