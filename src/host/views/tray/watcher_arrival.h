// host/views/tray: WatcherArrival: while vantlow shows in another view because no panel's
// watcher ran when it started, it follows the watcher's name on the session bus and says
// when a watcher comes (a panel that starts after vantlow at login), so that vantlow can
// start again in the tray.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/bus/bus_owners.h"
#include "host/core/wait.h"
#include "host/views/tray/session_bus.h"

namespace host::tray {

class WatcherArrival : public WaitSource {
public:
    // Follows the watcher's name from now on: the bus is asked to send its changes before
    // this returns (waiting a few seconds at most), so that a watcher coming while
    // vantlow chooses its view is not missed. Null, with why, without a session bus.
    static std::unique_ptr<WatcherArrival> Follow(std::string& why);

    // `arrived` runs once, from the wait, when a watcher takes its name.
    void OnArrival(std::function<void()> arrived) { arrived_ = std::move(arrived); }

    void WatchDescriptors(std::vector<pollfd>& out) override { bus_.WatchDescriptors(out); }
    void DescriptorReady(int fd, short revents) override {
        if (bus_.Owns(fd)) bus_.DescriptorReady(fd, revents);
    }

private:
    struct Handlers;
    WatcherArrival() = default;

    SessionBus bus_;
    bus::BusSlot match_;
    std::function<void()> arrived_;
    bool came_ = false;
};

}  // namespace host::tray
