// views/wayland: the two wl_shm buffers a surface draws into by turns.
#include "host/views/wayland/shm_buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <wayland-client.h>

#include "host/core/unique_fd.h"

namespace host::views::wayland {

// Keeps the present buffers only when slot 0 has one and the size matches. Otherwise it drops them
// first, so a failure below leaves no buffers and width() and height() read 0.
bool ShmBuffers::Ensure(wl_shm* shm, int width, int height) {
    if (slots_[0].buffer && width == width_ && height == height_) return true;
    Drop();
    // Sizes outside 1 to 16384 on either side are refused after the drop, so the old buffers are
    // gone either way.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    // For 1920 x 1080: stride = 7680 bytes, one = 8294400, and the pool holds two buffers,
    // 16588800 bytes.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t one = stride * static_cast<std::size_t>(height);
    // The descriptor closes when `fd` leaves scope; the mapping and the pool made from it keep the
    // memory.
    host::UniqueFd fd(memfd_create("vantlow-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0 || ftruncate(fd.get(), static_cast<off_t>(2 * one)) != 0) return false;
    void* memory = mmap(nullptr, 2 * one, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (memory == MAP_FAILED) return false;
    // Its size fixed, so the compositor may map it without fearing a shrink.
    fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd.get(), static_cast<int32_t>(2 * one));
    memory_ = memory;
    bytes_ = 2 * one;
    width_ = width;
    height_ = height;
    // Slot i starts i * one bytes into the same memory: slot 0 at 0, slot 1 right after it.
    for (int i = 0; i < 2; ++i) {
        Slot& slot = slots_[i];
        slot.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(i * one), width, height,
                                                static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        slot.pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + i * one);
        slot.busy = false;
        // The slot's address is the listener's data, so each release clears only its own slot's
        // busy flag.
        static const wl_buffer_listener listener = {&ShmBuffers::Released};
        wl_buffer_add_listener(slot.buffer, &listener, &slot);
    }
    // The buffers keep the pool's memory; the pool itself is needed no more.
    wl_shm_pool_destroy(pool);
    return true;
}

// Ends both buffers, unmaps the memory and zeroes the size, so the next Ensure builds anew; a
// second call finds nothing to end.
void ShmBuffers::Drop() {
    for (Slot& slot : slots_) {
        if (slot.buffer) wl_buffer_destroy(slot.buffer);
        slot = Slot{};
    }
    if (memory_) munmap(memory_, bytes_);
    memory_ = nullptr;
    bytes_ = 0;
    width_ = height_ = 0;
}

// Hands out the first slot that has a buffer and is not busy; an empty Free when both are busy or
// none were made.
ShmBuffers::Free ShmBuffers::Take() {
    for (Slot& slot : slots_) {
        if (!slot.buffer || slot.busy) continue;
        slot.busy = true;  // until the compositor releases it
        return {slot.buffer, slot.pixels};
    }
    return {};
}

void ShmBuffers::Give(const Free& taken) {
    for (Slot& slot : slots_)
        if (slot.buffer == taken.buffer) slot.busy = false;
}

void ShmBuffers::Released(void* data, wl_buffer*) { static_cast<Slot*>(data)->busy = false; }

// With scale 2, out rows 0 and 1 both show picture row top, and columns 0 and 1 both show picture
// column left.
void FillScaled(const host::Image& picture, int left, int top, int scale, uint32_t* out, int width, int height) {
    // A scale below 1 counts as 1, which keeps the divisions below from dividing by zero.
    scale = std::max(scale, 1);
    for (int y = 0; y < height; ++y) {
        const int sy = top + y / scale;
        uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * width;
        if (sy < 0 || sy >= picture.height) {
            std::fill(row, row + width, 0u);
            continue;
        }
        // A row of device pixels repeats the one above within a block.
        if (y % scale != 0) {
            // Only a row with y % scale != 0 lands here, so y >= 1 and the row above exists and
            // has the same sy.
            std::copy(row - width, row, row);
            continue;
        }
        const uint32_t* source = picture.pixels.data() + static_cast<std::ptrdiff_t>(sy) * picture.width;
        for (int x = 0; x < width; ++x) {
            const int sx = left + x / scale;
            // For example, c = 0x00112233 becomes 0x00332211.
            const uint32_t c = (sx >= 0 && sx < picture.width) ? source[sx] : 0;
            // 0x00BBGGRR to XRGB8888 (0x00RRGGBB): red and blue change places.
            row[x] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    }
}

}  // namespace host::views::wayland
