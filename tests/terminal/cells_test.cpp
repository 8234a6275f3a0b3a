// tests/terminal: half-block cells from pixels, and the encoder that writes only the
// cells that changed: what a terminal shows after the writes is the frame meant.
#include <gtest/gtest.h>

#include "host/views/terminal/cells.h"
#include "screen_model.h"

namespace terminal_test {
namespace {

using host::Image;
using host::views::terminal::CellEncoder;
using host::views::terminal::kUpperHalfBlock;

Image Gradient(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.At(x, y) = uint32_t(x * 10) | uint32_t(y * 20) << 8 | 0x40u << 16;
    return image;
}

TEST(CellGrid, TwoPixelRowsMakeOneCellRowAndAnOddLastRowHasTheTerminalsBackground) {
    const Image image = Gradient(3, 3);
    CellGrid grid;
    grid.Reset(5, 3);
    grid.DrawImage(image, 1, 0);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(grid.At(1 + x, 0), (Cell{kUpperHalfBlock, image.At(x, 0), image.At(x, 1)}));
        EXPECT_EQ(grid.At(1 + x, 1), (Cell{kUpperHalfBlock, image.At(x, 2), kDefaultColor}));
    }
    EXPECT_EQ(grid.At(0, 0), Cell{});
    EXPECT_EQ(grid.At(4, 0), Cell{});
    EXPECT_EQ(grid.At(1, 2), Cell{});
}

TEST(CellGrid, WhatDoesNotFitIsCutNotWrapped) {
    CellGrid grid;
    grid.Reset(4, 1);
    grid.DrawImage(Gradient(6, 4), 2, 0);
    EXPECT_EQ(grid.At(3, 0).fg, Gradient(6, 4).At(1, 0));
    EXPECT_EQ(grid.At(0, 0), Cell{});  // nothing came round to the left edge
    grid.DrawText(2, 0, U"abc");
    EXPECT_EQ(grid.At(3, 0).ch, U'b');
}

struct Frame {
    const char* name;
    int changed_x, changed_y;  // the pixel changed from the previous frame; -1: none
    uint32_t color;
    int cells_written;  // by the encoder for this frame
    int cursor_moves;
};

TEST(CellEncoder, AFrameWritesEverythingThenOnlyTheCellsThatChanged) {
    constexpr int kColumns = 6, kRows = 3;
    Image image = Gradient(kColumns, 5);  // an odd number of pixel rows
    ScreenModel screen(kColumns, kRows);
    CellEncoder encoder;
    CellGrid shown, next;
    std::string out;

    next.Reset(kColumns, kRows);
    next.DrawImage(image, 0, 0);
    encoder.EncodeWhole(next, out);
    screen.Apply(out);
    screen.ExpectShows(next);
    EXPECT_EQ(screen.clears, 1);
    EXPECT_NE(out.find("\x1b[38;2;10;0;64;48;2;10;20;64m"), std::string::npos) << "24-bit colours";
    std::swap(shown, next);

    const Frame frames[] = {
        {"unchanged", -1, -1, 0, 0, 0},
        {"upper pixel", 2, 0, 0x00FF0000, 1, 1},
        {"lower pixel of the same cell", 2, 1, 0x0000FF00, 1, 1},
        {"odd last row", 4, 4, 0x00123456, 1, 1},
        {"last column", 5, 2, 0x00ABCDEF, 1, 1},
        {"first column after the last", 0, 2, 0x00010203, 1, 1},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        if (f.changed_x >= 0) image.At(f.changed_x, f.changed_y) = f.color;
        next.Reset(kColumns, kRows);
        next.DrawImage(image, 0, 0);
        out.clear();
        screen.cells_written = screen.cursor_moves = 0;
        encoder.Encode(shown, next, out);
        screen.Apply(out);
        screen.ExpectShows(next);
        EXPECT_EQ(screen.cells_written, f.cells_written);
        EXPECT_EQ(screen.cursor_moves, f.cursor_moves);
        EXPECT_EQ(screen.clears, 1) << "no clears on ordinary frames";
        std::swap(shown, next);
    }
}

TEST(CellEncoder, NeighbouringChangesShareOneCursorMoveAndColoursAreNotRepeated) {
    CellGrid shown, next;
    shown.Reset(8, 2);
    next.Reset(8, 2);
    // A run across a row end: the cursor stays at the right edge, so the next row needs a move.
    for (int c = 4; c < 8; ++c) next.Set(c, 0, Cell{kUpperHalfBlock, 0x00112233, 0x00445566});
    next.Set(0, 1, Cell{kUpperHalfBlock, 0x00112233, 0x00445566});
    next.DrawText(3, 1, U"Ok");
    CellEncoder encoder;
    std::string out;
    encoder.Encode(shown, next, out);
    ScreenModel screen(8, 2);
    screen.Apply(out);
    screen.ExpectShows(next);
    EXPECT_EQ(screen.cursor_moves, 3);
    EXPECT_EQ(screen.cells_written, 7);
    std::size_t colours = 0;
    for (std::size_t at = out.find("38;2;"); at != std::string::npos; at = out.find("38;2;", at + 1)) ++colours;
    EXPECT_EQ(colours, 1u) << out;  // one pen for the run and the cell after it
}

TEST(CellEncoder, ASizeChangeRedrawsTheWholeScreen) {
    CellGrid shown, next;
    shown.Reset(4, 2);
    next.Reset(6, 3);
    next.DrawText(0, 2, U"x");
    CellEncoder encoder;
    std::string out;
    encoder.Encode(shown, next, out);
    ScreenModel screen(6, 3);
    screen.Apply(out);
    screen.ExpectShows(next);
    EXPECT_EQ(screen.clears, 1);
}

}  // namespace
}  // namespace terminal_test
