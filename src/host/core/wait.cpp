// host/core: the one wait: a virtual device's idle step, or one poll() over every source.
#include "host/core/wait.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "host/core/clock.h"
#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"

namespace host {
namespace {

std::vector<WaitSource*>& Sources() {
    static std::vector<WaitSource*> sources;
    return sources;
}

bool StillRegistered(WaitSource* source) {
    if (static_cast<WaitSource*>(&CurrentDevice()) == source) return true;
    if (static_cast<WaitSource*>(&CurrentView()) == source) return true;
    const auto& all = Sources();
    return std::find(all.begin(), all.end(), source) != all.end();
}

}  // namespace

void AddWaitSource(WaitSource* source) {
    if (source && std::find(Sources().begin(), Sources().end(), source) == Sources().end())
        Sources().push_back(source);
}

void RemoveWaitSource(WaitSource* source) { std::erase(Sources(), source); }

namespace {

// Since when, in real milliseconds, the loop has handled messages without waiting or
// running the sources' BeforeWait; 0 while it is not busy.
uint64_t g_busy_since = 0;

void RunBeforeWait() {
    g_busy_since = 0;
    // The device first, then the view: a view presents what the device's last figures
    // made the program draw.
    CurrentDevice().BeforeWait();
    CurrentView().BeforeWait();
    for (WaitSource* source : std::vector<WaitSource*>(Sources()))
        if (StillRegistered(source)) source->BeforeWait();
}

// Polls every source's descriptors for at most `timeout` milliseconds (-1: for ever) and
// hands out the events. False when there was nothing to poll.
bool HandOutReadyDescriptors(int timeout) {
    std::vector<WaitSource*> owners;
    std::vector<pollfd> fds;
    auto collect = [&](WaitSource* source) {
        source->WatchDescriptors(fds);
        owners.resize(fds.size(), source);
    };
    collect(&CurrentDevice());
    collect(&CurrentView());
    for (WaitSource* source : std::vector<WaitSource*>(Sources())) collect(source);

    if (fds.empty() && timeout < 0) return false;
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready <= 0) return true;  // the time-out, or a signal: the loop looks again
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        // A handler may have detached or removed another source in the meantime.
        if (!StillRegistered(owners[i])) continue;
        owners[i]->DescriptorReady(fds[i].fd, fds[i].revents);
    }
    return true;
}

}  // namespace

void RunBeforeWaitIfOverdue() {
    const uint64_t now = MonotonicMilliseconds();
    if (g_busy_since == 0) {
        g_busy_since = now;
    } else if (now - g_busy_since >= kOverdueBeforeWaitMs) {
        RunBeforeWait();
        // What arrived meanwhile (the user's input, a server's events) is read without
        // waiting, or a program that is never idle would never see it.
        HandOutReadyDescriptors(0);
    }
}

bool WaitForWork(std::optional<uint64_t> next_timer_in) {
    RunBeforeWait();
    if (CurrentDevice().Idle(next_timer_in)) return true;
    // poll() rounds its time-out up to the clock's granularity, so the timer is due when
    // it returns; a far timer is waited for in steps of INT_MAX milliseconds.
    const int timeout = next_timer_in ? static_cast<int>(std::min<uint64_t>(*next_timer_in, INT_MAX)) : -1;
    return HandOutReadyDescriptors(timeout);
}

}  // namespace host
