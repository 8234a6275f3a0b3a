// fuzz: arbitrary /proc/stat and /proc/meminfo texts, read one after another at arbitrary
// moments: the parsers answer for a file's head what they answer for the whole file (the
// live machine reads only the head), memory figures stay sound, and the idle counter
// never goes back nor grows faster than the clock.
//
// Input: one byte choosing the clock ticks per second, then readings separated by NUL
// bytes, each two bytes of milliseconds since the last reading (little-endian) and the
// file's text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/devices/live_linux/cpu_idle.h"
#include "host/devices/live_linux/memory_storage.h"

namespace {

using namespace host::live;

// The slack the counter allows for the kernel's tick rounding: it may run this far ahead
// of the clock over any span of readings, never further.
constexpr int64_t kSlackMs = 1000;

bool SameIdle(const std::optional<ProcStatIdle>& a, const std::optional<ProcStatIdle>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->idle_ticks == b->idle_ticks && a->cpu_count == b->cpu_count);
}

bool SameMemory(const std::optional<MemoryFigures>& a, const std::optional<MemoryFigures>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->load_percent == b->load_percent && a->total_bytes == b->total_bytes &&
                  a->available_bytes == b->available_bytes);
}

// Every head that ends a line and holds what the reader waits for parses as the whole.
void CheckHeads(std::string_view text) {
    const auto whole_idle = ParseProcStat(text);
    const auto whole_memory = ParseMeminfo(text);
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', end + 1)) {
        const std::string_view head = text.substr(0, end + 1);
        if (ProcStatCpuLinesRead(head) && !SameIdle(ParseProcStat(head), whole_idle)) __builtin_trap();
        if (MeminfoFiguresRead(head) && !SameMemory(ParseMeminfo(head), whole_memory)) __builtin_trap();
    }
    if (whole_memory) {
        if (whole_memory->available_bytes > whole_memory->total_bytes) __builtin_trap();
        if (whole_memory->load_percent > 100 || whole_memory->total_bytes == 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr uint64_t kTicksPerSecond[] = {100, 250, 1000, 1, 300, 7, 1200, 100000};
    IdleCounter counter(kTicksPerSecond[data[0] % 8]);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    uint64_t now = 1000000;
    bool started = false;
    uint64_t last_idle = 0;
    // The smallest (idle - clock) of the readings so far: from any of them to the next,
    // the counter gains at most the time that passed, and the slack.
    int64_t lowest_lead = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        std::string_view reading = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (reading.size() < 2) continue;
        now += static_cast<uint8_t>(reading[0]) | static_cast<uint64_t>(static_cast<uint8_t>(reading[1])) << 8;
        const std::string_view text = reading.substr(2);
        CheckHeads(text);

        const uint64_t idle = counter.Update(ParseProcStat(text), now);
        if (idle != counter.Milliseconds()) __builtin_trap();
        if (idle < last_idle) __builtin_trap();  // never back
        const int64_t lead = static_cast<int64_t>(idle) - static_cast<int64_t>(now);
        if (!started) {
            if (idle > now) __builtin_trap();  // the first reading is never above the clock
            if (ParseProcStat(text)) {
                started = true;
                lowest_lead = lead;
            }
        } else {
            if (lead > lowest_lead + kSlackMs) __builtin_trap();  // faster than the clock
            if (lead < lowest_lead) lowest_lead = lead;
        }
        last_idle = idle;
    }
    return 0;
}
