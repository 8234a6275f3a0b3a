// host/devices/live_linux: ModemManager's answers and signals read off sd-bus messages:
// each container entered, read and left with sd-bus's typed reads, which check every step
// against the message's own signature.
#include "host/devices/live_linux/bus_properties.h"

#include <systemd/sd-bus.h>

#include <cerrno>

namespace host::live {

namespace {

// A negative sd-bus result, or a missing piece (0), as an error number.
int Failure(int r) { return r < 0 ? r : -EBADMSG; }

// One variant: its signature, and the content of the types the table reads.
int ReadValue(sd_bus_message* m, BusValue& value) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    // sd-bus answers 0 when the enclosing container has ended, and Failure turns that 0 into
    // -EBADMSG, so a dictionary entry that has a name but no value is an error rather than an
    // empty value.
    if (r <= 0 || type != SD_BUS_TYPE_VARIANT || !contents) return Failure(r);
    // The signature is stored before the variant is entered, so a value of a type not read below
    // (an "ay", say) still records its signature and leaves its content empty.
    value.signature = contents;
    r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents);
    if (r <= 0) return Failure(r);
    const std::string_view signature = contents;
    if (signature == "i") {
        int32_t number = 0;
        r = sd_bus_message_read_basic(m, 'i', &number);
        value.number = number;
    } else if (signature == "u") {
        uint32_t number = 0;
        r = sd_bus_message_read_basic(m, 'u', &number);
        value.number = number;
    } else if (signature == "b") {
        int flag = 0;
        // sd-bus reads a boolean into an int; any nonzero value counts as true.
        r = sd_bus_message_read_basic(m, 'b', &flag);
        value.flag = flag != 0;
    } else if (signature == "s" || signature == "o") {
        const char* text = nullptr;
        // Both 's' and 'o' read as a C string that points into the message; assigning it to
        // value.text copies it.
        r = sd_bus_message_read_basic(m, signature[0], &text);
        if (r > 0 && text) value.text = text;
    } else if (signature == "(ub)") {
        uint32_t number = 0;
        int flag = 0;
        // sd_bus_message_read enters and leaves the struct itself, so no container calls are
        // needed around it.
        r = sd_bus_message_read(m, "(ub)", &number, &flag);
        value.number = number;
        value.flag = flag != 0;
    } else if (signature == "ao") {
        r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "o");
        if (r <= 0) return Failure(r);
        const char* path = nullptr;
        // The read answers 0 at the end of the array. Paths past kMaxPathsPerValue are still read,
        // so the cursor reaches the array's end, but they are not kept.
        while ((r = sd_bus_message_read_basic(m, 'o', &path)) > 0)
            if (value.paths.size() < kMaxPathsPerValue) value.paths.emplace_back(path);
        if (r < 0) return r;
        r = sd_bus_message_exit_container(m);
    } else {
        // Skipping the content whole leaves the cursor just before the variant's end, so the exit
        // below still matches.
        r = sd_bus_message_skip(m, contents);
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

}  // namespace

int ReadProperties(sd_bus_message* m, BusProperties& out) {
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r <= 0) return Failure(r);
    // Entering answers 0 after the last entry, which ends the loop with r at 0, and the array is
    // then left normally.
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        if (r <= 0) return Failure(r);
        BusValue value;
        if ((r = ReadValue(m, value)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        // Entries are added to whatever `out` already holds; it is not cleared first.
        out[name] = std::move(value);
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadInterfaceProperties(sd_bus_message* m, std::string_view interface, std::optional<BusProperties>& out) {
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
    if (r <= 0) return Failure(r);
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        if (r <= 0) return Failure(r);
        // The C string is compared with the interface by content, through string_view.
        if (name == interface) {
            // emplace replaces any earlier value with empty properties, so an interface listed
            // twice keeps only its last dictionary.
            out.emplace();
            r = ReadProperties(m, *out);
        } else {
            // Other interfaces' dictionaries are skipped whole, so the cursor stays at the entry's
            // end.
            r = sd_bus_message_skip(m, "a{sv}");
        }
        if (r < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadNames(sd_bus_message* m, std::vector<std::string>& out) {
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "s");
    if (r <= 0) return Failure(r);
    const char* name = nullptr;
    while ((r = sd_bus_message_read_basic(m, 's', &name)) > 0) out.emplace_back(name);
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadManagedObjects(sd_bus_message* m, std::string_view interface,
                       std::vector<std::pair<std::string, BusProperties>>& out) {
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
    if (r <= 0) return Failure(r);
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        r = sd_bus_message_read_basic(m, 'o', &path);
        if (r <= 0) return Failure(r);
        std::optional<BusProperties> properties;
        if ((r = ReadInterfaceProperties(m, interface, properties)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        // Objects without the interface add nothing; the path is copied before the message moves
        // on.
        if (properties) out.emplace_back(path, std::move(*properties));
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

}  // namespace host::live
