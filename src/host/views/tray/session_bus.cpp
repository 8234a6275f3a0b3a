// host/views/tray: SessionBus: the session bus opened without waiting, processed a
// bounded number of messages a wake, and dropped once when it fails.
#include "host/views/tray/session_bus.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>

namespace host::tray {

namespace {

// Messages handled in one wake at most; the rest wait for the next (the bus's time-out is
// then 0, so the loop comes back at once).
constexpr int kMaxStepsPerWake = 64;

}  // namespace

SessionBus::SessionBus(std::function<void()> lost)
    : lost_(std::move(lost)) {}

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
    wait_.Arm(0);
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

void SessionBus::WatchDescriptors(std::vector<pollfd>& out) {
    if (bus_) wait_.Watch(bus_.get(), out);
}

bool SessionBus::Owns(int fd) const {
    if (fd < 0 || !bus_) return false;
    return wait_.IsTimer(fd) || fd == sd_bus_get_fd(bus_.get());
}

void SessionBus::DescriptorReady(int fd, short) {
    if (!bus_) return;
    if (wait_.IsTimer(fd) && !wait_.TakeExpiry()) return;
    Process();
}

}  // namespace host::tray
