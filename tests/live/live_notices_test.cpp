// tests/live: a source of the machine's figures that fails says so on standard error,
// once, with its reason, and the figures go on as a handset without them would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captured_stderr.h"
#include "fixture_tree.h"
#include "host/devices/live_linux/device_conversion.h"
#include "host/devices/live_linux/live_machine.h"

namespace {

using namespace host::live;
using live_test::CapturedStderr;
using live_test::FixtureTree;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every test starts on an empty fixture tree, so each source the machine reads below its root is
// missing until a test writes it.
class LiveNotices : public ::testing::Test {
protected:
    LiveNotices() {
        options.root = tree.Root();
        options.home = "/home/user";
        options.clock_ticks_per_second = 100;
        // The machine reads its clock through this lambda, so tests move time by changing `now`
        // instead of waiting.
        options.monotonic_ms = [this] { return now; };
    }
    FixtureTree tree;
    LiveOptions options;
    uint64_t now = 100000;
};

// Five rounds of every figure, a second apart, against four missing sources. Each round answers as
// if the figure were absent, yet the error stream must hold exactly one line per source, not one
// per read.
TEST_F(LiveNotices, EachFailingSourceSaysWhyOnceAndItsFiguresGoOnAsNone) {
    CapturedStderr captured;
    LiveMachine machine(options);
    for (int tick = 0; tick < 5; ++tick, now += 1000) {
        EXPECT_EQ(machine.IdleTime(), 0u);
        EXPECT_EQ(ToMemoryStatus(machine.Memory()).total_phys, 0u);
        EXPECT_EQ(ToStoreStatus(machine.Storage()).total, 0u);
        EXPECT_TRUE(machine.NicBindings().empty());
        EXPECT_EQ(machine.Counts(), ConnectionCounts{});
    }
    const std::vector<std::string> lines = captured.Lines();
    const std::string sources[] = {tree.Root() + "/proc/stat", tree.Root() + "/proc/meminfo",
                                   tree.Root() + "/home/user", tree.Root() + "/sys/class/net"};
    // Four sources give four lines; the connection counts add no line of their own here.
    ASSERT_EQ(lines.size(), std::size(sources)) << ::testing::PrintToString(lines);
    for (const std::string& source : sources) {
        int found = 0;
        for (const std::string& line : lines) {
            // The colon after the path keeps one source's path from matching a longer path that
            // begins with it.
            if (!Contains(line, source + ":")) continue;
            ++found;
            // A reverse find anchored at position 0 is a starts-with test for the fixed prefix.
            EXPECT_EQ(line.rfind("vantlow: ", 0), 0u) << line;
            EXPECT_TRUE(Contains(line, ": No such file or directory; ")) << line;
        }
        EXPECT_EQ(found, 1) << source;
    }
}

TEST_F(LiveNotices, ASourceThatRecoversAndFailsAgainIsToldOnceMoreAndNoMore) {
    // Memory, home and the network folder are made present, so only the stat file's troubles can
    // print a line.
    tree.Write("/proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 250 kB\n");
    tree.MakeFolder("/home/user");
    tree.MakeFolder("/sys/class/net");
    const std::string good = "cpu 0 0 0 1000 0\ncpu0 0 0 0 1000 0\n";
    // A null `stat` removes the file, "good" writes the healthy text, and anything else is written
    // as is. `lines` is the running total printed so far, and `reason`, when set, is what the
    // newest line must carry.
    struct Step { const char* stat; std::size_t lines; const char* reason; };
    const Step steps[] = {
        {nullptr, 1, "No such file or directory"},  // missing
        {nullptr, 1, nullptr},                      // still missing: nothing more
        {"good", 1, nullptr},                       // works
        {"garbled\n", 2, "no \"cpu\" lines in the expected form"},
        {"garbled\n", 2, nullptr},
        {"good", 2, nullptr},
        {nullptr, 2, nullptr},  // a third failure: two lines are the most told
        {"good", 2, nullptr},
    };
    CapturedStderr captured;
    LiveMachine machine(options);
    uint32_t last_idle = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i, now += 1000) {
        const Step& step = steps[i];
        if (!step.stat) tree.Remove("/proc/stat");
        else tree.Write("/proc/stat", std::string(step.stat) == "good" ? good : step.stat);
        const uint32_t idle = machine.IdleTime();
        EXPECT_GE(idle, last_idle) << "step " << i;
        last_idle = idle;
        EXPECT_TRUE(machine.Memory()) << "step " << i;
        const std::vector<std::string> lines = captured.Lines();
        ASSERT_EQ(lines.size(), step.lines) << "step " << i << ": " << ::testing::PrintToString(lines);
        if (step.reason) {
            EXPECT_TRUE(Contains(lines.back(), "/proc/stat: " + std::string(step.reason) + "; ")) << lines.back();
        }
    }
    // The healthy text is written three times, yet the idle figure grows only by what the tick sum
    // adds. 1000 idle ticks at 100 per second on one CPU are 10000 ms, and writing the same sum
    // again adds nothing.
    EXPECT_EQ(last_idle, 10000u) << "1000 ticks of one CPU, counted once";
}

}  // namespace
