// tests/wayland: the screen the program sees on an output without xdg-output: its mode
// turned by each of the eight transforms and divided by its scale; with xdg-output, the
// logical size as the compositor tells it.
#include "host/views/wayland/wayland_output.h"

#include <gtest/gtest.h>

namespace {

using host::views::wayland::OutputState;
using host::views::wayland::ScreenOf;

TEST(OutputScreen, EachTransformStandsTheModeAsTurned) {
    struct Case {
        int32_t transform;
        int width, height;
    };
    // A 1024x768 mode at scale 2: a quarter turn either way, flipped or not, stands it
    // on its side.
    const Case cases[] = {
        {WL_OUTPUT_TRANSFORM_NORMAL, 512, 384},      {WL_OUTPUT_TRANSFORM_90, 384, 512},
        {WL_OUTPUT_TRANSFORM_180, 512, 384},         {WL_OUTPUT_TRANSFORM_270, 384, 512},
        {WL_OUTPUT_TRANSFORM_FLIPPED, 512, 384},     {WL_OUTPUT_TRANSFORM_FLIPPED_90, 384, 512},
        {WL_OUTPUT_TRANSFORM_FLIPPED_180, 512, 384}, {WL_OUTPUT_TRANSFORM_FLIPPED_270, 384, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        OutputState state;
        state.mode_width = 1024;
        state.mode_height = 768;
        state.transform = c.transform;
        state.scale = 2;
        const host::ScreenSize screen = ScreenOf(state);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
    }
}

TEST(OutputScreen, TheLogicalSizeWinsWhereTheCompositorTellsIt) {
    OutputState state;
    state.mode_width = 1024;
    state.mode_height = 768;
    state.transform = WL_OUTPUT_TRANSFORM_90;
    state.scale = 2;
    // A fractional scale of 1.5, which wl_output rounds up to 2.
    state.logical_width = 512;
    state.logical_height = 683;
    const host::ScreenSize screen = ScreenOf(state);
    EXPECT_EQ(screen.width, 512);
    EXPECT_EQ(screen.height, 683);
}

}  // namespace
