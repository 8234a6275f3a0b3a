// host/gdi: pixel operations on 32-bit surfaces, clipped to the surface, without allocation.
#pragma once

#include <cstdint>

#include "host/core/image.h"

namespace host::gdi::raster {

// A view of pixels: `stride` pixels from one row to the next. A monochrome surface holds
// only black (0x000000) and white (0xFFFFFF); what is written to it is turned into one of
// the two by ToMono.
struct Surface {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool mono = false;

    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
    uint32_t& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
};

Surface Whole(Image& image, bool mono = false);

// The colour a monochrome surface stores for `colour`: white when its luminance
// (0.299 R + 0.587 G + 0.114 B) is at least 128, else black.
uint32_t ToMono(uint32_t colour);

// The colour as the surface stores it: 24 bits, and black or white on a monochrome one.
inline uint32_t Stored(const Surface& s, uint32_t colour) {
    colour &= 0x00FFFFFF;
    return s.mono ? ToMono(colour) : colour;
}

// Fills [left, right) x [top, bottom); an empty or inverted rectangle fills nothing.
void Fill(const Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour);

// Copies cx x cy pixels from (sx, sy) of `src` to (dx, dy) of `dst`. Only pixels inside
// both surfaces are copied; the other destination pixels keep their values. A copy within
// one surface behaves as if it went through a temporary copy, whatever the overlap.
// Colour to monochrome goes through ToMono; monochrome to colour copies black and white.
void Blit(const Surface& dst, int64_t dx, int64_t dy, int64_t cx, int64_t cy, const Surface& src,
          int64_t sx, int64_t sy);

// A one-pixel line from (x0, y0) to (x1, y1) that includes the start and leaves out the
// end point. It steps along the longer axis one pixel at a time; the other coordinate is
// the exact line's value rounded to the nearest pixel; a half goes to the upper pixel of a
// column or the left one of a row, so the pixels do not depend on the direction.
// Only the pixels inside the surface are drawn; the work is bounded by the surface size.
void Line(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour);

}  // namespace host::gdi::raster
