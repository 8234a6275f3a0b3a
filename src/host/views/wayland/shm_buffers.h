// views/wayland: the two wl_shm buffers a surface draws into by turns, in one shared
// memory pool: a buffer the compositor still reads is never written, and none is made
// anew for a frame; they are made again only when the surface's size or scale changes.
#pragma once

#include <cstdint>
#include <cstddef>

#include "host/core/image.h"

struct wl_buffer;
struct wl_shm;

namespace host::views::wayland {

class ShmBuffers {
public:
    ShmBuffers() = default;
    ~ShmBuffers() { Drop(); }
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // Buffers of `width` x `height` device pixels (XRGB8888); false when the memory or
    // the pool cannot be made. Keeps the present ones when the size is the same.
    bool Ensure(wl_shm* shm, int width, int height);
    void Drop();

    int width() const { return width_; }
    int height() const { return height_; }

    // A buffer the compositor is not reading, with its pixels to write; null when both
    // are still held (the frame waits for a release).
    struct Free {
        wl_buffer* buffer = nullptr;
        uint32_t* pixels = nullptr;
    };
    Free Take();
    // Hands back a buffer taken but not committed after all (its pixels were the same).
    void Give(const Free& taken);

private:
    static void Released(void* data, wl_buffer* buffer);

    struct Slot {
        wl_buffer* buffer = nullptr;
        uint32_t* pixels = nullptr;
        bool busy = false;
    };
    Slot slots_[2];
    void* memory_ = nullptr;
    std::size_t bytes_ = 0;
    int width_ = 0, height_ = 0;
};

// Writes `picture`'s pixels (0x00BBGGRR) from (`left`, `top`) as XRGB8888 into `out`,
// each picture pixel a `scale` x `scale` block; `out` is width x height device pixels.
// What lies beyond the picture is black.
void FillScaled(const host::Image& picture, int left, int top, int scale, uint32_t* out, int width, int height);

}  // namespace host::views::wayland
