// host/views/tray: DbusMenu: the layout and properties written with sd-bus's typed
// appends, the panels' requests read against their signatures, an unknown id answered
// with an error (or listed among the errors of a group), never acted on.
#include "host/views/tray/dbus_menu.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

namespace host::tray {

namespace {

// The D-Bus error name sent back whenever a request names an id that is neither the root nor a
// current entry.
constexpr char kUnknownId[] = "com.canonical.dbusmenu.Error.UnknownId";
// The root has no MenuEntry of its own: Find returns null for it, Known accepts it, and SetEntries
// refuses any entry id at or below it.
constexpr int32_t kRootId = 0;

// The property names a request asked for; empty asks for all.
using Wanted = std::vector<std::string>;

// An empty list matches every name. For example, wanted {"label"} lets "label" through but drops
// "enabled" and "visible".
bool IsWanted(const Wanted& wanted, std::string_view name) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
}

// sd_bus_message_read_strv hands over a null-terminated array that the caller owns. Each string is
// copied into `out` and then freed, and the array itself is freed last. The read's result is
// returned unchanged.
int ReadWanted(sd_bus_message* m, Wanted& out) {
    char** names = nullptr;
    const int r = sd_bus_message_read_strv(m, &names);
    if (r < 0) return r;
    for (char** name = names; name && *name; ++name) {
        out.emplace_back(*name);
        free(*name);
    }
    free(names);
    return r;
}

// sd_bus_message_read_array gives a pointer into the message and a size in bytes, so the ids are
// copied out to outlive the message. For example, 12 bytes give 3 ids, and an empty array leaves
// `out` empty.
int ReadIds(sd_bus_message* m, std::vector<int32_t>& out) {
    const void* data = nullptr;
    size_t size = 0;
    const int r = sd_bus_message_read_array(m, 'i', &data, &size);
    if (r < 0) return r;
    const std::size_t count = size / sizeof(int32_t);
    out.resize(count);
    if (count) std::memcpy(out.data(), data, count * sizeof(int32_t));
    return r;
}

// a{sv} of one entry, or of the root.
int AppendProperties(sd_bus_message* reply, const MenuEntry* entry, const Wanted& wanted) {
    // `r` keeps the first failure. After it, `put` appends nothing more and the container stays
    // open, so the caller sees the error. An entry gets label, enabled and visible, with visible
    // always 1. The root gets only children-display, "submenu". A bool goes through the varargs as
    // an int for "b".
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    auto put = [&](const char* name, const char* type, auto value) {
        if (r < 0 || !IsWanted(wanted, name)) return;
        r = sd_bus_message_append(reply, "{sv}", name, type, value);
    };
    if (entry) {
        put("label", "s", entry->label.c_str());
        put("enabled", "b", static_cast<int>(entry->enabled));
        put("visible", "b", 1);
    } else {
        put("children-display", "s", "submenu");
    }
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
}

// (ia{sv}av): a node and, `depth` levels down (-1: all), its children.
int AppendNode(sd_bus_message* reply, const MenuEntry* entry, const std::vector<MenuEntry>& children, int depth,
               const Wanted& wanted) {
    // The menu is flat, so children are written only under the root. Each child is wrapped in a
    // variant and written at depth 0 with no children of its own. A negative or positive depth
    // gives the same single level. GetLayout(0, 0) gives the root with an empty child array. An
    // entry's id gives that entry alone.
    int r = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
    if (r >= 0) r = sd_bus_message_append(reply, "i", entry ? entry->id : kRootId);
    if (r >= 0) r = AppendProperties(reply, entry, wanted);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "v");
    if (!entry && depth != 0) {
        for (const MenuEntry& child : children) {
            if (r >= 0) r = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            if (r >= 0) r = AppendNode(reply, &child, {}, 0, wanted);
            if (r >= 0) r = sd_bus_message_close_container(reply);
        }
    }
    // Closes the child array and then the node's struct, in reverse order of opening.
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

}  // namespace

// Every callback's userdata is the DbusMenu that Export registered with the vtable.
struct DbusMenu::Vtable {
    static DbusMenu* Menu(void* userdata) { return static_cast<DbusMenu*>(userdata); }

    static bool Known(const DbusMenu* menu, int32_t id) { return id == kRootId || menu->Find(id); }

    // An unknown parent is answered with kUnknownId and no reply is built. Otherwise the reply
    // starts with the current revision, so a panel can match it against LayoutUpdated. It is sent
    // on the message's own bus, and returning 1 tells sd-bus the call is already answered.
    static int GetLayout(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        const DbusMenu* menu = Menu(userdata);
        int32_t parent = 0;
        int32_t depth = 0;
        Wanted wanted;
        int r = sd_bus_message_read(m, "ii", &parent, &depth);
        if (r >= 0) r = ReadWanted(m, wanted);
        if (r < 0) return r;
        if (!Known(menu, parent)) return sd_bus_error_setf(error, kUnknownId, "no menu entry %d", parent);
        sd_bus_message* made = nullptr;
        r = sd_bus_message_new_method_return(m, &made);
        if (r < 0) return r;
        const bus::BusMessage reply(made);
        r = sd_bus_message_append(made, "u", menu->revision_);
        if (r >= 0) r = AppendNode(made, menu->Find(parent), menu->entries_, depth, wanted);
        if (r >= 0) r = sd_bus_send(nullptr, made, nullptr);
        return r < 0 ? r : 1;
    }

    // Unknown ids are dropped without an error. Id 0 is known and gets the root's properties. For
    // example, ids {0, 5, 99} with only entry 5 present return the root and 5. Once `r` is
    // negative, the loop skips the remaining ids.
    static int GetGroupProperties(sd_bus_message* m, void* userdata, sd_bus_error*) {
        const DbusMenu* menu = Menu(userdata);
        std::vector<int32_t> ids;
        Wanted wanted;
        int r = ReadIds(m, ids);
        if (r >= 0) r = ReadWanted(m, wanted);
        if (r < 0) return r;
        // No ids asks for every entry; unknown ids are left out.
        if (ids.empty())
            for (const MenuEntry& entry : menu->entries_) ids.push_back(entry.id);
        sd_bus_message* made = nullptr;
        r = sd_bus_message_new_method_return(m, &made);
        if (r < 0) return r;
        const bus::BusMessage reply(made);
        r = sd_bus_message_open_container(made, 'a', "(ia{sv})");
        for (int32_t id : ids) {
            if (!Known(menu, id) || r < 0) continue;
            r = sd_bus_message_open_container(made, 'r', "ia{sv}");
            if (r >= 0) r = sd_bus_message_append(made, "i", id);
            if (r >= 0) r = AppendProperties(made, menu->Find(id), wanted);
            if (r >= 0) r = sd_bus_message_close_container(made);
        }
        if (r >= 0) r = sd_bus_message_close_container(made);
        if (r >= 0) r = sd_bus_send(nullptr, made, nullptr);
        return r < 0 ? r : 1;
    }

    // Each entry answers label, enabled and visible, and the root answers only children-display.
    // Any other pairing, such as GetProperty(0, "label"), is an InvalidArgs error.
    static int GetProperty(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        const DbusMenu* menu = Menu(userdata);
        int32_t id = 0;
        const char* name = nullptr;
        int r = sd_bus_message_read(m, "is", &id, &name);
        if (r < 0) return r;
        if (!Known(menu, id)) return sd_bus_error_setf(error, kUnknownId, "no menu entry %d", id);
        const MenuEntry* entry = menu->Find(id);
        const std::string_view property = name;
        if (entry && property == "label") return sd_bus_reply_method_return(m, "v", "s", entry->label.c_str());
        if (entry && property == "enabled") return sd_bus_reply_method_return(m, "v", "b", int{entry->enabled});
        if (entry && property == "visible") return sd_bus_reply_method_return(m, "v", "b", 1);
        if (!entry && property == "children-display") return sd_bus_reply_method_return(m, "v", "s", "submenu");
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "menu entry %d has no property %s", id, name);
    }

    // One event off the message, the variant's content skipped: true when it chose an entry.
    static int ReadEvent(sd_bus_message* m, int32_t& id, bool& clicked) {
        const char* event = nullptr;
        uint32_t timestamp = 0;
        int r = sd_bus_message_read(m, "is", &id, &event);
        if (r >= 0) r = sd_bus_message_skip(m, "v");
        if (r >= 0) r = sd_bus_message_read(m, "u", &timestamp);
        clicked = r >= 0 && std::strcmp(event, "clicked") == 0;
        return r;
    }

    // Nothing runs for the root (Find gives null), for a disabled entry, or when no callback was
    // given.
    static void Choose(const DbusMenu* menu, int32_t id) {
        const MenuEntry* entry = menu->Find(id);
        if (entry && entry->enabled && menu->clicked_) menu->clicked_(id);
    }

    // The empty reply goes out before the callback runs, and its result is not checked. An unknown
    // id gets an error and never reaches Choose.
    static int Event(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        DbusMenu* menu = Menu(userdata);
        int32_t id = 0;
        bool clicked = false;
        const int r = ReadEvent(m, id, clicked);
        if (r < 0) return r;
        if (!Known(menu, id)) return sd_bus_error_setf(error, kUnknownId, "no menu entry %d", id);
        sd_bus_reply_method_return(m, "");
        if (clicked) Choose(menu, id);
        return 1;
    }

    // Ids are sorted while reading: unknown ids into the reply, clicked known ids into `chosen`.
    // The callbacks run only after the whole group has parsed and the reply has been sent. For
    // example, [(5,"clicked"), (99,"clicked")] with entry 5 present replies [99] and then calls
    // back with 5.
    static int EventGroup(sd_bus_message* m, void* userdata, sd_bus_error*) {
        DbusMenu* menu = Menu(userdata);
        std::vector<int32_t> chosen;
        std::vector<int32_t> unknown;
        int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
        while (r >= 0) {
            r = sd_bus_message_enter_container(m, 'r', "isvu");
            // An answer of 0 means the array has no more elements, which ends the loop without an
            // error.
            if (r <= 0) break;
            int32_t id = 0;
            bool clicked = false;
            r = ReadEvent(m, id, clicked);
            if (r >= 0) r = sd_bus_message_exit_container(m);
            if (r < 0) break;
            if (!Known(menu, id)) unknown.push_back(id);
            else if (clicked) chosen.push_back(id);
        }
        if (r >= 0) r = sd_bus_message_exit_container(m);
        if (r < 0) return r;  // a malformed group chooses nothing
        sd_bus_message* made = nullptr;
        r = sd_bus_message_new_method_return(m, &made);
        if (r < 0) return r;
        const bus::BusMessage reply(made);
        r = sd_bus_message_append_array(made, 'i', unknown.data(), unknown.size() * sizeof(int32_t));
        if (r >= 0) r = sd_bus_send(nullptr, made, nullptr);
        if (r < 0) return r;
        for (int32_t id : chosen) Choose(menu, id);
        return 1;
    }

    // The menu is always current: no entry needs an update before it shows.
    static int AboutToShow(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        int32_t id = 0;
        const int r = sd_bus_message_read(m, "i", &id);
        if (r < 0) return r;
        if (!Known(Menu(userdata), id)) return sd_bus_error_setf(error, kUnknownId, "no menu entry %d", id);
        return sd_bus_reply_method_return(m, "b", 0);
    }

    // The first array, the ids needing an update, is always empty. The second lists the ids that
    // are not known.
    static int AboutToShowGroup(sd_bus_message* m, void* userdata, sd_bus_error*) {
        std::vector<int32_t> ids;
        int r = ReadIds(m, ids);
        if (r < 0) return r;
        std::vector<int32_t> unknown;
        for (int32_t id : ids)
            if (!Known(Menu(userdata), id)) unknown.push_back(id);
        sd_bus_message* made = nullptr;
        r = sd_bus_message_new_method_return(m, &made);
        if (r < 0) return r;
        const bus::BusMessage reply(made);
        r = sd_bus_message_append_array(made, 'i', nullptr, 0);
        if (r >= 0) r = sd_bus_message_append_array(made, 'i', unknown.data(), unknown.size() * sizeof(int32_t));
        if (r >= 0) r = sd_bus_send(nullptr, made, nullptr);
        return r < 0 ? r : 1;
    }

    // The properties below are fixed values, marked const in kTable.
    static int Version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "u", 3u);
    }
    static int TextDirection(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                             sd_bus_error*) {
        return sd_bus_message_append(reply, "s", "ltr");
    }
    static int Status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "s", "normal");
    }
    static int IconThemePath(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                             sd_bus_error*) {
        // A count of 0 appends an empty string array.
        return sd_bus_message_append(reply, "as", 0);
    }

    static const sd_bus_vtable kTable[];
};

// sd-bus checks each call against these signatures before a handler reads it. Of the three
// declared signals, this file emits only LayoutUpdated, from SetEntries.
const sd_bus_vtable DbusMenu::Vtable::kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", Version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", TextDirection, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", Status, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", IconThemePath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", GetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", GetGroupProperties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", GetProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", Event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", EventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", AboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", AboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// Nothing is put on the bus here; panels can reach the menu only after Export.
DbusMenu::DbusMenu(sd_bus* bus, std::string path, std::function<void(int32_t id)> clicked)
    : bus_(bus), path_(std::move(path)), clicked_(std::move(clicked)) {}

// Calling it again once exported returns 0 and adds no second object. The slot is kept in
// `object_`, which SetEntries checks before signalling.
int DbusMenu::Export() {
    if (object_) return 0;
    sd_bus_slot* slot = nullptr;
    const int r = sd_bus_add_object_vtable(bus_, &slot, path_.c_str(), kInterface, Vtable::kTable, this);
    if (r < 0) return r;
    object_.reset(slot);
    return 0;
}

// A linear search by id. The pointer it returns stays valid only until SetEntries replaces
// `entries_`.
const MenuEntry* DbusMenu::Find(int32_t id) const {
    if (id == kRootId) return nullptr;
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const MenuEntry& e) { return e.id == id; });
    return found == entries_.end() ? nullptr : &*found;
}

// Every id is checked before anything changes. The set catches duplicates: [{1}, {1}] and [{0}]
// both return false. An identical list returns true without raising the revision or signalling.
bool DbusMenu::SetEntries(std::vector<MenuEntry> entries) {
    std::set<int32_t> ids;
    for (const MenuEntry& entry : entries)
        if (entry.id <= kRootId || !ids.insert(entry.id).second) return false;
    if (entries == entries_) return true;
    entries_ = std::move(entries);
    // The revision starts at 1, so the first accepted change makes it 2.
    ++revision_;
    // Signals the new revision with parent 0, saying the whole layout below the root changed.
    // Nothing is sent before Export, and the emit's result is not checked.
    if (object_) sd_bus_emit_signal(bus_, path_.c_str(), kInterface, "LayoutUpdated", "ui", revision_, kRootId);
    return true;
}

}  // namespace host::tray
