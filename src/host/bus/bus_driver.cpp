// host/bus: the bus's own NameOwnerChanged, matched and read from the bus only.
#include "host/bus/bus_driver.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace host::bus {

std::string NameOwnerChangedMatch(const char* name) {
    return std::string("type='signal',sender='") + kBusDriver +
           "',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
           name + "'";
}

bool FromBusDriver(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    return sender && std::strcmp(sender, kBusDriver) == 0;
}

bool ReadNameOwnerChanged(sd_bus_message* message, const char* name, std::string& new_owner) {
    if (!FromBusDriver(message)) return false;
    const char* changed = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(message, "sss", &changed, &before, &after) <= 0) return false;
    if (std::strcmp(changed, name) != 0) return false;
    new_owner = after;
    return true;
}

}  // namespace host::bus
