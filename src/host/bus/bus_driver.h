// host/bus: what the bus itself says (org.freedesktop.DBus): a name's owner changing,
// believed only from the bus, never from a peer that sends a signal of the same shape.
#pragma once

#include <string>

struct sd_bus_message;

namespace host::bus {

inline constexpr char kBusDriver[] = "org.freedesktop.DBus";

// The match for the bus's NameOwnerChanged signals about `name`.
std::string NameOwnerChangedMatch(const char* name);

// Whether the bus itself sent `message`.
bool FromBusDriver(sd_bus_message* message);

// A NameOwnerChanged from the bus about `name`: true with its new owner (empty when the
// name has none now); false for anything else (another sender, another name, a bad body).
bool ReadNameOwnerChanged(sd_bus_message* message, const char* name, std::string& new_owner);

}  // namespace host::bus
