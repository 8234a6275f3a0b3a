// host/devices/live_linux: the shapes ModemManager's answers and signals come in, read off
// an sd-bus message into plain values with sd-bus's typed reads: a dictionary of properties
// (a{sv}), one interface's of an object's interfaces (a{sa{sv}}), a list of names (as), and
// the objects an object manager lists (a{oa{sa{sv}}}). Each reads from where the message
// stands. A negative result (an error number) says the message was not of that form: what
// was read of it is then to be dropped whole, never used in part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/devices/live_linux/modem_state.h"

struct sd_bus_message;

namespace host::live {

// Paths kept of one "ao" value (a modem has a bearer or two); the rest are skipped.
constexpr std::size_t kMaxPathsPerValue = 64;

// An a{sv}: each value's signature, and its content when of a type BusValue holds; values
// of other types are skipped whole. A name given twice keeps its last value.
int ReadProperties(sd_bus_message* m, BusProperties& out);
// An a{sa{sv}}: the properties of `interface`, when it is one of the interfaces.
int ReadInterfaceProperties(sd_bus_message* m, std::string_view interface, std::optional<BusProperties>& out);
// An "as".
int ReadNames(sd_bus_message* m, std::vector<std::string>& out);
// An a{oa{sa{sv}}}: each object that has `interface`, with that interface's properties.
int ReadManagedObjects(sd_bus_message* m, std::string_view interface,
                       std::vector<std::pair<std::string, BusProperties>>& out);

}  // namespace host::live
