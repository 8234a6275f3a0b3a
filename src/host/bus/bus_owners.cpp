// host/bus: how the owners of sd-bus's objects drop their references.
#include "host/bus/bus_owners.h"

#include <systemd/sd-bus.h>

namespace host::bus {

void BusRelease::operator()(sd_bus* bus) const noexcept { sd_bus_close_unref(bus); }
void BusRelease::operator()(sd_bus_message* message) const noexcept { sd_bus_message_unref(message); }
void BusRelease::operator()(sd_bus_slot* slot) const noexcept { sd_bus_slot_unref(slot); }

}  // namespace host::bus
