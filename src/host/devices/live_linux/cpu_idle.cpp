// host/devices/live_linux: /proc/stat's CPU lines parsed, and the idle counter that counts
// each millisecond of their idle sum once.
#include "host/devices/live_linux/cpu_idle.h"

#include "host/devices/live_linux/fs_root.h"

namespace host::live {

namespace {

// The next space-separated field of `line`, consumed.
std::string_view NextField(std::string_view& line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::size_t end = line.find(' ');
    std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

}  // namespace

std::optional<ProcStatIdle> ParseProcStat(std::string_view text) {
    std::optional<uint64_t> idle;
    uint32_t cpus = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // A line cut by the end of a truncated file is not trusted.
        if (end == std::string_view::npos) break;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.substr(0, 3) != "cpu") {
            if (idle) break;  // the CPU lines come first and together
            continue;
        }
        std::string_view name = NextField(line);
        if (name == "cpu") {
            // user nice system idle iowait ...
            std::optional<uint64_t> fields[5];
            for (auto& field : fields) field = ParseUnsigned(NextField(line));
            if (!fields[3] || !fields[4]) return std::nullopt;
            uint64_t sum;
            if (__builtin_add_overflow(*fields[3], *fields[4], &sum)) return std::nullopt;
            idle = sum;
        } else if (ParseUnsigned(name.substr(3)) && cpus < UINT32_MAX) {
            ++cpus;
        }
    }
    if (!idle || cpus == 0) return std::nullopt;
    return ProcStatIdle{*idle, cpus};
}

bool ProcStatCpuLinesRead(std::string_view head) {
    bool seen_cpu = false;
    for (std::size_t end; (end = head.find('\n')) != std::string_view::npos; head.remove_prefix(end + 1)) {
        if (head.substr(0, 4) == "cpu ") seen_cpu = true;
        else if (seen_cpu && head.substr(0, 3) != "cpu") return true;
    }
    return false;
}

IdleCounter::IdleCounter(uint64_t ticks_per_second)
    : ticks_per_second_(ticks_per_second ? ticks_per_second : 100) {}

uint64_t IdleCounter::MaxPlausibleGain(uint64_t since_ms, uint64_t now_ms, uint32_t cpus) const {
    // Each CPU idles at most as long as the time that passed; a second of slack covers
    // the kernel's tick rounding and readings taken at slightly different moments.
    uint64_t elapsed_ms = (now_ms > since_ms ? now_ms - since_ms : 0) + kSlackMs;
    unsigned __int128 ticks = static_cast<unsigned __int128>(elapsed_ms) * ticks_per_second_ * cpus / 1000;
    return ticks > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ticks);
}

void IdleCounter::Allow(uint64_t now_ms) {
    const uint64_t carried = allowance_ms_ < kSlackMs ? allowance_ms_ : kSlackMs;
    const uint64_t elapsed = now_ms > last_call_ms_ ? now_ms - last_call_ms_ : 0;
    allowance_ms_ = elapsed > UINT64_MAX - carried ? UINT64_MAX : carried + elapsed;
    if (now_ms > last_call_ms_) last_call_ms_ = now_ms;
}

uint64_t IdleCounter::Count(uint64_t gained_ticks, uint32_t cpus) {
    const unsigned __int128 divisor = static_cast<unsigned __int128>(ticks_per_second_) * cpus;
    // The ticks the allowance covers; the rest stays above the high water for later.
    const unsigned __int128 allowed_ticks = static_cast<unsigned __int128>(allowance_ms_) * divisor / 1000;
    if (gained_ticks > allowed_ticks) gained_ticks = static_cast<uint64_t>(allowed_ticks);
    const unsigned __int128 scaled = static_cast<unsigned __int128>(gained_ticks) * 1000 + remainder_;
    unsigned __int128 gained_ms = scaled / divisor;
    remainder_ = scaled % divisor;
    // A remainder carried from another number of CPUs may add a millisecond too many.
    if (gained_ms > allowance_ms_) {
        gained_ms = allowance_ms_;
        remainder_ = 0;
    }
    allowance_ms_ -= static_cast<uint64_t>(gained_ms);
    const unsigned __int128 total = idle_ms_ + gained_ms;
    idle_ms_ = total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
    return gained_ticks;
}

uint64_t IdleCounter::Update(std::optional<ProcStatIdle> reading, uint64_t now_ms) {
    if (started_) Allow(now_ms);
    if (!reading || reading->cpu_count == 0) return idle_ms_;
    const uint64_t ticks = reading->idle_ticks;
    const uint32_t cpus = reading->cpu_count;
    if (!started_) {
        // The counter starts at the idle time since boot, but never above the clock, so
        // that the first interval cannot show more idle time than time.
        started_ = true;
        high_water_ = ticks;
        high_water_ms_ = now_ms;
        const unsigned __int128 since_boot_ms =
            static_cast<unsigned __int128>(ticks) * 1000 / (static_cast<unsigned __int128>(ticks_per_second_) * cpus);
        idle_ms_ = since_boot_ms > now_ms ? now_ms : static_cast<uint64_t>(since_boot_ms);
        last_call_ms_ = now_ms;
        return idle_ms_;
    }
    if (ticks <= high_water_) {
        pending_ = false;  // a drop, or no change: nothing new to count
        return idle_ms_;
    }
    // Ticks left for later keep the time the sum was last counted in full, so that the
    // next reading's gain, those ticks with it, is judged against all the time they took.
    if (ticks - high_water_ <= MaxPlausibleGain(high_water_ms_, now_ms, cpus)) {
        const uint64_t counted = Count(ticks - high_water_, cpus);
        if (high_water_ + counted == ticks) high_water_ms_ = now_ms;
        high_water_ += counted;
        pending_ = false;
        return idle_ms_;
    }
    if (pending_ && ticks >= pending_ticks_ &&
        ticks - pending_ticks_ <= MaxPlausibleGain(pending_ms_, now_ms, cpus)) {
        // The jump held: the kernel's sum has a new base. Count only what came after it.
        const uint64_t counted = Count(ticks - pending_ticks_, cpus);
        high_water_ = pending_ticks_ + counted;
        high_water_ms_ = high_water_ == ticks ? now_ms : pending_ms_;
        pending_ = false;
        return idle_ms_;
    }
    pending_ = true;
    pending_ticks_ = ticks;
    pending_ms_ = now_ms;
    return idle_ms_;
}

}  // namespace host::live
