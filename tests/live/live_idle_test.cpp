// tests/live: the idle counter through dips of the kernel's idle + iowait sum and readings
// that fail: time hidden by a dip is counted once, when the sum climbs past its old peak,
// and time shown at once is counted as the clock lets it, never faster, none of it lost.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "host/devices/live_linux/cpu_idle.h"
#include "host/devices/live_linux/live_machine.h"

namespace {

using namespace host::live;
using live_test::FixtureTree;

// 100 ticks a second on 2 CPUs: 2 ticks of the sum are 10 ms of one CPU. One reading a
// second.
TEST(LiveIdleDips, ADipBelowThePeakIsNeverCountedWhileTheSumClimbsBack) {
    struct Case { const char* name; std::vector<uint64_t> ticks; std::vector<uint64_t> expected_ms; };
    const Case cases[] = {
        {"one dip climbing back in two steps", {1000, 900, 950, 1100}, {5000, 5000, 5000, 5500}},
        {"dips and climbs, all below the peak", {1000, 900, 950, 920, 990, 1000, 1100},
         {5000, 5000, 5000, 5000, 5000, 5000, 5500}},
        {"a new peak, then a dip below it", {1000, 1100, 1020, 1090, 1060, 1200},
         {5000, 5500, 5500, 5500, 5500, 6000}},
        {"climbing back exactly to the peak", {1000, 900, 1000, 1000, 1010}, {5000, 5000, 5000, 5000, 5050}},
    };
    for (const Case& c : cases) {
        IdleCounter counter(100);
        for (std::size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_EQ(counter.Update(ProcStatIdle{c.ticks[i], 2}, 100000 + 1000 * i), c.expected_ms[i])
                << c.name << ", reading " << i;
    }
}

TEST(LiveIdleCatchUp, TimeShownAtOnceIsCountedAsTheClockLetsItAndNoneIsLost) {
    struct Step { std::optional<uint64_t> ticks; uint64_t now_ms; uint64_t expected_ms; };
    struct Case { const char* name; std::vector<Step> steps; };
    const Case cases[] = {
        // Two unreadable ticks, then 3 s of idle at once, half a second after the last call.
        {"after unreadable readings",
         {{1000, 100000, 5000}, {std::nullopt, 101000, 5000}, {std::nullopt, 102000, 5000},
          {1600, 102500, 6500}, {1600, 103500, 7500}, {1600, 104500, 8000}, {1600, 105500, 8000}}},
        {"a dip, then the sum back far above its peak",
         {{1000, 100000, 5000}, {900, 101000, 5000}, {1400, 101100, 6100}, {1400, 102100, 7000}}},
        // A slow meter: ten wholly idle seconds between two readings are all counted.
        {"readings far apart", {{1000, 100000, 5000}, {3000, 110000, 15000}, {5002, 120000, 25010}}},
    };
    for (const Case& c : cases) {
        IdleCounter counter(100);
        uint64_t last_ms = 0, last_idle = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            std::optional<ProcStatIdle> reading;
            if (s.ticks) reading = ProcStatIdle{*s.ticks, 2};
            const uint64_t idle = counter.Update(reading, s.now_ms);
            EXPECT_EQ(idle, s.expected_ms) << c.name << ", step " << i;
            if (i > 0) {
                EXPECT_LE(idle - last_idle, s.now_ms - last_ms + IdleCounter::kSlackMs) << c.name << ", step " << i;
            }
            last_ms = s.now_ms;
            last_idle = idle;
        }
    }
}

// The live machine on a fixture tree, its monotonic clock moved by the test, 100 ticks a
// second; Stat writes /proc/stat with the busy, idle and iowait ticks given.
struct MachineOnAClock {
    explicit MachineOnAClock(uint64_t start_ms) : now(start_ms), machine(Options()) {}
    LiveOptions Options() {
        LiveOptions options;
        options.root = tree.Root();
        options.clock_ticks_per_second = 100;
        options.monotonic_ms = [this] { return now; };
        return options;
    }
    void Stat(int busy, int idle, int iowait) {
        tree.Write("/proc/stat", "cpu " + std::to_string(busy) + " 0 0 " + std::to_string(idle) + " " +
                                     std::to_string(iowait) + " 0 0\ncpu0 0 0 0 0 0\n");
    }

    FixtureTree tree;
    uint64_t now;
    LiveMachine machine;
};

TEST(LiveIdleDips, TheMachineCountsADipOnceOnABusyMachine) {
    // A busy machine: idle + iowait hardly grows, and iowait moves back and forth. The CPU
    // meter's idle share must stay what the kernel says over the whole time.
    MachineOnAClock m(60000);
    const struct { int idle, iowait; } readings[] = {{800, 200}, {800, 100}, {810, 140}, {820, 160},
                                                      {825, 150}, {830, 190}, {840, 210}};
    m.Stat(9900, readings[0].idle, readings[0].iowait);
    const uint32_t start = m.machine.IdleTime();
    EXPECT_EQ(start, 10000u);
    for (std::size_t i = 1; i < std::size(readings); ++i) {
        m.now += 1000;
        m.Stat(9900, readings[i].idle, readings[i].iowait);
        m.machine.IdleTime();
    }
    // From 1000 ticks to 1050: 500 ms of idle in 6 seconds, whatever happened between.
    EXPECT_EQ(m.machine.IdleTime() - start, 500u);
}

TEST(LiveIdleDips, IowaitMovingIntoIdleKeepsTheSum) {
    // The kernel moves a sleeping CPU's time from iowait to idle when the waiting task
    // leaves: iowait goes back, the counter does not, and nothing is counted twice.
    MachineOnAClock m(50000);
    m.Stat(0, 1000, 500);
    EXPECT_EQ(m.machine.IdleTime(), 15000u);
    m.now += 2000;
    m.Stat(0, 1150, 350);  // 150 ticks moved from iowait to idle, nothing new
    EXPECT_EQ(m.machine.IdleTime(), 15000u);
    m.now += 1000;
    m.Stat(0, 1250, 340);  // iowait back again, idle up: the sum gained 90
    EXPECT_EQ(m.machine.IdleTime(), 15900u);
    m.tree.Remove("/proc/stat");
    m.now += 1000;
    EXPECT_EQ(m.machine.IdleTime(), 15900u);
}

}  // namespace
