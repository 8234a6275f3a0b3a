// tests/program: validation, level colours, single-bar and dual-bar steps, plot and paint.
#include "program_fixture.h"
// After the fixture, whose device interface must precede the platform header.
#include "host/wm/window_manager.h"
#include "test_meters.h"

namespace program_test {
namespace {

// COLORREF keeps red in the low byte and blue in the high one, so 0x00FFFF is yellow, 0x0000FF red
// and 0xFFFF00 cyan; kDarkBlue is the dual-bar background and kBlack the single-bar one.
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kYellow = 0x00FFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kDarkBlue = 0x600000;
constexpr COLORREF kCyan = 0xFFFF00;

// Takes the channels in red, green, blue order through the RGB macro, so the blended expectations
// below read as plain channel values.
COLORREF Rgb(int r, int g, int b) { return RGB(r, g, b); }

using GraphTest = ProgramTest;

// ---------------------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------------------

struct GeometryCase {
    // The screen size and requested settings come first; the out_ fields are what ValidateSettings
    // must leave, the _h pair being the position used in the horizontal orientation.
    int screen_width, screen_height;
    LONG width, height, left, top, left_h, top_h;
    LONG out_width, out_height, out_left, out_top, out_left_h, out_top_h;
};

// Width and height are clamped to 1 up to the screen's shorter side, and positions only from
// above: on 480x640, left 470 with width 32 becomes 480 - 32 = 448, and the horizontal left 714
// becomes 640 - 32 = 608. A 640x480 screen gives the same results, and negative positions pass
// unchanged.
TEST_F(GraphTest, GeometryIsBoundedByTheScreenOfEachOrientation) {
    // Height 600 becomes 480 and its top 639 becomes 640 - 480 = 160; a zero size becomes 1 by 1,
    // so positions may reach 479 and 639.
    const GeometryCase cases[] = {
        {480, 640, 32, 18, 470, 30, 714, 30, /**/ 32, 18, 448, 30, 608, 30},
        {640, 480, 32, 18, 470, 30, 714, 30, /**/ 32, 18, 448, 30, 608, 30},
        {480, 480, 32, 18, 470, 500, 714, 470, /**/ 32, 18, 448, 462, 448, 462},
        {480, 640, 32, 600, 0, 639, 0, 0, /**/ 32, 480, 0, 160, 0, 0},
        {480, 640, 0, 0, 600, 700, 700, 600, /**/ 1, 1, 479, 639, 639, 479},
        {480, 640, 1000, 18, -10, -5, -1, -2, /**/ 480, 18, -10, -5, -1, -2},
        {480, 640, 32, 18, 448, 622, 608, 462, /**/ 32, 18, 448, 622, 608, 462},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen_width << "x" << c.screen_height << " "
                                        << c.width << "x" << c.height);
        host::SetScreenMetrics({c.screen_width, c.screen_height});
        Settings.WindowWidth = c.width;
        Settings.WindowHeight = c.height;
        Settings.WindowLeft = c.left;
        Settings.WindowTop = c.top;
        Settings.WindowLeftHorizontal = c.left_h;
        Settings.WindowTopHorizontal = c.top_h;
        FixedMeter meter;
        meter.ValidateSettings();
        EXPECT_EQ(meter.width, c.out_width);
        EXPECT_EQ(meter.height, c.out_height);
        EXPECT_EQ(meter.left, c.out_left);
        EXPECT_EQ(meter.top, c.out_top);
        EXPECT_EQ(meter.leftHorizontal, c.out_left_h);
        EXPECT_EQ(meter.topHorizontal, c.out_top_h);
    }
}

// A bar width of zero or less becomes 1, and one wider than the window becomes the window width;
// scrollWidth is width minus barWidth in each case, so 32 with bar 3 scrolls 29 columns and a bar
// of 32 scrolls none.
TEST_F(GraphTest, BarWidthFitsTheWindow) {
    struct Case {
        LONG width, bar, out_width, out_bar, out_scroll;
    };
    const Case cases[] = {{32, 0, 32, 1, 31},  {32, -5, 32, 1, 31},   {32, 40, 32, 32, 0},
                          {32, 32, 32, 32, 0}, {0, 1, 1, 1, 0},       {1000, 1, 480, 1, 479},
                          {32, 3, 32, 3, 29}};
    for (const Case& c : cases) {
        Settings.WindowWidth = c.width;
        Settings.BarWidth = c.bar;
        FixedMeter meter;
        meter.ValidateSettings();
        EXPECT_EQ(meter.width, c.out_width);
        EXPECT_EQ(meter.barWidth, c.out_bar);
        EXPECT_EQ(meter.scrollWidth, c.out_scroll);
    }
}

// A reversed band is swapped, 80..20 to 20..80, while an empty band or one outside 0..100 falls
// back to 0..100.
TEST_F(GraphTest, MeterScalesAreBroughtIntoRange) {
    struct BandCase {
        LONG min, max, out_min, out_max;
    };
    for (const BandCase& c : {BandCase{80, 20, 20, 80}, BandCase{50, 50, 0, 100},
                              BandCase{-10, 0, 0, 100}, BandCase{150, 200, 0, 100},
                              BandCase{25, 75, 25, 75}}) {
        Settings.FreeMemoryMin = c.min;
        Settings.FreeMemoryMax = c.max;
        CpuMeter cpu;
        CopySettings(&cpu);
        cpu.ValidateSettings();
        EXPECT_EQ(cpu.freeMemoryMin, c.out_min);
        EXPECT_EQ(cpu.freeMemoryMax, c.out_max);
        EXPECT_EQ(cpu.left, 396);  // the graph's own step ran as well
        EXPECT_EQ(cpu.leftHorizontal, 608);
    }
    struct MaxCase {
        LONG in, ras, ndis;
    };
    // RAS limits run from 1 to 10000 and NDIS limits from 1 to 100000: 0 and -7 become 1, and
    // 10001 stays for NDIS but drops to 10000 for RAS.
    for (const MaxCase& c : {MaxCase{0, 1, 1}, MaxCase{-7, 1, 1}, MaxCase{10000, 10000, 10000},
                             MaxCase{10001, 10000, 10001}, MaxCase{100000, 10000, 100000},
                             MaxCase{100001, 10000, 100000}}) {
        Settings.RAS_ReceivedMax = Settings.RAS_TransmittedMax = c.in;
        Settings.NDIS_ReceivedMax = Settings.NDIS_TransmittedMax = c.in;
        RasMeter ras;
        NdisMeter ndis;
        CopySettings(&ras);
        CopySettings(&ndis);
        ras.ValidateSettings();
        ndis.ValidateSettings();
        EXPECT_EQ(ras.receivedMax, c.ras);
        EXPECT_EQ(ras.transmittedMax, c.ras);
        EXPECT_EQ(ndis.receivedMax, c.ndis);
        EXPECT_EQ(ndis.transmittedMax, c.ndis);
        // The shared geometry step ran for the RAS meter as well, as it did for the CPU meter
        // above.
        EXPECT_EQ(ras.leftHorizontal, 624);
    }
}

// ---------------------------------------------------------------------------------------
// Level colours
// ---------------------------------------------------------------------------------------

TEST_F(GraphTest, LevelColoursFollowTheThreeStopScale) {
    FixedMeter meter;  // green, yellow, red
    struct Case {
        LONG a, n;
        COLORREF colour;
    };
    // Blending between stops truncates: level 75 lies halfway from yellow at 50 to green at 100,
    // so red is 255 * 25 / 50 = 127.5, giving 127; level 49 takes green 255 * 49 / 50 = 249.9,
    // giving 249. On a strip of 18 the halfway stop is row 9, so row 1 gets green 255 * 1 / 9,
    // truncated to 28.
    const Case cases[] = {
        // The table: levelColors[p] is position 100 - p of 100.
        {100, 100, kGreen},          {99, 100, Rgb(5, 255, 0)},  {75, 100, Rgb(127, 255, 0)},
        {50, 100, kYellow},          {49, 100, Rgb(255, 249, 0)}, {25, 100, Rgb(255, 127, 0)},
        {0, 100, kRed},
        // The strip of height 18 (half 9), row by row from the top.
        {0, 18, kRed},               {1, 18, Rgb(255, 28, 0)},   {9, 18, kYellow},
        {10, 18, Rgb(226, 255, 0)},  {17, 18, Rgb(28, 255, 0)},
        // An odd height ends exactly in the 0 % colour; height 2 has two stops.
        {6, 7, kGreen},              {0, 2, kRed},               {1, 2, kYellow},
        // Height 1 has no length to blend over: the 100 % end.
        {0, 1, kRed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meter.LevelColor(c.a, c.n), c.colour) << c.a << " of " << c.n;

    // With all three stops the same colour, every blend between them yields that colour unchanged,
    // at each of the 101 levels.
    Settings.ColorBar0 = Settings.ColorBar50 = Settings.ColorBar100 = 0x123456;
    FixedMeter one_colour;
    for (LONG a = 0; a <= 100; ++a) EXPECT_EQ(one_colour.LevelColor(a, 100), 0x123456u);
}

// With Gradation on and FillBar off, creating the window builds the gradient strip and leaves
// levelColors null; in fill mode the reverse holds.
TEST_F(GraphTest, GradientStripAndLevelTableAreBuiltWithTheWindow) {
    FixedMeter* strip_meter = Start(new FixedMeter);
    ASSERT_NE(strip_meter->graphDC, nullptr);
    ASSERT_NE(strip_meter->gradientDC, nullptr);
    EXPECT_EQ(strip_meter->levelColors, nullptr);
    // Each strip row must match LevelColor for that row, checked at both edges of the bar's width.
    for (int y = 0; y < 18; ++y)
        for (int x : {0, strip_meter->barWidth - 1})
            EXPECT_EQ(GetPixel(strip_meter->gradientDC, x, y), strip_meter->LevelColor(y, 18));
    // A new graph is all background.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(GetPixel(strip_meter->graphDC, x, y), kBlack);
    // Destroying the window releases both device contexts and nulls them, so the fixture's leak
    // check finds nothing left open.
    DestroyWindow(strip_meter->hwnd);
    EXPECT_EQ(strip_meter->graphDC, nullptr);
    EXPECT_EQ(strip_meter->gradientDC, nullptr);
    delete strip_meter;
    // The fixture's TearDown deletes whatever cpuMeter still holds, so the slot is cleared after
    // the delete above.
    cpuMeter = nullptr;

    // Gradation with fill mode builds the table and no strip.
    Settings.FillBar = 1;
    FixedMeter* table_meter = Start(new FixedMeter);
    EXPECT_EQ(table_meter->gradientDC, nullptr);
    ASSERT_NE(table_meter->levelColors, nullptr);
    // Index p holds position 100 - p, so index 1 matches level 99's Rgb(5, 255, 0) and index 51
    // level 49's.
    EXPECT_EQ(table_meter->levelColors[0], kGreen);
    EXPECT_EQ(table_meter->levelColors[1], Rgb(5, 255, 0));
    EXPECT_EQ(table_meter->levelColors[50], kYellow);
    EXPECT_EQ(table_meter->levelColors[51], Rgb(255, 249, 0));
    EXPECT_EQ(table_meter->levelColors[100], kRed);
}

// ---------------------------------------------------------------------------------------
// Single-bar step
// ---------------------------------------------------------------------------------------

class SingleBarTest : public ProgramTest {
protected:
    // Start also stores this pointer in cpuMeter; StopMeter clears both, so the fixture's TearDown
    // does not delete the meter a second time.
    FixedMeter* meter = nullptr;

    // A meter from the settings as they stand.
    void StartMeter() {
        meter = Start(new FixedMeter);
        ASSERT_NE(meter->graphDC, nullptr);
    }
    void StopMeter() {
        DestroyWindow(meter->hwnd);
        delete meter;
        cpuMeter = meter = nullptr;
    }
    // Calls the timer handler directly with the meter's own timer id, so each call is exactly one
    // step with no message loop.
    void Tick() { meter->OnTimer(meter->hwnd, meter->timerId); }
    COLORREF At(int x, int y) { return GetPixel(meter->graphDC, x, y); }
    std::vector<COLORREF> Column(int x) {
        std::vector<COLORREF> column;
        for (int y = 0; y < meter->height; ++y) column.push_back(At(x, y));
        return column;
    }
};

TEST_F(SingleBarTest, GradientBarsShowTheStripBelowTheirTop) {
    Settings.PlotFreeMemory = 0;
    StartMeter();
    struct Case {
        LONG level;
        int bar_top;
    };
    // The bar's top row is 18 - 18 * level / 100 with integer division: level 5 gives 90 / 100 = 0
    // and no bar, level 6 gives 1 and top row 17, level 37 gives 6 and top row 12.
    for (const Case& c : {Case{0, 18}, Case{5, 18}, Case{6, 17}, Case{37, 12}, Case{100, 0}}) {
        // Replacing readings and resetting next makes each case replay a single reading from the
        // start.
        meter->readings = {{1, c.level, 0, 0}};
        meter->next = 0;
        Tick();
        for (int y = 0; y < 18; ++y)
            EXPECT_EQ(At(31, y), y < c.bar_top ? kBlack : meter->LevelColor(y, 18))
                << "level " << c.level << " row " << y;
    }
}

TEST_F(SingleBarTest, SolidBarsAndFillModeUseTheLevelColour) {
    Settings.PlotFreeMemory = 0;
    Settings.Gradation = 0;
    StartMeter();
    // With gradation off the bar is one solid colour, levelColors[37], from its top row 12 down.
    meter->Queue(37);
    Tick();
    for (int y = 0; y < 18; ++y) EXPECT_EQ(At(31, y), y < 12 ? kBlack : meter->levelColors[37]);
    StopMeter();

    // In fill mode the whole column takes the level's colour whatever the level, so level 0 paints
    // all 18 rows green.
    Settings.FillBar = 1;
    StartMeter();
    meter->Queue(0);
    meter->Queue(37);
    Tick();  // level 0: no background even so
    for (int y = 0; y < 18; ++y) EXPECT_EQ(At(31, y), kGreen);
    Tick();
    for (int y = 0; y < 18; ++y) EXPECT_EQ(At(31, y), meter->levelColors[37]);
}

TEST_F(SingleBarTest, GraphScrollsByTheBarWidthAndWaitsWithoutData) {
    Settings.PlotFreeMemory = 0;
    Settings.BarWidth = 3;
    StartMeter();
    // The first reading fills columns 29..31 at level 100, the second scrolls them to 26..28 and
    // draws level 0, and the third, with its leading 0, carries no data.
    meter->readings = {{1, 100, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    Tick();
    const std::vector<COLORREF> full = Column(31);
    Tick();
    for (int x : {26, 27, 28}) EXPECT_EQ(Column(x), full) << x;
    for (int x : {29, 30, 31}) EXPECT_EQ(Column(x), std::vector<COLORREF>(18, kBlack)) << x;
    // No data: scrolled, and the newest column keeps what it held.
    Tick();
    for (int x : {23, 24, 25}) EXPECT_EQ(Column(x), full) << x;
    for (int x : {26, 27, 28, 29, 30, 31}) EXPECT_EQ(Column(x), std::vector<COLORREF>(18, kBlack));
    // samples counts every tick, the one without data included.
    EXPECT_EQ(meter->samples, 3);
}

TEST_F(SingleBarTest, WholeWindowColumnRedrawsEverything) {
    Settings.PlotFreeMemory = 0;
    Settings.Gradation = 0;
    // A bar of 40 is cut to the window's 32 columns, leaving nothing to scroll, so one tick
    // repaints the whole width in level 100's colour.
    Settings.BarWidth = 40;
    StartMeter();
    EXPECT_EQ(meter->scrollWidth, 0);
    meter->Queue(100);
    Tick();
    for (int x = 0; x < 32; ++x) EXPECT_EQ(At(x, 0), kRed);
}

// The plotted value 50 maps to row 18 - 18 * 50 / 100 = 9; the first tick only records it in
// lastPlotY, and each later tick joins column 30 to column 31.
TEST_F(SingleBarTest, PlotLineStartsOnTheSecondTickAndStaysContinuous) {
    Settings.Gradation = 0;
    StartMeter();
    meter->Queue(0, 50);   // y 9: recorded only
    meter->Queue(0, 50);   // flat segment into column 31
    meter->Queue(0, 100);  // up to row 0
    meter->Queue(0, 0);    // down to y 18, below the surface
    Tick();
    EXPECT_EQ(Column(31), std::vector<COLORREF>(18, kBlack));
    EXPECT_EQ(meter->lastPlotY, 9);
    Tick();
    EXPECT_EQ(At(30, 9), kWhite);
    EXPECT_EQ(At(31, 9), kWhite);
    Tick();
    EXPECT_EQ(At(29, 9), kWhite);  // the earlier segment moved on
    EXPECT_EQ(At(30, 9), kWhite);  // the new one starts at the moved point
    EXPECT_EQ(At(31, 0), kWhite);
    int lit = 0;
    for (int y = 0; y < 18; ++y) lit += At(31, y) == kWhite;
    EXPECT_GE(lit, 1);
    Tick();
    EXPECT_EQ(At(30, 0), kWhite);
    EXPECT_EQ(At(31, 17), kWhite);  // the line runs down and leaves the surface
    // Value 0 maps to row 18, one past the last row, and is kept as the start of the next segment.
    EXPECT_EQ(meter->lastPlotY, 18);
}

TEST_F(SingleBarTest, WithoutTheLevelTableNothingIsDrawn) {
    Settings.Gradation = 0;
    meter = new FixedMeter;
    meter->Queue(100);
    host::FailAllocationAfter(0);  // the level table's allocation fails
    Start(meter);
    ASSERT_NE(meter->graphDC, nullptr);
    EXPECT_EQ(meter->levelColors, nullptr);
    // Without the table the level-100 reading has no colour to draw with, so the newest column
    // stays black.
    Tick();
    EXPECT_EQ(Column(31), std::vector<COLORREF>(18, kBlack));
}

// Painting copies the graph surface into the window unchanged, so the newest column matches it and
// column 0, never drawn, stays black.
TEST_F(SingleBarTest, PaintCopiesTheGraphToTheWindow) {
    Settings.PlotFreeMemory = 0;
    StartMeter();
    ShowWindow(meter->hwnd, SW_SHOW);
    meter->Queue(100);
    Tick();
    UpdateWindow(meter->hwnd);
    const host::Image shown = host::wm::WindowPixels(meter->hwnd);
    ASSERT_EQ(shown.width, 32);
    ASSERT_EQ(shown.height, 18);
    for (int y = 0; y < 18; ++y) {
        EXPECT_EQ(shown.At(31, y), At(31, y));
        EXPECT_EQ(shown.At(0, y), kBlack);
    }
}

// ---------------------------------------------------------------------------------------
// Dual-bar step
// ---------------------------------------------------------------------------------------

class DualBarTest : public ProgramTest {
protected:
    FixedDualMeter* meter = nullptr;

    // RF-strength plotting is switched off, so columns hold only the two bars; tests that want the
    // plot turn it on and call StartMeter again.
    void SetUp() override {
        ProgramTest::SetUp();
        Settings.RAS_PlotRFStrength = 0;
        StartMeter();
    }
    // A meter from the settings as they stand, in place of the one running.
    void StartMeter() {
        // Start overwrites the cpuMeter slot, so the earlier meter must be destroyed and freed
        // here or it would leak.
        if (meter != nullptr) {
            DestroyWindow(meter->hwnd);
            delete meter;
        }
        meter = Start(new FixedDualMeter);
        ASSERT_NE(meter->graphDC, nullptr);
    }
    void Tick() { meter->OnTimer(meter->hwnd, meter->timerId); }
    std::vector<COLORREF> Column(int x) {
        std::vector<COLORREF> column;
        for (int y = 0; y < meter->height; ++y) column.push_back(GetPixel(meter->graphDC, x, y));
        return column;
    }
    // Builds an expected 18-row column: background rows at the top, then middle rows of one
    // colour, then the bottom colour down to the last row.
    static std::vector<COLORREF> Bands(int background_rows, int middle_rows, COLORREF middle,
                                       COLORREF bottom) {
        std::vector<COLORREF> column(background_rows, kDarkBlue);
        column.insert(column.end(), middle_rows, middle);
        column.insert(column.end(), 18 - background_rows - middle_rows, bottom);
        return column;
    }
};

// Tops follow 18 - 18 * value / 100: receive 60 tops at row 8 and transmit 20 at row 15, so rows
// 8..14 show receive's cyan and rows 15..17 transmit's red drawn in front. Equal tops, as 50 and
// 52 both reaching row 9, leave the transmit colour showing.
TEST_F(DualBarTest, TwoBarsOverlapWithTheTallerOneBehind) {
    struct Case {
        LONG transmit, receive;
        std::vector<COLORREF> column;
    };
    const Case cases[] = {
        {0, 0, Bands(18, 0, kCyan, kRed)},
        {50, 0, Bands(9, 0, kCyan, kRed)},
        {20, 60, Bands(8, 7, kCyan, kRed)},
        {60, 20, Bands(8, 7, kRed, kCyan)},
        {50, 52, Bands(9, 0, kCyan, kRed)},  // both tops on row 9: transmit colour below
        {100, 100, Bands(0, 0, kCyan, kRed)},
    };
    for (const Case& c : cases) {
        meter->readings = {{1, c.transmit, c.receive, 0}};
        meter->next = 0;
        Tick();
        EXPECT_EQ(Column(15), c.column) << c.transmit << "/" << c.receive;
    }
}

// The window starts hidden; a tick with data shows it before drawing, and a tick without data
// hides it again and skips both the scroll and the draw.
TEST_F(DualBarTest, WindowHidesWithoutDataAndShowsBeforeDrawing) {
    EXPECT_FALSE(IsWindowVisible(meter->hwnd));
    meter->Queue(100, 0);
    meter->QueueNoData();
    meter->QueueNoData();
    meter->Queue(0, 0);
    Tick();
    EXPECT_TRUE(IsWindowVisible(meter->hwnd));
    EXPECT_FALSE(meter->hidden);
    const std::vector<COLORREF> drawn = Column(15);
    for (int i = 0; i < 2; ++i) {
        Tick();
        EXPECT_FALSE(IsWindowVisible(meter->hwnd));
        EXPECT_TRUE(meter->hidden);
        EXPECT_EQ(Column(15), drawn);  // neither scrolled nor drawn
        // Column 14 still holds only background, because no tick has scrolled the drawn column
        // left.
        EXPECT_EQ(Column(14), Bands(18, 0, kCyan, kRed));
    }
    Tick();
    EXPECT_TRUE(IsWindowVisible(meter->hwnd));
    EXPECT_EQ(Column(14), drawn);  // the new column follows the last one drawn
    EXPECT_EQ(Column(15), Bands(18, 0, kCyan, kRed));
}

// Both plotted points are 50, row 9; the tick without data neither draws nor forgets the last
// point, so the third tick joins column 14 to column 15 on row 9.
TEST_F(DualBarTest, PlotLineJoinsAcrossAGap) {
    Settings.RAS_PlotRFStrength = 1;
    StartMeter();
    meter->Queue(0, 0, 50);
    meter->QueueNoData();
    meter->Queue(0, 0, 50);
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(GetPixel(meter->graphDC, 14, 9), kWhite);
    EXPECT_EQ(GetPixel(meter->graphDC, 15, 9), kWhite);
}

}  // namespace
}  // namespace program_test
