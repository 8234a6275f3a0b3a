// host/bus: what the bus itself says (org.freedesktop.DBus): a name's owner changing,
// believed only from the bus, never from a peer that sends a signal of the same shape.
#pragma once

#include <optional>
#include <string>

struct sd_bus_message;

namespace host::bus {

inline constexpr char kBusDriver[] = "org.freedesktop.DBus";

// The match for the bus's NameOwnerChanged signals about `name`.
std::string NameOwnerChangedMatch(const char* name);

// Whether the bus itself sent `message`.
bool FromBusDriver(sd_bus_message* message);

// A name's owner as the bus says it changed; an owner is empty when the name had or has none.
struct NameOwnerChange {
    std::string old_owner;
    std::string new_owner;
};

// A NameOwnerChanged from the bus about `name`; nothing for anything else (another
// sender, another name, a bad body).
std::optional<NameOwnerChange> ReadNameOwnerChanged(sd_bus_message* message, const char* name);

}  // namespace host::bus
