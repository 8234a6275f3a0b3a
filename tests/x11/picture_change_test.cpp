// tests/x11: the columns a new picture changed, after the best leftward shift.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/views/x11/picture_change.h"

namespace {

using host::views::x11::FindPictureChange;
using host::views::x11::PictureChange;

// A picture written as rows of letters, one pixel each; rows are padded to `stride`.
struct Picture {
    // Each row holds width pixels of four bytes followed by eight bytes of padding, so the stride
    // is width * 4 + 8.
    int width = 0, height = 0, stride = 0;
    std::vector<char> bytes;
    // The width comes from the first row, so every row must be as long as it; padding keeps the
    // fill byte 0x7f, which matches no letter pixel because a letter pixel has three zero bytes.
    explicit Picture(const std::vector<std::string>& rows)
        : width(static_cast<int>(rows[0].size())), height(static_cast<int>(rows.size())), stride(width * 4 + 8),
          bytes(static_cast<std::size_t>(stride) * rows.size(), '\x7f') {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = static_cast<unsigned char>(rows[y][x]);
                // For width 6 the stride is 32, so the pixel at x 2 in row 1 starts at byte 32 + 8
                // = 40.
                std::memcpy(&bytes[static_cast<std::size_t>(y) * stride + 4 * x], &pixel, 4);
            }
    }
};

TEST(PictureChange, FindsTheShiftThatLeavesTheFewestColumnsToPut) {
    struct Case {
        const char* name;
        std::vector<std::string> shown, next;
        int max_shift;
        PictureChange expected;
    };
    // Expected values are {shift, first, end}, with columns first to end (end excluded) still to
    // put; for "scrolled by one", columns 0 to 4 match after the shift and only column 5 is new,
    // giving {1, 5, 6}.
    const Case cases[] = {
        {"nothing changed", {"abcdef", "ghijkl"}, {"abcdef", "ghijkl"}, 4, {0, 0, 0}},
        {"one pixel changed in place", {"abcdef", "ghijkl"}, {"abcdef", "ghiXkl"}, 4, {0, 3, 4}},
        {"a column changed in place, the last", {"abcdef", "ghijkl"}, {"abcdeX", "ghijkY"}, 4, {0, 5, 6}},
        {"scrolled by one, a new column", {"abcdef", "ghijkl"}, {"bcdefX", "hijklY"}, 4, {1, 5, 6}},
        {"scrolled by two, new columns", {"abcdef", "ghijkl"}, {"cdefXY", "ijklZW"}, 4, {2, 4, 6}},
        {"scrolled, and the line reached back one column",
         {"abcdef", "ghijkl"}, {"bcdeQX", "hijklY"}, 4, {1, 4, 6}},
        {"scrolled further than the search", {"abcdef", "ghijkl"}, {"efXYZW", "klXYZW"}, 2, {0, 0, 6}},
        {"all new", {"abcdef", "ghijkl"}, {"UVWXYZ", "UVWXYZ"}, 4, {0, 0, 6}},
        {"one column wide", {"a", "b"}, {"c", "b"}, 4, {0, 0, 1}},
        // A copy that saves nothing is not worth its request.
        {"a shift that saves nothing", {"aaaa"}, {"aaaX"}, 4, {0, 3, 4}},
    };
    for (const Case& c : cases) {
        const Picture shown(c.shown), next(c.next);
        // Both pictures share the shown picture's size and stride, so a case whose next picture
        // differs in size would not be measured as written.
        const PictureChange got =
            FindPictureChange(shown.bytes.data(), next.bytes.data(), shown.width, shown.height, shown.stride, c.max_shift);
        EXPECT_EQ(got.shift, c.expected.shift) << c.name;
        EXPECT_EQ(got.first, c.expected.first) << c.name;
        EXPECT_EQ(got.end, c.expected.end) << c.name;
    }
}

}  // namespace
