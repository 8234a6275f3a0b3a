// host/bus: BusWait: a bus's descriptor and its time-out as a one-shot timerfd, for the
// host's one wait.
#include "host/bus/bus_wait.h"

#include <systemd/sd-bus.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace host::bus {

BusWait::BusWait() : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

void BusWait::Watch(sd_bus* bus, std::vector<pollfd>& out) {
    if (bus) {
        const int fd = sd_bus_get_fd(bus);
        const int events = sd_bus_get_events(bus);
        if (fd >= 0) out.push_back({fd, static_cast<short>(events > 0 ? events : POLLIN), 0});
        uint64_t timeout = UINT64_MAX;
        // A time-out of 0 means "now": armed a microsecond in, since 0 disarms a timerfd.
        if (sd_bus_get_timeout(bus, &timeout) > 0 && timeout != UINT64_MAX)
            Arm(std::max<uint64_t>(timeout, 1));
        else
            Arm(0);
    }
    if (armed_usec_ != 0) out.push_back({timer_.get(), POLLIN, 0});
}

void BusWait::Arm(uint64_t monotonic_usec) {
    if (monotonic_usec == armed_usec_ || !timer_) return;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(monotonic_usec / 1000000u);
    when.it_value.tv_nsec = static_cast<long>(monotonic_usec % 1000000u) * 1000;
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    armed_usec_ = monotonic_usec;
}

bool BusWait::TakeExpiry() {
    uint64_t expirations = 0;
    if (::read(timer_.get(), &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
        return false;
    armed_usec_ = 0;  // one-shot: armed again before the next wait as needed
    return true;
}

}  // namespace host::bus
