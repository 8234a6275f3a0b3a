// tests/program: the CPU meter's sample of load and free memory, and its memory box.
#include <memory>

#include "program_fixture.h"
#include "test_meters.h"

namespace program_test {
namespace {

class CpuMeterTest : public ProgramTest {
protected:
    // Meters come from the platform's heap, which the fixture checks and resets.
    void TearDown() override {
        meter.reset();
        ProgramTest::TearDown();
    }

    std::unique_ptr<CpuMeter> meter;

    // A meter started, as startup fills it from the settings, when the device's counters
    // read (prev_tick, prev_idle); they read (tick, idle) at its first sample.
    void Counters(DWORD prev_tick, DWORD prev_idle, DWORD tick, DWORD idle) {
        device.now = 0;
        device.uptime = prev_tick;
        device.idle = prev_idle;
        meter = std::make_unique<CpuMeter>();
        CopySettings(meter.get());
        meter->ValidateSettings();
        device.uptime = tick;
        device.idle = idle;
    }
};

TEST_F(CpuMeterTest, LoadIsTheShareOfTheTickNotSpentIdle) {
    struct Case {
        const char* what;
        DWORD prev_tick, prev_idle, tick, idle;
        LONG level;
    };
    const Case cases[] = {
        {"2000 ms with 1500 idle", 1000, 0, 3000, 1500, 25},
        {"no idle time", 1000, 0, 3000, 0, 100},
        {"all idle", 1000, 500, 3000, 2500, 0},
        {"tick counter wraps", 0xFFFFFF00u, 7, 0x100, 7 + 256, 50},
        {"idle counter wraps", 1000, 0xFFFFFF00u, 2024, 0x100, 50},
        {"idle runs ahead of the tick", 1000, 0, 3000, 3000, 0},
        {"idle far ahead", 1000, 0, 1001, 50000000, 0},
        {"product wraps modulo 2^32", 1000, 0, 1001, 0x80000000u, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Counters(c.prev_tick, c.prev_idle, c.tick, c.idle);
        LONG level = -1, second = -7, plot = -1;
        EXPECT_EQ(meter->Sample(&level, &second, 0, &plot), 1);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(second, -7);
        EXPECT_EQ(plot, -1) << "no plot wanted, memory not read";
        // The next sample measures from this one: 1000 ms, half of them idle.
        device.uptime = c.tick + 1000;
        device.idle = c.idle + 500;
        EXPECT_EQ(meter->Sample(&level, &second, 0, &plot), 1);
        EXPECT_EQ(level, 50);
    }
}

TEST_F(CpuMeterTest, EqualTickCountsGiveNoSample) {
    Counters(5000, 100, 5000, 900);
    LONG level = 42, second = 0, plot = 17;
    EXPECT_EQ(meter->Sample(&level, &second, 1, &plot), 0);
    EXPECT_EQ(level, 42);
    EXPECT_EQ(plot, 17);
    // The next sample still measures from the meter's start: 1000 of 2000 ms idle.
    device.uptime = 7000;
    device.idle = 1100;
    EXPECT_EQ(meter->Sample(&level, &second, 0, &plot), 1);
    EXPECT_EQ(level, 50);
}

TEST_F(CpuMeterTest, FirstSampleMeasuresFromTheMeterStart) {
    device.uptime = 123456;
    device.idle = 99999;
    CpuMeter fresh;
    device.idle_percent = 75;
    device.Advance(2000);
    LONG level = -1, second = 0, plot = 0;
    ASSERT_EQ(fresh.Sample(&level, &second, 0, &plot), 1);
    EXPECT_EQ(level, 25);
}

TEST_F(CpuMeterTest, FreeMemoryIsPlacedInTheBand) {
    struct Case {
        LONG min, max;
        uint32_t load;
        LONG plot;
    };
    const Case cases[] = {
        {25, 75, 40, 70}, {25, 75, 80, 0},   {25, 75, 10, 100}, {25, 75, 75, 0},
        {25, 75, 25, 100}, {25, 75, 50, 50}, {0, 100, 100, 0},  {0, 100, 0, 100},
        {20, 80, 33, 78},
    };
    for (const Case& c : cases) {
        Settings.FreeMemoryMin = c.min;
        Settings.FreeMemoryMax = c.max;
        device.memory.load_percent = c.load;
        Counters(1000, 0, 3000, 1000);
        LONG level = 0, second = 0, plot = -1;
        ASSERT_EQ(meter->Sample(&level, &second, 1, &plot), 1);
        EXPECT_EQ(plot, c.plot) << "load " << c.load << " band " << c.min << ".." << c.max;
    }
}

TEST_F(CpuMeterTest, TapShowsMemoryAndStorage) {
    // Storage figures are 64-bit end to end: a 500 GB disk shows as it is.
    struct Case { host::StoreStatus store; const char16_t* storage_lines; };
    const Case cases[] = {
        {{64ull << 20, (32ull << 20) + (1u << 19)}, u"Storage Free  : 32.5MB\nStorage Total : 64.0MB\n"},
        {{500000000000ull, 300ull << 30}, u"Storage Free  : 307200.0MB\nStorage Total : 476837.2MB\n"},
        {{4ull << 30, (4ull << 30) + (1u << 20)}, u"Storage Free  : 4097.0MB\nStorage Total : 4096.0MB\n"},
    };
    CpuMeter* shown = Start(new CpuMeter);
    CopySettings(shown);
    device.memory = {50, 3ull << 30, 64ull << 20};  // 3 GiB: beyond the signed 32-bit range
    for (const Case& c : cases) {
        display.boxes.clear();
        device.store = c.store;
        POINT point{5, 5};
        EXPECT_EQ(shown->OnClick(shown->hwnd, point), 1);
        ASSERT_EQ(display.boxes.size(), 1u);
        EXPECT_EQ(display.boxes[0].caption, u"Vantlow Ver.0.32");
        EXPECT_EQ(display.boxes[0].type, unsigned(MB_OK));
        EXPECT_EQ(display.boxes[0].text,
                  std::u16string(u"Memory Free   : 64.0MB\nMemory Total  : 3072.0MB\n") + c.storage_lines);
    }
}

TEST_F(CpuMeterTest, TicksDrawTheLoadAndTheFreeMemoryLine) {
    // Through the timer, as the running program does: 25 % load, memory load 50 % (free 50 %
    // is the middle of the 25..75 band: row 9).
    CpuMeter* cpu = new CpuMeter;
    CopySettings(cpu);
    Start(cpu);
    ShowWindow(cpu->hwnd, SW_SHOW);
    device.idle_percent = 75;
    device.Wait(4000);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    // Two ticks: row 18 - 18 * 25 / 100 = 14 is the bar's top; the line lies on row 9.
    for (int y = 0; y < 18; ++y) {
        const COLORREF expected = y == 9 ? 0xFFFFFF : y < 14 ? 0x000000 : cpu->LevelColor(y, 18);
        EXPECT_EQ(GetPixel(cpu->graphDC, 31, y), expected) << y;
    }
    EXPECT_EQ(GetPixel(cpu->graphDC, 30, 9), 0xFFFFFFu);
}

}  // namespace
}  // namespace program_test
