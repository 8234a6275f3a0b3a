// tests/live: the CPU idle counter, memory and storage figures of the live machine.
#include <gtest/gtest.h>

#include "fixture_tree.h"
#include "host/devices/live_linux/cpu_idle.h"
#include "host/devices/live_linux/device_conversion.h"
#include "host/devices/live_linux/live_machine.h"

namespace {

using namespace host::live;
using live_test::FixtureTree;

// Surrounding whitespace is accepted (" 42\n"), but inner spaces, a sign, an empty text and
// whitespace alone are not. UINT64_MAX parses, and one more overflows to nullopt instead of
// wrapping.
TEST(LiveNumbers, ParsesWholeNumbersAndRejectsGarbleAndOverflow) {
    struct Case { const char* text; std::optional<uint64_t> value; };
    const Case unsigned_cases[] = {
        {"0", 0}, {" 42\n", 42}, {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt}, {"99999999999999999999999", std::nullopt},
        {"12a", std::nullopt}, {"", std::nullopt}, {"\n", std::nullopt}, {"-1", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const Case& c : unsigned_cases) EXPECT_EQ(ParseUnsigned(c.text), c.value) << c.text;

    // INT64_MIN parses, but INT64_MAX + 1 does not. A lone minus, a doubled minus and a space
    // after the sign are all rejected.
    struct SignedCase { const char* text; std::optional<int64_t> value; };
    const SignedCase signed_cases[] = {
        {"-1\n", -1}, {"10000", 10000}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"-", std::nullopt}, {"--1", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const SignedCase& c : signed_cases) EXPECT_EQ(ParseSigned(c.text), c.value) << c.text;

    // The "0x" prefix is required and needs at least one digit after it. Sixteen hex digits fit,
    // and seventeen overflow.
    const Case hex_cases[] = {
        {"0x1003\n", 0x1003}, {"0x9", 9}, {"1003", std::nullopt}, {"0x", std::nullopt},
        {"0xffffffffffffffff", UINT64_MAX}, {"0x10000000000000000", std::nullopt}, {"0xg", std::nullopt},
    };
    for (const Case& c : hex_cases) EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
}

// Joining root and path collapses repeated slashes on both sides, and a relative path still gets
// its leading slash. An empty root and "/" both leave the path as it is.
TEST(LiveRoot, PathsLieBelowTheRoot) {
    struct Case { const char* root; const char* path; const char* expected; };
    const Case cases[] = {
        {"/", "/proc/stat", "/proc/stat"},
        {"", "/proc/stat", "/proc/stat"},
        {"///", "sys/class/net", "/sys/class/net"},
        {"/tmp/tree//", "/proc/stat", "/tmp/tree/proc/stat"},
        {"/tmp/tree", "//sys", "/tmp/tree/sys"},
    };
    for (const Case& c : cases) EXPECT_EQ(FsRoot(c.root).Path(c.path), c.expected) << c.root << " " << c.path;
    // "//" counts as the machine's own root, just as "/" does.
    EXPECT_TRUE(FsRoot("//").IsMachineRoot());
    EXPECT_FALSE(FsRoot("/tmp").IsMachineRoot());
}

// The idle figure is the fourth plus fifth field of the aggregate "cpu" line: 1000 + 50 = 1050 in
// the first case, and 4 + 5 = 9 in the next. CPUs are the cpuN lines that directly follow it, so a
// cpu7 after "intr" is not counted. A truncated trailing cpuN line only stops the count. A short
// total line, no per-CPU line, a bad field, or an idle + iowait sum that overflows gives nullopt.
TEST(LiveProcStat, ReadsIdlePlusIowaitAndCountsCpus) {
    struct Case { const char* name; std::string text; std::optional<uint64_t> idle; uint32_t cpus; };
    const Case cases[] = {
        {"two cpus",
         "cpu  10 0 20 1000 50 0 0 0 0 0\ncpu0 5 0 10 500 25 0 0 0 0 0\ncpu1 5 0 10 500 25 0 0 0 0 0\n"
         "intr 1 2 3\nctxt 99\n",
         1050, 2},
        {"cpu lines only at the top count",
         "cpu 1 2 3 4 5\ncpu0 1 2 3 4 5\nintr 0\ncpu7 1 2 3 4 5\n", 9, 1},
        {"truncated inside the second cpu line", "cpu 1 2 3 4 5\ncpu0 1 2 3 4 5\ncpu1 1 2", 9, 1},
        {"truncated inside the total line", "cpu 1 2 3 4", std::nullopt, 0},
        {"no per-cpu line", "cpu 1 2 3 4 5\nintr 0\n", std::nullopt, 0},
        {"no total line", "cpu0 1 2 3 4 5\n", std::nullopt, 0},
        {"garbled iowait", "cpu 1 2 3 4 x5\ncpu0 1 2 3 4 5\n", std::nullopt, 0},
        {"idle + iowait overflows", "cpu 1 2 3 18446744073709551615 1\ncpu0 1 2 3 4 5\n", std::nullopt, 0},
        {"empty", "", std::nullopt, 0},
        {"binary garbage", std::string("\0\xff\n\n", 4), std::nullopt, 0},
    };
    // The presence check comes first, so `*c.idle` is read only when both sides hold a value.
    for (const Case& c : cases) {
        auto reading = ParseProcStat(c.text);
        ASSERT_EQ(reading.has_value(), c.idle.has_value()) << c.name;
        if (!reading) continue;
        EXPECT_EQ(reading->idle_ticks, *c.idle) << c.name;
        EXPECT_EQ(reading->cpu_count, c.cpus) << c.name;
    }
}

// 100 ticks a second on 2 CPUs: 2 ticks of idle sum are 10 ms of one CPU.
TEST(LiveIdleCounter, NeverGoesBackAndCountsNothingTwice) {
    // A missing `ticks` stands for an unreadable file. `expected_ms` is what Update must return at
    // `now_ms`.
    struct Step { std::optional<uint64_t> ticks; uint64_t now_ms; uint64_t expected_ms; };
    struct Case { const char* name; std::vector<Step> steps; uint32_t cpus = 2; };
    // At 100 ticks a second on 2 CPUs, 1000 ticks are 1000 * 1000 / (100 * 2) = 5000 ms. A drop to
    // 900 and the climb back to 1000 add nothing; only 1100, above the old high, adds 500. A leap
    // of 1e15 that falls back is ignored. A leap to 1e9 followed by +100 and +200 counts only
    // those steps, +500 and +1000 ms. The first reading of 1e9 ticks is capped at the clock's
    // 3000. With 3 CPUs a tick is 10/3 ms, so carried remainders give 3, 6, 10.
    const std::vector<Case> cases = {
        {"steady growth", {{1000, 100000, 5000}, {1100, 101000, 5500}, {1300, 102000, 6500}}},
        {"the sum drops, then rises past where it was: only the part above counts",
         {{1000, 100000, 5000}, {900, 101000, 5000}, {1000, 102000, 5000}, {1100, 103000, 5500}}},
        {"an unreadable file leaves the counter alone",
         {{1000, 100000, 5000}, {std::nullopt, 101000, 5000}, {1100, 102000, 5500}}},
        {"a single garbled leap is ignored",
         {{1000, 100000, 5000}, {1000000000000000ull, 101000, 5000}, {1100, 102000, 5500}}},
        {"a leap that holds is a new base; what follows it counts",
         {{1000, 100000, 5000}, {1000000000ull, 101000, 5000}, {1000000100ull, 102000, 5500},
          {1000000300ull, 103000, 6500}}},
        {"the first reading is never above the clock", {{1000000000ull, 3000, 3000}, {1000000200ull, 4000, 4000}}},
        {"remainders add up (3 CPUs: a tick is 10/3 ms)", {{0, 0, 0}, {1, 1000, 3}, {2, 2000, 6}, {3, 3000, 10}}, 3},
    };
    for (const Case& c : cases) {
        // Every case starts a fresh counter at 100 ticks per second, so no state carries between
        // cases.
        IdleCounter counter(100);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            std::optional<ProcStatIdle> reading;
            if (s.ticks) reading = ProcStatIdle{*s.ticks, c.cpus};
            EXPECT_EQ(counter.Update(reading, s.now_ms), s.expected_ms) << c.name << ", step " << i;
        }
    }
}

// The clock sits at 2^33 + 5000 ms, and TickCount keeps its low 32 bits, which gives 5000.
TEST(LiveClock, TickAndIdleWrapAt32Bits) {
    FixtureTree tree;
    uint64_t now = (uint64_t{1} << 33) + 5000;
    LiveOptions options;
    options.root = tree.Root();
    options.clock_ticks_per_second = 100;
    options.monotonic_ms = [&] { return now; };
    LiveMachine machine(options);
    EXPECT_EQ(machine.TickCount(), 5000u);
    // 4295067296 ms of idle on one CPU: just past 2^32.
    tree.Write("/proc/stat", "cpu 0 0 0 429506729 6 0\ncpu0 0 0 0 0 0\n");
    // 429506729 + 6 = 429506735 idle ticks at 100 per second on one CPU are 4295067350 ms. This is
    // below the clock, so the first reading is not capped.
    EXPECT_EQ(machine.IdleMilliseconds(), 4295067350u);
    // IdleTime keeps the low 32 bits: 4295067350 - 4294967296 = 100054.
    EXPECT_EQ(machine.IdleTime(), 100054u);

    // With no options the machine reads the real monotonic clock. The tick taken between two clock
    // reads must lie between their low 32 bits, and the uint32 subtraction keeps that check
    // correct across a wrap.
    LiveMachine real;  // CLOCK_MONOTONIC
    uint64_t before = real.MonotonicMilliseconds();
    uint32_t tick = real.TickCount();
    uint64_t after = real.MonotonicMilliseconds();
    EXPECT_LE(after - before, 1000u);
    EXPECT_LE(static_cast<uint32_t>(tick - static_cast<uint32_t>(before)), static_cast<uint32_t>(after - before))
        << "the tick is the monotonic clock's low 32 bits";
}

// The load is the share of total that is not available: 2000000 of 8000000 kB available gives 75.
// Without MemAvailable, MemFree is used. Available above total is clamped to total, giving load 0.
// kB are scaled by 1024 in 64 bits, so 64 GiB fits, and a huge total saturates at UINT64_MAX. A
// zero total, a garbled total, a last line with no newline, or no free or available figure gives
// nullopt.
TEST(LiveMemory, LoadAndBytesFromMeminfo) {
    struct Case { const char* name; std::string text; std::optional<MemoryFigures> expected; };
    const uint64_t k = 1024;
    const Case cases[] = {
        {"total and available", "MemTotal:  8000000 kB\nMemFree:  100 kB\nMemAvailable: 2000000 kB\n",
         MemoryFigures{75, 8000000 * k, 2000000 * k}},
        {"older kernels: free instead of available", "MemTotal: 1000 kB\nMemFree: 250 kB\n",
         MemoryFigures{75, 1000 * k, 250 * k}},
        {"available above total is all of it", "MemTotal: 1000 kB\nMemAvailable: 5000 kB\n",
         MemoryFigures{0, 1000 * k, 1000 * k}},
        {"no available figure at all", "MemTotal: 1000 kB\n", std::nullopt},
        {"beyond 4 GiB", "MemTotal: 67108864 kB\nMemAvailable: 16777216 kB\n",
         MemoryFigures{75, 64 * k * k * k, 16 * k * k * k}},
        {"huge figures saturate", "MemTotal: 18446744073709551615 kB\nMemAvailable: 0 kB\n",
         MemoryFigures{100, UINT64_MAX, 0}},
        {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        {"garbled total", "MemTotal: lots kB\nMemAvailable: 1 kB\n", std::nullopt},
        {"total cut by the end of the file", "MemAvailable: 1 kB\nMemTotal: 100", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        auto figures = ParseMeminfo(c.text);
        ASSERT_EQ(figures.has_value(), c.expected.has_value()) << c.name;
        if (!figures) continue;
        EXPECT_EQ(figures->load_percent, c.expected->load_percent) << c.name;
        EXPECT_EQ(figures->total_bytes, c.expected->total_bytes) << c.name;
        EXPECT_EQ(figures->available_bytes, c.expected->available_bytes) << c.name;
    }
}

// The same machine object first answers nothing, then reads the files once the test creates them,
// so a missing source is not held against later calls.
TEST(LiveMemory, MachineReadsBelowItsRootAndAnswersNothingWithoutTheFile) {
    FixtureTree tree;
    LiveOptions options;
    options.root = tree.Root();
    options.home = "/home/user";
    LiveMachine machine(options);
    EXPECT_FALSE(machine.Memory());
    EXPECT_FALSE(machine.Storage()) << "no home folder in the tree";
    EXPECT_EQ(ToMemoryStatus(machine.Memory()).total_phys, 0u);

    tree.Write("/proc/meminfo", "MemTotal: 2000 kB\nMemAvailable: 500 kB\n");
    tree.MakeFolder("/home/user");
    auto memory = machine.Memory();
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->load_percent, 75u);
    host::MemoryStatus status = ToMemoryStatus(memory);
    EXPECT_EQ(status.total_phys, 2000u * 1024);
    EXPECT_EQ(status.avail_phys, 500u * 1024);

    auto storage = machine.Storage();
    ASSERT_TRUE(storage);
    EXPECT_GT(storage->total_bytes, 0u);
    // The storage figures must be ordered available ≤ free ≤ total, and the converted status
    // reports the available bytes as its free space.
    EXPECT_LE(storage->available_bytes, storage->free_bytes);
    EXPECT_LE(storage->free_bytes, storage->total_bytes);
    EXPECT_EQ(ToStoreStatus(storage).free, storage->available_bytes);
}

// A four-byte UTF-8 sequence becomes a surrogate pair. Each invalid byte becomes its own U+FFFD:
// one for a stray 0xFF or a cut sequence, two for an overlong form, three for an encoded
// surrogate.
TEST(LiveConversion, InterfaceNamesBecomeUtf16) {
    struct Case { std::string utf8; std::u16string utf16; };
    const Case cases[] = {
        {"wlan0", u"wlan0"},
        {"n\xC3\xA4t", u"n\u00E4t"},
        {"\xF0\x9F\x93\xB6", u"\U0001F4F6"},
        {"a\xFF" "b", u"a\uFFFD" "b"},
        {"\xC3", u"\uFFFD"},                  // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(host::Utf8ToUtf16Lossy(c.utf8), c.utf16) << c.utf8;
}

}  // namespace
