// host/views/tray: SessionBus: the session bus opened without waiting, processed a
// bounded number of messages a wake, and dropped once when it fails.
#include "host/views/tray/session_bus.h"

#include <systemd/sd-bus.h>
#include <sys/timerfd.h>
#include <time.h>

#include <algorithm>

namespace host::tray {

namespace {

// Messages handled in one wake at most; the rest wait for the next (the bus's time-out is
// then 0, so the loop comes back at once).
constexpr int kMaxStepsPerWake = 64;

}  // namespace

SessionBus::SessionBus(std::function<void()> lost)
    : lost_(std::move(lost)), timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

int SessionBus::Open(const std::string& description) {
    if (bus_) return 0;
    sd_bus* bus = nullptr;
    // Opening starts the connection and queues the Hello; nothing waits for the bus.
    const int r = sd_bus_open_user_with_description(&bus, description.c_str());
    if (r < 0) return r;
    bus_.reset(bus);
    return 0;
}

void SessionBus::Lost() {
    bus_.reset();
    ArmTimer(0);
    if (lost_) lost_();
}

void SessionBus::Process() {
    for (int i = 0; i < kMaxStepsPerWake; ++i) {
        const int r = sd_bus_process(bus_.get(), nullptr);
        if (r < 0) {
            Lost();
            return;
        }
        if (r == 0) break;
    }
    if (sd_bus_is_open(bus_.get()) <= 0) Lost();
}

void SessionBus::ArmTimer(uint64_t monotonic_usec) {
    if (monotonic_usec == armed_usec_ || !timer_) return;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(monotonic_usec / 1000000u);
    when.it_value.tv_nsec = static_cast<long>(monotonic_usec % 1000000u) * 1000;
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    armed_usec_ = monotonic_usec;
}

void SessionBus::WatchDescriptors(std::vector<pollfd>& out) {
    if (!bus_) return;
    const int fd = sd_bus_get_fd(bus_.get());
    const int events = sd_bus_get_events(bus_.get());
    if (fd >= 0) out.push_back({fd, static_cast<short>(events > 0 ? events : POLLIN), 0});
    uint64_t timeout = UINT64_MAX;
    if (sd_bus_get_timeout(bus_.get(), &timeout) > 0 && timeout != UINT64_MAX) ArmTimer(std::max<uint64_t>(timeout, 1));
    else ArmTimer(0);
    if (armed_usec_ != 0) out.push_back({timer_.get(), POLLIN, 0});
}

bool SessionBus::Owns(int fd) const {
    if (fd < 0 || !bus_) return false;
    return fd == timer_.get() || fd == sd_bus_get_fd(bus_.get());
}

void SessionBus::DescriptorReady(int fd, short) {
    if (!bus_) return;
    if (fd == timer_.get()) {
        uint64_t expirations = 0;
        if (::read(timer_.get(), &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) return;
        armed_usec_ = 0;
    }
    Process();
}

}  // namespace host::tray
