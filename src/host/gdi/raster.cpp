// host/gdi: pixel operations on 32-bit surfaces, clipped to the surface, without allocation.
#include "host/gdi/raster.h"

#include <algorithm>
#include <cstring>

namespace host::gdi::raster {

Surface Whole(Image& image, bool mono) {
    Surface s;
    if (image.width <= 0 || image.height <= 0 || image.pixels.empty()) return s;
    s.pixels = image.pixels.data();
    s.width = image.width;
    s.height = image.height;
    s.stride = image.width;
    s.mono = mono;
    return s;
}

uint32_t ToMono(uint32_t colour) {
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return (299 * r + 587 * g + 114 * b >= 128000) ? 0x00FFFFFF : 0x00000000;
}

void Fill(const Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour) {
    if (s.empty()) return;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, s.width);
    bottom = std::min<int64_t>(bottom, s.height);
    if (left >= right || top >= bottom) return;
    const uint32_t value = Stored(s, colour);
    for (int64_t y = top; y < bottom; ++y) {
        uint32_t* row = &s.At(static_cast<int>(left), static_cast<int>(y));
        std::fill(row, row + (right - left), value);
    }
}

void Blit(const Surface& dst, int64_t dx, int64_t dy, int64_t cx, int64_t cy, const Surface& src,
          int64_t sx, int64_t sy) {
    if (dst.empty() || src.empty() || cx <= 0 || cy <= 0) return;
    // Trim the rectangle on each side by whichever surface ends first.
    int64_t skip = std::max({int64_t{0}, -dx, -sx});
    dx += skip, sx += skip, cx -= skip;
    skip = std::max({int64_t{0}, -dy, -sy});
    dy += skip, sy += skip, cy -= skip;
    cx = std::min({cx, int64_t{dst.width} - dx, int64_t{src.width} - sx});
    cy = std::min({cy, int64_t{dst.height} - dy, int64_t{src.height} - sy});
    if (cx <= 0 || cy <= 0) return;

    const int w = static_cast<int>(cx);
    const int h = static_cast<int>(cy);
    const int x0 = static_cast<int>(dx), y0 = static_cast<int>(dy);
    const int x1 = static_cast<int>(sx), y1 = static_cast<int>(sy);
    if (dst.mono && !src.mono) {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                dst.At(x0 + col, y0 + row) = ToMono(src.At(x1 + col, y1 + row));
        return;
    }
    // Rows go bottom-up when the destination lies below the source in the same surface,
    // and memmove handles overlap within a row: together a copy through a temporary.
    const bool upward = dst.pixels == src.pixels && y0 > y1;
    for (int i = 0; i < h; ++i) {
        const int row = upward ? h - 1 - i : i;
        std::memmove(&dst.At(x0, y0 + row), &src.At(x1, y1 + row), sizeof(uint32_t) * static_cast<std::size_t>(w));
    }
}

void Line(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour) {
    if (s.empty()) return;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const uint64_t adx = static_cast<uint64_t>(dx < 0 ? -dx : dx);
    const uint64_t ady = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    if (adx == 0 && ady == 0) return;
    const bool x_major = adx >= ady;
    // Name the axes by role: `major` advances every step, `minor` when the error says so.
    const uint64_t major_len = x_major ? adx : ady;
    const uint64_t minor_len = x_major ? ady : adx;
    const int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
    const int64_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
    const int64_t minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
    const int64_t major_limit = x_major ? s.width : s.height;
    const int64_t minor_limit = x_major ? s.height : s.width;

    // Steps t in [first, last) keep the major coordinate major0 + major_step * t inside.
    int64_t first = 0, last = static_cast<int64_t>(major_len);
    if (major_step > 0) {
        first = std::max(first, -major0);
        last = std::min(last, major_limit - major0);
    } else {
        first = std::max(first, major0 - (major_limit - 1));
        last = std::min(last, major0 + 1);
    }
    if (first >= last) return;

    // The minor offset at step t is the exact value t minor_len / major_len rounded to
    // nearest. Where the line passes exactly halfway between two pixels, Windows' rule for
    // cosmetic lines lights the upper one of a column (x-major) or the left one of a row
    // (y-major), whichever way the line is drawn: halves round toward the smaller
    // coordinate, i.e. down when the minor axis grows and up when it shrinks. Found once
    // for the first step (the product needs more than 64 bits for extreme coordinates),
    // then kept by an error term that grows by 2 minor_len per step.
    const uint64_t two_major = 2 * major_len, two_minor = 2 * minor_len;
    const uint64_t half = minor_step > 0 ? major_len - 1 : major_len;
    const unsigned __int128 numerator =
        static_cast<unsigned __int128>(two_minor) * static_cast<uint64_t>(first) + half;
    int64_t minor = static_cast<int64_t>(numerator / two_major);
    uint64_t error = static_cast<uint64_t>(numerator % two_major);

    const uint32_t value = Stored(s, colour);
    for (int64_t t = first; t < last; ++t) {
        const int64_t a = major0 + major_step * t;
        const int64_t b = minor0 + minor_step * minor;
        if (b >= 0 && b < minor_limit) {
            if (x_major)
                s.At(static_cast<int>(a), static_cast<int>(b)) = value;
            else
                s.At(static_cast<int>(b), static_cast<int>(a)) = value;
        }
        error += two_minor;
        if (error >= two_major) {
            error -= two_major;
            ++minor;
        }
    }
}

}  // namespace host::gdi::raster
