// host/devices/live_linux: the CPU idle counter: idle plus iowait time of all CPUs from
// /proc/stat, as milliseconds of one CPU that never go back.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::live {

struct ProcStatIdle {
    uint64_t idle_ticks = 0;  // idle + iowait of the "cpu" line, in clock ticks, all CPUs
    uint32_t cpu_count = 0;   // "cpuN" lines: the CPUs online
};

// The idle figures of /proc/stat; nothing when the "cpu" line is missing or garbled or
// no CPU line follows it.
std::optional<ProcStatIdle> ParseProcStat(std::string_view text);
// Whether the head of /proc/stat read so far holds every CPU line: a whole line follows
// them. ParseProcStat answers the same for that head as for the whole file.
bool ProcStatCpuLinesRead(std::string_view head);

// Turns successive /proc/stat readings into an idle counter that never goes backwards.
// The kernel's idle + iowait sum can drop for a while (iowait moving back, a CPU going
// offline) and then rise again to where it was: the counter grows only by what the sum
// gains above the highest value seen, so time counted once is never counted again.
// A jump larger than the CPUs could have idled since the last accepted reading is taken
// as a garbled reading and ignored, unless the next reading confirms it as a new base.
// Between any two calls the counter grows at most by the time that passed and a second
// of slack (for the kernel's tick rounding): time the sum shows at once after a dip or an
// unreadable file is counted as the clock lets it, over the following calls, not in one
// leap that would show the CPUs more than wholly idle.
class IdleCounter {
public:
    static constexpr uint64_t kSlackMs = 1000;

    explicit IdleCounter(uint64_t ticks_per_second);

    // Feeds one reading taken at `now_ms` (monotonic) and returns the counter in
    // milliseconds of one CPU. Without a reading the counter stays where it is.
    uint64_t Update(std::optional<ProcStatIdle> reading, uint64_t now_ms);
    uint64_t Milliseconds() const { return idle_ms_; }

private:
    uint64_t MaxPlausibleGain(uint64_t since_ms, uint64_t now_ms, uint32_t cpus) const;
    // Adds the time since the last call to what the counter may gain.
    void Allow(uint64_t now_ms);
    // Counts as much of `gained_ticks` as is allowed; answers the ticks counted.
    uint64_t Count(uint64_t gained_ticks, uint32_t cpus);

    uint64_t ticks_per_second_;
    bool started_ = false;
    uint64_t high_water_ = 0;      // the idle tick sum counted up to: the highest seen, but for
                                   // ticks the clock has not let count yet
    uint64_t high_water_ms_ = 0;   // when it last moved
    bool pending_ = false;         // an implausible jump waiting for confirmation
    uint64_t pending_ticks_ = 0;
    uint64_t pending_ms_ = 0;
    uint64_t idle_ms_ = 0;
    unsigned __int128 remainder_ = 0;  // of tick * 1000 / (ticks_per_second * cpus)
    // Milliseconds the counter may gain now: the slack at most, carried from before, and
    // the time since the last call; every millisecond counted takes one.
    uint64_t allowance_ms_ = kSlackMs;
    uint64_t last_call_ms_ = 0;
};

}  // namespace host::live
