// host tests: PNG files of the screen (encoding with zoom, channel order, errors).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "host/views/png_view.h"

namespace host::views {
namespace {

// Builds a 3x2 test image in the 0x00BBGGRR layout: the three primaries across the top row, then a
// mixed colour, a pixel with its top byte set, and black.
host::Image Sample() {
    host::Image image(3, 2);
    image.At(0, 0) = 0x000000FF;  // red (COLORREF is 0x00BBGGRR)
    image.At(1, 0) = 0x0000FF00;  // green
    image.At(2, 0) = 0x00FF0000;  // blue
    image.At(0, 1) = 0x00602010;
    image.At(1, 1) = 0xFFFFFFFF;  // top byte ignored
    image.At(2, 1) = 0x00000000;
    return image;
}

TEST(PngView, RoundTripKeepsColoursExactly) {
    std::string error;
    auto data = EncodePng(Sample(), 1, error);
    ASSERT_TRUE(data) << error;
    // The header declares 8-bit RGB (bit depth 8, colour type 2).
    ASSERT_GT(data->size(), 26u);
    // Byte 24 is the bit depth and byte 25 the colour type, because the 8-byte PNG signature, the
    // IHDR chunk's 4-byte length and 4-byte type, and the 4-byte width and height come first.
    EXPECT_EQ((*data)[24], 8);
    EXPECT_EQ((*data)[25], 2);
    auto back = DecodePng(*data, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    auto expected = Sample();
    // PNG RGB holds only 24 bits, so the one pixel with a set top byte reads back as 0x00FFFFFF;
    // every other pixel must match exactly.
    expected.At(1, 1) = 0x00FFFFFF;
    EXPECT_EQ(back->pixels, expected.pixels);
}

// At zoom 3 the 3x2 image becomes 9x6, and big pixel (x, y) copies small pixel (x/3, y/3); for
// example (5, 4) comes from (1, 1) with its top byte cleared.
TEST(PngView, ZoomMakesEveryPixelASquare) {
    std::string error;
    auto data = EncodePng(Sample(), 3, error);
    ASSERT_TRUE(data) << error;
    auto big = DecodePng(*data, error);
    ASSERT_TRUE(big) << error;
    ASSERT_EQ(big->width, 9);
    ASSERT_EQ(big->height, 6);
    const auto small = Sample();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(big->At(x, y), small.At(x / 3, y / 3) & 0x00FFFFFF) << x << "," << y;
}

TEST(PngView, RefusesWhatItCannotWrite) {
    std::string error;
    EXPECT_FALSE(EncodePng(host::Image(), 1, error));
    EXPECT_FALSE(EncodePng(Sample(), 0, error));
    // A width of kMaxPngSide/4 + 1 at zoom 4 comes out wider than kMaxPngSide, so only the zoomed
    // size is over the limit.
    EXPECT_FALSE(EncodePng(host::Image(kMaxPngSide / 4 + 1, 1), 4, error));
    host::Image inconsistent(2, 2);
    // Three pixels for a 2x2 image, so the pixel count no longer matches width times height.
    inconsistent.pixels.pop_back();
    EXPECT_FALSE(EncodePng(inconsistent, 1, error));

    // A file that cannot be opened must fail and also leave a message in error.
    EXPECT_FALSE(WritePngFile("/nonexistent-dir/x.png", Sample(), 1, error));
    EXPECT_FALSE(error.empty());
}

TEST(PngView, DecodingRejectsDamagedData) {
    std::string error;
    auto data = EncodePng(Sample(), 1, error);
    ASSERT_TRUE(data);
    auto cut = *data;
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(DecodePng(cut, error));
    auto corrupt = *data;
    // The 8-byte signature and the 25-byte IHDR chunk end at offset 33, so byte 40 lies in a later
    // chunk.
    corrupt[40] ^= 0xFF;
    EXPECT_FALSE(DecodePng(corrupt, error));
    // Three bytes are too short to hold even the signature.
    EXPECT_FALSE(DecodePng({1, 2, 3}, error));
}

TEST(PngView, AFileWrittenReadsBackZoomed) {
    // The process id keeps concurrent runs from writing the same file.
    const std::string path = ::testing::TempDir() + "view_png_test-" + std::to_string(::getpid()) + ".png";
    std::string error;
    ASSERT_TRUE(WritePngFile(path, Sample(), 2, error)) << error;
    auto back = ReadPngFile(path, error);
    // The file is removed before the asserts so that a failed read does not leave it behind.
    std::remove(path.c_str());
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 6);
    // At zoom 2, pixel (5, 0) comes from (2, 0), the blue one.
    EXPECT_EQ(back->At(5, 0), 0x00FF0000u);
}

}  // namespace
}  // namespace host::views
