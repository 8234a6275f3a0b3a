// host/bus: an sd-bus connection on the host's one wait: the bus's descriptor with the
// events it waits for, and its next time-out as a one-shot timer of its own, which an owner
// may also arm for its own purpose (a retry) while no bus is open.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "host/core/unique_fd.h"

struct sd_bus;

namespace host::bus {

class BusWait {
public:
    BusWait();

    // The bus's descriptor (if any), its time-out armed on the timer; then the timer's
    // descriptor while it is armed. A null bus adds only the timer.
    void Watch(sd_bus* bus, std::vector<pollfd>& out);
    // Arms the timer for `monotonic_usec` (CLOCK_MONOTONIC); 0 disarms it.
    void Arm(uint64_t monotonic_usec);
    bool IsTimer(int fd) const { return fd >= 0 && fd == timer_.get(); }
    // After the timer's descriptor was ready: true when it ran out (it is disarmed then),
    // false when a handler of the same wake armed it anew before it was read.
    bool TakeExpiry();

private:
    UniqueFd timer_;
    uint64_t armed_usec_ = 0;  // the timer's expiry, 0 when disarmed
};

}  // namespace host::bus
