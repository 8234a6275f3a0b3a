// tests/host: the drawing calls on 32-bit surfaces: opaque fills, BitBlt copies including
// the overlapping scroll, one-pixel lines, pixels, and clipping at the surface edges.
#include "window_fixture.h"

namespace wm_test {
namespace {

// Pure red is used both as the pen colour and as the fill colour in the tests; Picture shows it as
// '#'.
constexpr COLORREF kInk = RGB(255, 0, 0);

// A colour memory surface of the given size, all white, with a red pen selected.
class Canvas {
public:
    // The screen's context serves only as the template that the memory context and the bitmap are
    // made compatible with.
    Canvas(int width, int height) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        // The objects being replaced are kept so that the destructor can select them back in
        // before deleting the objects made here.
        old_bitmap = SelectObject(dc, bitmap);
        pen = CreatePen(PS_SOLID, 1, kInk);
        old_pen = SelectObject(dc, pen);
        // Starting all white makes every pixel read back as '.' until a test draws.
        Fill(RECT{0, 0, width, height}, RGB(255, 255, 255));
    }
    // The pen and the bitmap are each selected out before they are deleted, since a GDI object
    // should not be deleted while a context still has it selected; the context goes last.
    ~Canvas() {
        SelectObject(dc, old_pen);
        DeleteObject(pen);
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // ETO_OPAQUE with no text fills r with the background colour, which is why SetBkColor comes
    // first and stays set afterwards.
    void Fill(const RECT& r, COLORREF c) {
        SetBkColor(dc, c);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    }
    // One character a pixel: '.' white, '#' the pen's red, digits for SetRow values.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < height_; ++y) {
            std::string row;
            for (int x = 0; x < width_; ++x) {
                // The values 0 to 9 that SetRow writes are COLORREFs with only a tiny red part,
                // distinct from white and kInk; the black pen's 0 therefore shows as '0', and any
                // other colour as '?'.
                const COLORREF c = GetPixel(dc, x, y);
                row += c == RGB(255, 255, 255) ? '.' : c == kInk ? '#' : c < 10 ? char('0' + c) : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Writes the digits of `text` as colours 0..9 into row y.
    void SetRow(int y, const std::string& text) {
        // text[x] - '0' turns each digit into a colour value from 0 to 9.
        for (int x = 0; x < static_cast<int>(text.size()); ++x) SetPixel(dc, x, y, COLORREF(text[x] - '0'));
    }

    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old_bitmap;
    HPEN pen;
    HGDIOBJ old_pen;

private:
    int width_, height_;
};

using Picture = std::vector<std::string>;
using GdiDrawingTest = WindowTest;

// Right and bottom are exclusive: {1, 1, 3, 2} covers columns 1 and 2 of row 1 only. An inverted
// rectangle is first put in order, so {4, 2, 1, 0} becomes columns 1 to 3 and rows 0 to 1. The
// full INT32 range must clip to the surface without overflowing.
TEST_F(GdiDrawingTest, OpaqueFillCoversLeftAndTopEdgesButNotRightAndBottom) {
    struct Case {
        RECT r;
        Picture expected;
    };
    const Case cases[] = {
        {{1, 1, 3, 2}, {"......", ".##...", "......"}},
        {{-5, -5, 2, 9}, {"##....", "##....", "##...."}},            // clipped to the surface
        {{4, 1, 100, 100}, {"......", "....##", "....##"}},
        {{3, 1, 3, 3}, {"......", "......", "......"}},              // empty
        // Inverted either way or both: the ordered rectangle, as on Windows.
        {{4, 2, 1, 0}, {".###..", ".###..", "......"}},
        {{4, 0, 1, 2}, {".###..", ".###..", "......"}},
        {{1, 2, 4, 0}, {".###..", ".###..", "......"}},
        {{6, 0, 9, 3}, {"......", "......", "......"}},              // outside
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {"######", "######", "######"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::array<LONG, 4>{c.r.left, c.r.top, c.r.right, c.r.bottom}));
        // Each case gets a fresh canvas so the red from one case cannot show in the next.
        Canvas canvas(6, 3);
        canvas.Fill(c.r, kInk);
        EXPECT_EQ(canvas.Picture(), c.expected);
        EXPECT_EQ(GetBkColor(canvas.dc), kInk);  // the fill leaves its colour set
    }
    // Every canvas has been destroyed by now, so an empty result means each pen, bitmap and
    // context they created was released.
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(GdiDrawingTest, ExtTextOutFillsOnlyWhenAskedAndDrawsNoGlyphs) {
    Canvas canvas(3, 1);
    SetBkColor(canvas.dc, kInk);
    const RECT all{0, 0, 3, 1};
    // Without ETO_OPAQUE the rectangle is not filled, with ETO_OPAQUE but no rectangle there is
    // nothing to fill, and text draws no pixels; each call still succeeds, and the picture stays
    // white.
    EXPECT_TRUE(ExtTextOutW(canvas.dc, 0, 0, 0, &all, nullptr, 0, nullptr));
    EXPECT_TRUE(ExtTextOutW(canvas.dc, 0, 0, ETO_OPAQUE, nullptr, nullptr, 0, nullptr));
    EXPECT_TRUE(ExtTextOutW(canvas.dc, 0, 0, 0, nullptr, u"abc", 3, nullptr));
    EXPECT_EQ(canvas.Picture(), (Picture{"..."}));
    // A nonzero count with no string fails, as does a null context.
    EXPECT_FALSE(ExtTextOutW(canvas.dc, 0, 0, ETO_OPAQUE, &all, nullptr, 2, nullptr));
    EXPECT_FALSE(ExtTextOutW(nullptr, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr));
}

// Copying within a surface must give what a copy through a temporary would give. In "scroll right"
// a plain left-to-right copy would read pixels it had already overwritten and repeat "01" along
// the row instead of producing "01012345". In "source partly outside" the source spans columns 6
// to 9 and rows -1 to 1; only columns 6 and 7 of rows 0 and 1 exist, so destination rows 1 and 2
// start with "67" and "78".
TEST_F(GdiDrawingTest, BitBltWithinOneSurfaceBehavesAsThroughATemporaryCopy) {
    struct Case {
        const char* name;
        int x, y, cx, cy, sx, sy;
        Picture expected;
    };
    const Picture start{"01234567", "12345678", "23456789"};
    const Case cases[] = {
        {"scroll left (source right of destination)", 0, 0, 6, 3, 2, 0,
         {"23456767", "34567878", "45678989"}},
        {"scroll right", 2, 0, 6, 3, 0, 0, {"01012345", "12123456", "23234567"}},
        {"scroll up", 0, 0, 8, 2, 0, 1, {"12345678", "23456789", "23456789"}},
        {"scroll down", 0, 1, 8, 2, 0, 0, {"01234567", "01234567", "12345678"}},
        {"diagonal", 1, 1, 7, 2, 0, 0, {"01234567", "10123456", "21234567"}},
        {"onto itself", 0, 0, 8, 3, 0, 0, start},
        // Source pixels outside the surface are not copied: their destinations keep theirs.
        {"source partly outside", 0, 0, 4, 3, 6, -1, {"01234567", "67345678", "78456789"}},
        {"destination partly outside", -2, 1, 4, 3, 0, 0, {"01234567", "23345678", "34456789"}},
        {"empty size", 0, 0, 0, 3, 2, 0, start},
        {"negative size", 0, 0, -4, 3, 2, 0, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(8, 3);
        for (int y = 0; y < 3; ++y) canvas.SetRow(y, start[y]);
        // The call succeeds even when the size is empty or negative and nothing is copied.
        EXPECT_TRUE(BitBlt(canvas.dc, c.x, c.y, c.cx, c.cy, canvas.dc, c.sx, c.sy, SRCCOPY));
        EXPECT_EQ(canvas.Picture(), c.expected);
    }
}

TEST_F(GdiDrawingTest, BitBltBetweenSurfacesClipsToBothAndKnowsOnlySrcCopy) {
    Canvas source(4, 2), target(6, 3);
    source.SetRow(0, "1234");
    source.SetRow(1, "5678");
    // Clipped to the target's 3 remaining columns and 1 row, and to the 3 source columns right of
    // x = 1, only "234" arrives.
    EXPECT_TRUE(BitBlt(target.dc, 3, 2, 10, 10, source.dc, 1, 0, SRCCOPY));
    EXPECT_EQ(target.Picture(), (Picture{"......", "......", "...234"}));
    // Destination (0, 0) takes source (1, 1), which is '6', and (1, 0) takes '7'; row -1 lies off
    // the target and destination row 1 would need source row 2, which does not exist, so that row
    // stays white.
    EXPECT_TRUE(BitBlt(target.dc, -1, -1, 3, 3, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.Picture(), (Picture{"67....", "......", "...234"}));
    // Any raster operation other than SRCCOPY fails, and the unchanged picture below shows that
    // nothing was drawn before it failed.
    EXPECT_FALSE(BitBlt(target.dc, 0, 0, 2, 2, source.dc, 0, 0, 0x00EE0086 /* SRCPAINT */));
    EXPECT_FALSE(BitBlt(target.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_EQ(target.Picture(), (Picture{"67....", "......", "...234"}));
}

// Traced for "shallow backwards" from (4, 2): x = 4 gives y 2, x = 3 gives y 1.5 and takes the
// upper pixel 1, x = 2 gives 1, x = 1 gives 0.5 and takes 0, and x = 0 is the excluded end.
TEST_F(GdiDrawingTest, LinesIncludeTheStartAndLeaveOutTheEnd) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        Picture expected;
    };
    const Case cases[] = {
        {"horizontal", 1, 1, 5, 1, {"......", ".####.", "......", "......"}},
        {"horizontal backwards", 5, 1, 1, 1, {"......", "..####", "......", "......"}},
        {"vertical", 2, 0, 2, 3, {"..#...", "..#...", "..#...", "......"}},
        {"vertical backwards", 2, 3, 2, 0, {"......", "..#...", "..#...", "..#..."}},
        {"diagonal", 0, 0, 3, 3, {"#.....", ".#....", "..#...", "......"}},
        {"anti-diagonal", 4, 0, 1, 3, {"....#.", "...#..", "..#...", "......"}},
        // A line exactly halfway between two pixels lights the upper one of a column or
        // the left one of a row, whichever way it is drawn.
        {"shallow", 0, 0, 4, 2, {"##....", "..##..", "......", "......"}},
        {"shallow backwards", 4, 2, 0, 0, {".#....", "..##..", "....#.", "......"}},
        {"rising shallow", 0, 2, 4, 0, {"...#..", ".##...", "#.....", "......"}},
        {"rising shallow backwards", 4, 0, 0, 2, {"...##.", ".##...", "......", "......"}},
        {"steep", 0, 0, 2, 4, {"#.....", "#.....", ".#....", ".#...."}},
        {"steep backwards", 2, 4, 0, 0, {"......", "#.....", ".#....", ".#...."}},
        {"steep leftwards", 2, 0, 0, 4, {"..#...", ".#....", ".#....", "#....."}},
        {"rising, slope 1/3", 0, 3, 6, 1, {"......", ".....#", "..###.", "##...."}},
        {"single step", 3, 2, 4, 2, {"......", "......", "...#..", "......"}},
        {"zero length", 3, 2, 3, 2, {"......", "......", "......", "......"}},
        // Clipped at the edges; only the part inside is drawn.
        {"from outside", -3, -3, 3, 3, {"#.....", ".#....", "..#...", "......"}},
        {"to outside", 2, 2, 2, -100, {"..#...", "..#...", "..#...", "......"}},
        {"through", -10, 1, 100, 1, {"......", "######", "......", "......"}},
        {"passing by", -5, 0, 0, -5, {"......", "......", "......", "......"}},
        {"extreme", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {"#.....", ".#....", "..#...", "...#.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 4);
        // Seeding previous with 9 shows that MoveToEx really wrote the old position rather than
        // leaving the field alone.
        POINT previous{9, 9};
        EXPECT_TRUE(MoveToEx(canvas.dc, c.x0, c.y0, &previous));
        EXPECT_EQ(previous.x, 0);  // a new context starts at the origin
        EXPECT_TRUE(LineTo(canvas.dc, c.x1, c.y1));
        EXPECT_EQ(canvas.Picture(), c.expected);
        // This second move only reads back where LineTo left the current position.
        MoveToEx(canvas.dc, 0, 0, &previous);
        EXPECT_EQ(previous.x, c.x1);  // the line moved the current position to its end
        EXPECT_EQ(previous.y, c.y1);
    }
}

// The first LineTo lights (0, 2) and (1, 1) but leaves out its end (2, 0); the second starts
// there, lights it, and leaves out (3, 0), so the top row shows only column 2.
TEST_F(GdiDrawingTest, PlotSegmentsJoinAndTheSecondLineToPaintsTheFirstOnesEnd) {
    Canvas canvas(4, 3);
    MoveToEx(canvas.dc, 0, 2, nullptr);
    LineTo(canvas.dc, 2, 0);
    LineTo(canvas.dc, 3, 0);
    EXPECT_EQ(canvas.Picture(), (Picture{"..#.", ".#..", "#..."}));
}

TEST_F(GdiDrawingTest, PenStylesAndTheDefaultPen) {
    Canvas canvas(4, 3);
    HPEN null_pen = CreatePen(PS_NULL, 1, kInk);
    HPEN wide = CreatePen(PS_SOLID, 5, kInk);
    // A PS_NULL pen draws nothing but still moves the current position, here to (4, 0), just past
    // the right edge.
    SelectObject(canvas.dc, null_pen);
    MoveToEx(canvas.dc, 0, 0, nullptr);
    LineTo(canvas.dc, 4, 0);
    SelectObject(canvas.dc, wide);  // drawn one pixel wide
    // From (4, 0) down to (4, 1) lies entirely in column 4, outside the 4-pixel-wide surface, so
    // the wide pen's first line draws nothing.
    LineTo(canvas.dc, 4, 1);
    MoveToEx(canvas.dc, 0, 1, nullptr);
    LineTo(canvas.dc, 3, 1);
    // The stock black pen is colour 0, which Picture shows as '0'.
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    MoveToEx(canvas.dc, 0, 2, nullptr);
    LineTo(canvas.dc, 2, 2);
    EXPECT_EQ(canvas.Picture(), (Picture{"....", "###.", "00.."}));
    // The canvas's own pen is selected back before the two pens are deleted, so neither is still
    // selected when it goes.
    SelectObject(canvas.dc, canvas.pen);
    DeleteObject(null_pen);
    DeleteObject(wide);
    // An unknown style and a negative width each make CreatePen return null.
    EXPECT_EQ(CreatePen(99, 1, 0), nullptr);
    EXPECT_EQ(CreatePen(PS_SOLID, -1, 0), nullptr);
}

TEST_F(GdiDrawingTest, PixelsOutsideTheSurfaceAreInvalid) {
    Canvas canvas(2, 2);
    // The top byte is dropped, and SetPixel returns the colour actually set.
    EXPECT_EQ(SetPixel(canvas.dc, 1, 1, 0x12345678), 0x00345678u);  // colours are 24-bit
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), 0x00345678u);
    // A 2 by 2 surface has valid coordinates 0 and 1 only, so -1 and 2 on either axis are out of
    // range for both reading and writing.
    for (POINT p : {POINT{-1, 0}, POINT{0, -1}, POINT{2, 0}, POINT{0, 2}}) {
        EXPECT_EQ(GetPixel(canvas.dc, p.x, p.y), CLR_INVALID);
        EXPECT_EQ(SetPixel(canvas.dc, p.x, p.y, 0), CLR_INVALID);
    }
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(nullptr, 0), CLR_INVALID);
    EXPECT_FALSE(MoveToEx(nullptr, 0, 0, nullptr));
    EXPECT_FALSE(LineTo(nullptr, 1, 1));
}

}  // namespace
}  // namespace wm_test
