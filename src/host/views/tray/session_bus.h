// host/views/tray: SessionBus, one connection to the user's session bus for the tray's
// pieces (an item, its menu, the watcher and notification clients): opened without
// waiting, its descriptor and a timerfd for sd-bus's time-outs on the host's one wait.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/bus/bus_owners.h"
#include "host/bus/bus_wait.h"
#include "host/core/unique_fd.h"

struct sd_bus;

namespace host::tray {

class SessionBus {
public:
    // `lost` runs (from DescriptorReady) once when an open connection fails or closes.
    explicit SessionBus(std::function<void()> lost = nullptr);
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Opens the session bus (DBUS_SESSION_BUS_ADDRESS, else the user's socket) without
    // waiting for it; 0, or a negative error number when it cannot be opened.
    int Open(const std::string& description);
    sd_bus* Get() const { return bus_.get(); }
    bool IsOpen() const { return static_cast<bool>(bus_); }

    // The one wait: the bus's descriptor with the events it wants, and the timer.
    void WatchDescriptors(std::vector<pollfd>& out);
    bool Owns(int fd) const;
    void DescriptorReady(int fd, short revents);

private:
    void Process();
    void Lost();

    std::function<void()> lost_;
    bus::BusConnection bus_;
    bus::BusWait wait_;
};

}  // namespace host::tray
