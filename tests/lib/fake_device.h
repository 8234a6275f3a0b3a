// tests/lib: a settable machine and a settable screen for the tests. The device serves
// whatever figures a test sets (clock, idle time, memory, store, files, RAS connections,
// NIC bindings) and records hang-ups; while the program waits it lets virtual time pass
// step by step, or runs the timers freely, or sleeps on real time. The view records
// message boxes and answers them at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/device.h"
#include "host/core/view.h"

namespace test_support {

class FakeDevice : public host::NullDevice {
public:
    // The clock: Milliseconds is `now` (timers run on it), GetTickCount `uptime + now`,
    // wrapping. With `real_time` set the clock is the host's own and `now` is not used.
    uint64_t now = 0;
    uint32_t uptime = 10000;
    bool real_time = false;
    // GetIdleTime, and the share of passing time (Advance) that it gains.
    uint32_t idle = 0;
    uint32_t idle_percent = 100;
    host::MemoryStatus memory{50, 128u << 20, 64u << 20};
    host::StoreStatus store{64u << 20, 32u << 20};
    std::u16string module_path = u"\\Program Files\\Vantlow\\Vantlow.exe";
    std::map<std::u16string, std::vector<uint8_t>> files;
    // RAS connections in the order they were made. When ras_queries_left is not negative:
    // how many more queries see them; later ones see none.
    std::vector<host::RasConnectionInfo> ras;
    int ras_queries_left = -1;
    // Ids hung up, in order; a hung-up connection leaves `ras`.
    std::vector<uint64_t> hung_up;
    bool ndis = true;
    std::vector<host::NicBindingInfo> nics;

    // What happens while the program waits on virtual time: each step either lets time
    // pass (timers fire at their exact times) or runs an action. With no step left the
    // timers run on their own up to `run_timers_until` when it is set (the loop ends when
    // no timer is due by then); otherwise the loop is told to quit at once.
    struct Step {
        uint64_t wait = 0;
        std::function<void()> action;
    };
    std::deque<Step> steps;
    std::optional<uint64_t> run_timers_until;
    // Each Idle call's time to the next timer, as the wait gave it.
    std::vector<std::optional<uint64_t>> idle_calls;
    // Idle calls on virtual time before the loop is ended whatever is left: a faulty loop
    // stays finite.
    int idle_budget = 1000;

    void Wait(uint64_t ms) { steps.push_back({ms, nullptr}); }
    void Then(std::function<void()> action) { steps.push_back({0, std::move(action)}); }
    // Moves the clock on by `ms`, and the idle time by its share of them.
    void Advance(uint64_t ms);

    uint64_t Milliseconds() override;
    uint32_t TickCount() override;
    uint32_t IdleTime() override;
    host::MemoryStatus Memory() override;
    host::StoreStatus Storage() override;
    std::u16string ModulePath() override;
    std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path) override;
    std::vector<host::RasConnectionInfo> RasConnections() override;
    bool HangUpRasConnection(uint64_t id) override;
    bool HasNdisDriver() override;
    std::vector<host::NicBindingInfo> NicBindings(host::NicDetail detail) override;
    // On real time: false, so that the wait sleeps in poll().
    bool Idle(std::optional<uint64_t> next_timer_in) override;
};

// A screen that records every message box and answers it at once with the next queued
// answer (OK when none is queued).
class FakeView : public host::View {
public:
    struct Box {
        std::u16string caption;
        std::u16string text;
        unsigned type;
    };
    std::vector<Box> boxes;
    std::deque<host::BoxAnswer> answers;

    void ShowMessageBox(const host::MessageBoxRequest& box) override;
};

// UTF-16 little-endian bytes of a text file, such as the settings file.
std::vector<uint8_t> Utf16File(std::u16string_view text);

}  // namespace test_support
