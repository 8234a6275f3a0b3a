// host/core: resource counters, host task queue, allocation fault injection, resets.
#include "host/core/resources.h"

#include <deque>


namespace host {
namespace {

// One live count per ResourceKind, indexed by its value; Count_ gives the size.
std::array<std::size_t, static_cast<std::size_t>(ResourceKind::Count_)> g_live{};
std::deque<std::function<void()>> g_tasks;
// Successful allocations left before the injected failure; -1 means injection is off.
long g_fail_after = -1;

// A function-local static is built on first use, so a hook registered during another file's static
// initialisation still finds the vector.
std::vector<std::function<void()>>& ResetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

}  // namespace

const char* ResourceKindName(ResourceKind kind) {
    switch (kind) {
        case ResourceKind::Window: return "window";
        case ResourceKind::GdiObject: return "gdi-object";
        case ResourceKind::MemoryDC: return "memory-dc";
        case ResourceKind::WindowDC: return "window-dc";
        case ResourceKind::Timer: return "timer";
        case ResourceKind::Handle: return "handle";
        case ResourceKind::Notification: return "notification";
        case ResourceKind::Memory: return "memory";
        case ResourceKind::Icon: return "icon";
        case ResourceKind::Menu: return "menu";
        case ResourceKind::Count_: break;
    }
    return "unknown";
}

void CountAcquired(ResourceKind kind) { ++g_live[static_cast<std::size_t>(kind)]; }

// A release with no acquisition counted (count already 0) is ignored instead of wrapping the
// unsigned count.
void CountReleased(ResourceKind kind) {
    auto& n = g_live[static_cast<std::size_t>(kind)];
    if (n > 0) --n;
}

std::size_t LiveCount(ResourceKind kind) { return g_live[static_cast<std::size_t>(kind)]; }

std::vector<Leak> Leaks() {
    std::vector<Leak> leaks;
    for (std::size_t i = 0; i < g_live.size(); ++i)
        if (g_live[i] != 0) leaks.push_back({static_cast<ResourceKind>(i), g_live[i]});
    return leaks;
}

void PostHostTask(std::function<void()> task) { g_tasks.push_back(std::move(task)); }

std::size_t RunHostTasks() {
    std::size_t ran = 0;
    // Each task is moved out and popped before it runs, so tasks it posts land behind it and run
    // in this same call.
    while (!g_tasks.empty()) {
        auto task = std::move(g_tasks.front());
        g_tasks.pop_front();
        task();
        ++ran;
    }
    return ran;
}

bool HasHostTasks() { return !g_tasks.empty(); }

void FailAllocationAfter(long n) { g_fail_after = n; }

// Example: after FailAllocationAfter(2), two calls return false, the third returns true and turns
// injection off, so exactly one allocation fails.
bool ShouldFailAllocation() {
    if (g_fail_after < 0) return false;
    if (g_fail_after == 0) {
        g_fail_after = -1;
        return true;
    }
    --g_fail_after;
    return false;
}

void RegisterResetHook(std::function<void()> hook) { ResetHooks().push_back(std::move(hook)); }

// Hooks run before the queue is cleared and the counters are zeroed, so tasks posted and counts
// left by the hooks themselves are dropped as well.
void ResetHost() {
    for (auto& hook : ResetHooks()) hook();
    g_tasks.clear();
    g_live.fill(0);
    g_fail_after = -1;
}

}  // namespace host
