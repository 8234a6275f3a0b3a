// tests/lib: the settable machine and screen. Built with type information, whatever the
// tests that use them are built with: the host checks the dynamic type of the device and
// the view it calls.
#include "fake_device.h"

#include <algorithm>

#include "platform/platform.h"

namespace test_support {

// The idle share is truncated on each call, so small steps can add nothing: 250 ms at idle_percent
// 30 adds 75, while 1 ms at 50 adds 0.
void FakeDevice::Advance(uint64_t ms) {
    now += ms;
    idle += static_cast<uint32_t>(ms * idle_percent / 100);
}

uint64_t FakeDevice::Milliseconds() { return real_time ? NullDevice::Milliseconds() : now; }
// The sum is cut to 32 bits, so the count wraps once uptime plus Milliseconds passes 2^32; with
// uptime 10000 and now 500 it reads 10500.
uint32_t FakeDevice::TickCount() { return static_cast<uint32_t>(uptime + Milliseconds()); }
uint32_t FakeDevice::IdleTime() { return idle; }
host::MemoryStatus FakeDevice::Memory() { return memory; }
host::StoreStatus FakeDevice::Storage() { return store; }
std::u16string FakeDevice::ModulePath() { return module_path; }

std::optional<std::vector<uint8_t>> FakeDevice::ReadWholeFile(std::u16string_view path) {
    auto it = files.find(std::u16string(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
}

std::vector<host::RasConnectionInfo> FakeDevice::RasConnections() {
    // A negative ras_queries_left never runs out; 0 gives an empty list; a positive count is spent
    // one per query, so 2 lets two queries see `ras` and the third sees none.
    if (ras_queries_left == 0) return {};
    if (ras_queries_left > 0) --ras_queries_left;
    return ras;
}

bool FakeDevice::HangUpRasConnection(uint64_t id) {
    // Only the first connection with that id leaves `ras`; an unknown id records nothing in
    // hung_up and returns false.
    auto it = std::find_if(ras.begin(), ras.end(), [id](auto& c) { return c.id == id; });
    if (it == ras.end()) return false;
    hung_up.push_back(id);
    ras.erase(it);
    return true;
}

bool FakeDevice::HasNdisDriver() { return ndis; }
std::vector<host::NicBindingInfo> FakeDevice::NicBindings(host::NicDetail) { return nics; }

bool FakeDevice::Idle(std::optional<uint64_t> next_timer_in) {
    // Every call is recorded, including those on real time and the one that exhausts the budget.
    idle_calls.push_back(next_timer_in);
    if (real_time) return false;
    // The budget drops before the test, so with 1000 the 1001st virtual-time call posts the quit.
    if (--idle_budget < 0) {
        PostQuitMessage(0);
        return true;
    }
    if (!steps.empty()) {
        Step& step = steps.front();
        if (step.action) {
            // The action is taken out and its step popped before it runs, so steps it queues go
            // behind the ones still waiting.
            auto action = std::move(step.action);
            steps.pop_front();
            action();
            return true;
        }
        // A timer falls within the wait: time moves only to that timer and the step keeps the
        // rest, so wait 500 with a timer in 200 advances 200 and leaves 300 for the next call.
        if (next_timer_in && *next_timer_in <= step.wait) {
            Advance(*next_timer_in);
            step.wait -= *next_timer_in;
            return true;
        }
        // No timer is due before the wait ends: all of it passes and the step is done.
        Advance(step.wait);
        steps.pop_front();
        return true;
    }
    // Free running only advances when the next timer falls at or before run_timers_until;
    // otherwise control reaches the quit below.
    if (run_timers_until && next_timer_in && now + *next_timer_in <= *run_timers_until) {
        Advance(*next_timer_in);
        return true;
    }
    PostQuitMessage(0);
    return true;
}

void FakeView::ShowMessageBox(const host::MessageBoxRequest& box) {
    boxes.push_back({box.caption, box.text, box.type});
    host::BoxAnswer answer = host::BoxAnswer::Ok;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    // The answer goes back through the host before ShowMessageBox returns.
    host::AnswerMessageBox(box.id, answer);
}

std::vector<uint8_t> Utf16File(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
        // Low byte first, with no byte-order mark; surrogate halves pass as plain units.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

}  // namespace test_support
