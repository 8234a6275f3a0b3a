// tests/wayland: a meter's picture written into a Wayland buffer: red and blue in the
// buffer's XRGB order, each program pixel a scale x scale block, black beyond the picture.
#include "host/views/wayland/shm_buffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::views::wayland::FillScaled;

TEST(FillScaled, WritesXrgbBlocksFromTheOffsetAndBlackBeyondThePicture) {
    // 3x2 picture: COLORREF 0x00BBGGRR values.
    host::Image picture(3, 2);
    picture.At(0, 0) = 0x000000FF;  // red
    picture.At(1, 0) = 0x0000FF00;  // green
    picture.At(2, 0) = 0x00FF0000;  // blue
    picture.At(0, 1) = 0x00123456;
    picture.At(1, 1) = 0x00ABCDEF;
    picture.At(2, 1) = 0x00FFFFFF;
    struct Case {
        int left, top, scale, width, height;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {0, 0, 1, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x563412, 0xEFCDAB, 0xFFFFFF}},
        // From (1, 1): what lies past the picture's right and bottom edges is black.
        {1, 1, 1, 3, 2, {0xEFCDAB, 0xFFFFFF, 0, 0, 0, 0}},
        // A negative offset: the surface starts left of the picture.
        {-1, 0, 1, 2, 1, {0, 0xFF0000}},
        // Scale 2: each pixel a 2x2 block.
        {1, 0, 2, 4, 4,
         {0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF,
          0xEFCDAB, 0xEFCDAB, 0xFFFFFF, 0xFFFFFF, 0xEFCDAB, 0xEFCDAB, 0xFFFFFF, 0xFFFFFF}},
        // Scale 3 of a surface larger than the picture scaled: black below it.
        {2, 1, 3, 3, 6, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                         0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "left " << c.left << " top " << c.top << " scale " << c.scale);
        std::vector<uint32_t> out(static_cast<std::size_t>(c.width) * c.height, 0xDEADBEEF);
        FillScaled(picture, c.left, c.top, c.scale, out.data(), c.width, c.height);
        EXPECT_EQ(out, c.want);
    }
}

}  // namespace
