// host/views/tray: WatcherArrival: the bus's NameOwnerChanged for the watcher's name,
// believed only from the bus, and the first new owner said once.
#include "host/views/tray/watcher_arrival.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <optional>

#include "host/bus/bus_driver.h"
#include "host/views/tray/watcher_client.h"

namespace host::tray {

namespace {

constexpr uint64_t kMatchQuestionUsec = 3 * 1000000ull;

}  // namespace

struct WatcherArrival::Handlers {
    static int NameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* arrival = static_cast<WatcherArrival*>(userdata);
        const std::optional<bus::NameOwnerChange> change = bus::ReadNameOwnerChanged(m, WatcherClient::kWatcherService);
        if (!change || change->new_owner.empty()) return 0;
        if (arrival->came_) return 0;
        arrival->came_ = true;
        if (arrival->arrived_) arrival->arrived_();
        return 0;
    }
};

std::unique_ptr<WatcherArrival> WatcherArrival::Follow(std::string& why) {
    std::unique_ptr<WatcherArrival> arrival(new WatcherArrival());
    if (const int r = arrival->bus_.Open("vantlow-watcher-arrival"); r < 0) {
        why = std::string("the session bus cannot be opened: ") + std::strerror(-r);
        return nullptr;
    }
    sd_bus* bus = arrival->bus_.Get();
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_set_method_call_timeout(bus, kMatchQuestionUsec);
    // Asked and answered now: the match is in place before the view is chosen.
    if (r >= 0)
        r = sd_bus_add_match(bus, &slot, bus::NameOwnerChangedMatch(WatcherClient::kWatcherService).c_str(),
                             Handlers::NameOwnerChanged, arrival.get());
    if (r < 0) {
        why = std::string("the session bus does not follow the watcher's name: ") + std::strerror(-r);
        return nullptr;
    }
    arrival->match_.reset(slot);
    return arrival;
}

}  // namespace host::tray
