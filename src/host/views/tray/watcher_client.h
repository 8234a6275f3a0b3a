// host/views/tray: WatcherClient, an item's registration with the panels' watcher
// (org.kde.StatusNotifierWatcher): it follows who owns the watcher's name and registers
// the item with each new owner, whether it was there first, came later or restarted, and
// again (a few times) when a watcher that runs on drops it; a gate may hold a registration back (so that items register in their order, which
// panels show them in).
#pragma once

#include <functional>
#include <string>

#include "host/bus/bus_owners.h"

struct sd_bus;
struct sd_bus_message;

namespace host::tray {

class WatcherClient {
public:
    static constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

    // `service` is the item's bus name, owned on the same connection; `changed` runs when
    // a watcher came or went or answered a registration.
    WatcherClient(sd_bus* bus, std::string service, std::function<void()> changed);
    WatcherClient(const WatcherClient&) = delete;
    WatcherClient& operator=(const WatcherClient&) = delete;

    // Follows the watcher's name without waiting; 0, or a negative error number.
    int Start();

    // Whether the item may register with the watcher `owner` now; a registration it holds
    // back waits for RegisterIfAllowed. Without a gate the item registers at once.
    using RegistrationGate = std::function<bool(const std::string& owner)>;
    void SetRegistrationGate(RegistrationGate gate) { gate_ = std::move(gate); }
    // Sends the registration the gate held back, when it allows it now.
    void RegisterIfAllowed();

    // Whether the bus answered the question of the watcher's owner.
    bool Known() const { return known_; }
    // Whether a watcher owns its name now (the tray needs one to be seen).
    bool WatcherPresent() const { return !owner_.empty(); }
    // Whether the present watcher accepted the item.
    bool Registered() const { return registered_; }
    // Why the present watcher refused the item; empty when it did not.
    const std::string& Refusal() const { return refusal_; }
    // Whether the present watcher answered the registration, either way.
    bool Answered() const { return registered_ || !refusal_.empty(); }
    // The present watcher's unique name; empty while none runs.
    const std::string& Owner() const { return owner_; }
    // Whether the gate holds the registration back.
    bool Held() const { return held_; }
    // Registrations sent so far.
    int Registrations() const { return registrations_; }

private:
    struct Handlers;
    friend struct Handlers;
    void OwnerChanged(const std::string& owner);
    void Register();
    void Changed() {
        if (changed_) changed_();
    }

    sd_bus* bus_;
    std::string service_;
    std::function<void()> changed_;
    RegistrationGate gate_;
    std::string owner_;
    std::string refusal_;
    bool known_ = false;
    bool registered_ = false;
    bool held_ = false;
    int registrations_ = 0;
    int drops_ = 0;  // times this watcher dropped the item and it registered again
    bus::BusSlot owner_match_;
    bus::BusSlot unregistered_match_;
    bus::BusSlot owner_question_;
    bus::BusSlot registration_;  // until the watcher answers it
};

}  // namespace host::tray
