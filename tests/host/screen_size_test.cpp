// host tests: the one written form of a screen, "WxH", which VANTLOW_SCREEN, both tools'
// --screen and a script's rotate all read.
#include <gtest/gtest.h>

#include "host/core/screen.h"

namespace host {
namespace {

TEST(ScreenSize, ReadsOnlyWholeSidesInRangeJoinedByALowercaseX) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"480x640", true, 480, 640},
        {"1x1", true, 1, 1},
        {"4096x4096", true, 4096, 4096},
        {"0480x0640", true, 480, 640},  // digits are digits
        {"4097x10", false, 0, 0},
        {"10x4097", false, 0, 0},
        {"0x5000", false, 0, 0},
        {"0x10", false, 0, 0},
        {"", false, 0, 0},
        {"x", false, 0, 0},
        {"10x", false, 0, 0},
        {"x10", false, 0, 0},
        {"10X10", false, 0, 0},
        {"+10x10", false, 0, 0},
        {"-1x10", false, 0, 0},
        {" 10x10", false, 0, 0},
        {"10x10 ", false, 0, 0},
        {"10x10x10", false, 0, 0},
        {"99999999999999999999x1", false, 0, 0},  // no overflow wraps it into range
        {"4294967297x1", false, 0, 0},
    };
    for (const auto& c : cases) {
        ScreenSize size{7, 7};
        EXPECT_EQ(ParseScreenSize(c.text, size), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(size.width, c.width) << c.text;
            EXPECT_EQ(size.height, c.height) << c.text;
        } else {
            EXPECT_EQ(size.width, 7) << c.text << ": a refused text leaves the size as it was";
        }
    }
    EXPECT_EQ(ScreenSizeText({1024, 768}), "1024x768");
}

}  // namespace
}  // namespace host
