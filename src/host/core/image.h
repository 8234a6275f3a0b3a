// host/core: a plain 32-bit pixel image: what a window and a bitmap hold, and the form in
// which the screen reaches views.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// A pixel of a picture that shows what is behind it (an icon's, where its mask says so);
// no COLORREF has a top byte.
constexpr uint32_t kTransparentPixel = 0xFF000000;

// Pixels are COLORREF values 0x00BBGGRR, row-major, row 0 at the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    uint32_t& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
};

}  // namespace host
