// host/bus: owners of sd-bus's reference-counted objects (a connection, a
// message, a slot): each moves but is never copied, and drops its reference exactly once,
// when it is reset, assigned or destroyed. sd-bus's header stays out of this one.
#pragma once

#include <memory>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace host::bus {

struct BusRelease {
    // A connection is closed without flushing what it has queued: nothing here ever
    // waits for the bus.
    void operator()(sd_bus* bus) const noexcept;
    void operator()(sd_bus_message* message) const noexcept;
    // A pending call's slot cancels the call; a match's slot removes the match.
    void operator()(sd_bus_slot* slot) const noexcept;
};

using BusConnection = std::unique_ptr<sd_bus, BusRelease>;
using BusMessage = std::unique_ptr<sd_bus_message, BusRelease>;
using BusSlot = std::unique_ptr<sd_bus_slot, BusRelease>;

}  // namespace host::bus
