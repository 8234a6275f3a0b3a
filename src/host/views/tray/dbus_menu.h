// host/views/tray: DbusMenu, an item's popup menu exported on the session bus
// (com.canonical.dbusmenu): a flat list of entries under the root, each with an id, a
// label and whether it can be chosen; a panel's "clicked" on an entry calls back with its id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/bus/bus_owners.h"

struct sd_bus;

namespace host::tray {

struct MenuEntry {
    int32_t id = 0;  // above 0: 0 is the root
    std::string label;
    bool enabled = true;
    bool operator==(const MenuEntry&) const = default;
};

class DbusMenu {
public:
    static constexpr char kInterface[] = "com.canonical.dbusmenu";

    // `clicked` runs with the id of the enabled entry a panel chose; it must not destroy
    // the menu (the bus is still dispatching the event).
    DbusMenu(sd_bus* bus, std::string path, std::function<void(int32_t id)> clicked);
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // 0, or a negative error number.
    int Export();
    const std::string& Path() const { return path_; }

    // The entries, in order. False, changing nothing, when an id is not above 0 or is
    // given twice. A change raises the layout's revision and tells the panels.
    bool SetEntries(std::vector<MenuEntry> entries);
    uint32_t Revision() const { return revision_; }

private:
    struct Vtable;
    friend struct Vtable;
    const MenuEntry* Find(int32_t id) const;

    sd_bus* bus_;
    std::string path_;
    std::function<void(int32_t)> clicked_;
    std::vector<MenuEntry> entries_;
    uint32_t revision_ = 1;
    bus::BusSlot object_;
};

}  // namespace host::tray
