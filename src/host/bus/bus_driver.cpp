// host/bus: the bus's own NameOwnerChanged, matched and read from the bus only.
#include "host/bus/bus_driver.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace host::bus {

// The match names the bus itself as the sender and filters on arg0, so the bus delivers only this
// name's changes; ReadNameOwnerChanged still checks both on each message.
std::string NameOwnerChangedMatch(const char* name) {
    return std::string("type='signal',sender='") + kBusDriver +
           "',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
           name + "'";
}

// A message with no sender is treated as not from the bus.
bool FromBusDriver(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    return sender && std::strcmp(sender, kBusDriver) == 0;
}

std::optional<NameOwnerChange> ReadNameOwnerChanged(sd_bus_message* message, const char* name) {
    if (!FromBusDriver(message)) return std::nullopt;
    const char* changed = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    // A result of 0 (body ended early) and a negative one (error) both give nothing; the strings
    // are copied into the returned strings.
    if (sd_bus_message_read(message, "sss", &changed, &before, &after) <= 0) return std::nullopt;
    // Only the exact name matches; a change about any other name gives nothing.
    if (std::strcmp(changed, name) != 0) return std::nullopt;
    return NameOwnerChange{before, after};
}

}  // namespace host::bus
