// host/views/tray: WatcherClient: the watcher's owner asked once and followed by the bus's
// NameOwnerChanged (from the bus itself only), and the registration sent to that owner's
// unique name, its answer taken only from that owner.
#include "host/views/tray/watcher_client.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <optional>

#include "host/bus/bus_driver.h"

namespace host::tray {

using bus::kBusDriver;

namespace {

constexpr char kUnregisteredMatch[] =
    "type='signal',path='/StatusNotifierWatcher',interface='org.kde.StatusNotifierWatcher',"
    "member='StatusNotifierItemUnregistered'";
// Registrations sent again to one watcher that dropped the item.
constexpr int kDropsRegisteredAgain = 3;

}  // namespace

struct WatcherClient::Handlers {
    static int Owner(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* client = static_cast<WatcherClient*>(userdata);
        client->owner_question_.reset();
        // No owner is an answer too (NameHasNoOwner): no watcher runs.
        const char* owner = nullptr;
        if (!bus::FromBusDriver(m) || sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read_basic(m, 's', &owner) <= 0)
            owner = "";
        client->known_ = true;
        client->OwnerChanged(owner);
        return 0;
    }

    static int NameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* client = static_cast<WatcherClient*>(userdata);
        const std::optional<bus::NameOwnerChange> change = bus::ReadNameOwnerChanged(m, kWatcherService);
        if (!change) return 0;
        // A change before the first answer is newer than what that answer will say.
        client->owner_question_.reset();
        client->known_ = true;
        client->OwnerChanged(change->new_owner);
        return 0;
    }

    // The watcher says it dropped an item: ours, while it still runs, registers again (a
    // panel that failed to set the item up gets a fresh start), a few times at most.
    static int ItemUnregistered(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* client = static_cast<WatcherClient*>(userdata);
        const char* sender = sd_bus_message_get_sender(m);
        const char* item = nullptr;
        if (!sender || client->owner_ != sender || sd_bus_message_read_basic(m, 's', &item) <= 0) return 0;
        if (client->service_ != item || !client->registered_ || client->registration_) return 0;
        if (client->drops_ >= kDropsRegisteredAgain) return 0;
        ++client->drops_;
        client->registered_ = false;
        client->Register();
        client->Changed();
        return 0;
    }

    static int Registered(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* client = static_cast<WatcherClient*>(userdata);
        client->registration_.reset();
        const char* sender = sd_bus_message_get_sender(m);
        const bool from_watcher = sender && sender == client->owner_;
        if (!from_watcher && !sd_bus_message_is_method_error(m, nullptr)) return 0;  // not the watcher's answer
        const sd_bus_error* error = sd_bus_message_get_error(m);
        client->registered_ = !error;
        client->refusal_ = error ? std::string(error->name ? error->name : "an error") +
                                       (error->message ? std::string(": ") + error->message : std::string())
                                 : std::string();
        client->Changed();
        return 0;
    }
};

WatcherClient::WatcherClient(sd_bus* bus, std::string service, std::function<void()> changed)
    : bus_(bus), service_(std::move(service)), changed_(std::move(changed)) {}

int WatcherClient::Start() {
    if (owner_match_) return 0;
    sd_bus_slot* slot = nullptr;
    // The match goes out before the question, so that no change in between is missed.
    int r = sd_bus_add_match_async(bus_, &slot, bus::NameOwnerChangedMatch(kWatcherService).c_str(),
                                   Handlers::NameOwnerChanged, nullptr, this);
    if (r < 0) return r;
    owner_match_.reset(slot);
    slot = nullptr;
    r = sd_bus_add_match_async(bus_, &slot, kUnregisteredMatch, Handlers::ItemUnregistered, nullptr, this);
    if (r < 0) {
        owner_match_.reset();
        return r;
    }
    unregistered_match_.reset(slot);
    slot = nullptr;
    r = sd_bus_call_method_async(bus_, &slot, kBusDriver, "/org/freedesktop/DBus", kBusDriver, "GetNameOwner",
                                 Handlers::Owner, this, "s", kWatcherService);
    if (r < 0) {
        owner_match_.reset();
        unregistered_match_.reset();
        return r;
    }
    owner_question_.reset(slot);
    return 0;
}

void WatcherClient::OwnerChanged(const std::string& owner) {
    if (owner == owner_) {
        Changed();
        return;
    }
    owner_ = owner;
    registration_.reset();  // its answer would be the old owner's
    registered_ = false;
    refusal_.clear();
    drops_ = 0;
    held_ = !owner_.empty();
    RegisterIfAllowed();
    Changed();
}

void WatcherClient::RegisterIfAllowed() {
    if (!held_ || owner_.empty() || (gate_ && !gate_(owner_))) return;
    held_ = false;
    Register();
}

void WatcherClient::Register() {
    sd_bus_slot* slot = nullptr;
    // Sent to the owner's unique name: the answer is known to be this watcher's.
    if (sd_bus_call_method_async(bus_, &slot, owner_.c_str(), kWatcherPath, kWatcherService,
                                 "RegisterStatusNotifierItem", Handlers::Registered, this, "s", service_.c_str()) < 0) {
        refusal_ = "the registration could not be sent";
        return;
    }
    registration_.reset(slot);
    ++registrations_;
}

}  // namespace host::tray
