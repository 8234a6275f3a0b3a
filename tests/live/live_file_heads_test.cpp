// tests/live: the live machine reads /proc/stat and /proc/meminfo only as far as it needs;
// what it parses from that head is what the whole file says, even for files written
// oddly (names repeated, a figure garbled).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/devices/live_linux/cpu_idle.h"
#include "host/devices/live_linux/memory_storage.h"

namespace {

using namespace host::live;

// The shortest head, ending a line, after which the reader stops.
std::string_view Head(std::string_view text, bool (*enough)(std::string_view)) {
    // Each candidate head ends just after a line break, shortest first, and the first one the
    // predicate calls enough is returned with its line break kept; for "a\nb\n" it tries "a\n",
    // then "a\nb\n".
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', end + 1))
        if (enough(text.substr(0, end + 1))) return text.substr(0, end + 1);
    // When no head is ever enough, the reader would read to the end, so the whole text stands as
    // the head.
    return text;
}

// Each text is parsed twice, whole and cut to the head where MeminfoFiguresRead stops, and both
// parses must give the same answer.
TEST(LiveFileHeads, MeminfoReadToItsHeadAnswersAsTheWholeFile) {
    struct Case { const char* name; std::string text; std::optional<uint64_t> available_kb; };
    const Case cases[] = {
        {"as the kernel writes it", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 250 kB\nBuffers: 1 kB\n", 250},
        {"a name repeated after the head", "MemTotal: 1000 kB\nMemAvailable: 250 kB\nMemAvailable: 900 kB\n", 250},
        {"the total repeated after the head", "MemTotal: 1000 kB\nMemAvailable: 250 kB\nMemTotal: 5 kB\n", 250},
        {"a garbled available figure, free memory after the head",
         "MemTotal: 1000 kB\nMemAvailable: lots\nMemFree: 100 kB\n", std::nullopt},
        {"a garbled available figure, free memory before it",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: lots\n", std::nullopt},
        {"no available figure at all: free memory stands in", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemFree: 7 kB\n",
         100},
    };
    for (const Case& c : cases) {
        const auto whole = ParseMeminfo(c.text);
        const auto head = ParseMeminfo(Head(c.text, MeminfoFiguresRead));
        // A garbled MemAvailable figure makes even the whole parse fail, whether MemFree comes
        // before it or after it.
        ASSERT_EQ(whole.has_value(), c.available_kb.has_value()) << c.name;
        ASSERT_EQ(head.has_value(), whole.has_value()) << c.name;
        if (!whole) continue;
        // Figures are in kB and come out in bytes: 250 kB gives 256000.
        EXPECT_EQ(whole->available_bytes, *c.available_kb * 1024) << c.name;
        EXPECT_EQ(head->available_bytes, whole->available_bytes) << c.name;
        EXPECT_EQ(head->total_bytes, whole->total_bytes) << c.name;
    }
}

// The texts hold cpu lines after other lines, a repeated aggregate "cpu " line and stray lines
// after the head; the head cut at ProcStatCpuLinesRead must still give the whole file's idle ticks
// and CPU count.
TEST(LiveFileHeads, ProcStatReadToItsHeadAnswersAsTheWholeFile) {
    const std::string texts[] = {
        "cpu  1 2 3 40 5 0\ncpu0 1 2 3 20 2 0\ncpu1 1 2 3 20 3 0\nintr 1 2\nctxt 3\ncpu9 1 1 1 1 1\n",
        "intr 0\ncpu  1 2 3 40 5 0\ncpu0 1 2 3 40 5 0\nctxt 1\n",
        "cpu  1 2 3 40 5 0\ncpu  1 2 3 90 5 0\ncpu0 1\nx\ncpu 1 1 1 1 1\n",
    };
    for (const std::string& text : texts) {
        const auto whole = ParseProcStat(text);
        const auto head = ParseProcStat(Head(text, ProcStatCpuLinesRead));
        ASSERT_TRUE(whole) << text;
        ASSERT_TRUE(head) << text;
        EXPECT_EQ(head->idle_ticks, whole->idle_ticks) << text;
        EXPECT_EQ(head->cpu_count, whole->cpu_count) << text;
    }
}

}  // namespace
