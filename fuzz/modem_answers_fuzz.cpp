// fuzz: arbitrary bytes made into a D-Bus message of any shape, or of one of the shapes
// ModemManager sends with anything in its variants, read by each of the client's readers
// (a{sv}, a{sa{sv}}, as, a{oa{sa{sv}}}, and PropertiesChanged's and InterfacesAdded's
// bodies), and what they read fed to the modem table. sd-bus makes every message well
// formed: the bytes choose its types and values, which is what a bus message from outside
// can vary.
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/bus/bus_owners.h"
#include "host/devices/live_linux/bus_properties.h"
#include "host/devices/live_linux/modem_state.h"

using namespace host::live;
using namespace host::bus;

namespace {

constexpr char kModemInterface[] = "org.freedesktop.ModemManager1.Modem";
// How deep a type drawn from the input nests, and how many variants nest in each other:
// both well inside what D-Bus allows.
constexpr int kMaxDrawnDepth = 3;
constexpr int kMaxVariants = 3;
// An array's elements: a few, now and then more than the client keeps of one value; and
// all the arrays of one message together, so that nested ones stay small.
constexpr unsigned kFewElements = 4;
constexpr unsigned kManyElements = kMaxPathsPerValue + 8;
constexpr unsigned kElementsPerMessage = 1024;

// The input, a byte at a time; zeros once it runs out.
class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Number() {
        uint32_t number = 0;
        for (int i = 0; i < 4; ++i) number = number << 8 | Next();
        return number;
    }
    template <std::size_t N>
    const char* Pick(const char* const (&choices)[N]) {
        return choices[Next() % N];
    }
    unsigned Elements() {
        const uint8_t choice = Next();
        const unsigned wanted = choice == 0xff ? kManyElements : choice % (kFewElements + 1);
        const unsigned granted = std::min(wanted, elements_left_);
        elements_left_ -= granted;
        return granted;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    unsigned elements_left_ = kElementsPerMessage;
};

const char* const kNames[] = {"State", "SignalQuality", "Bearers", "Interface", "Ports", kModemInterface,
                              "org.freedesktop.ModemManager1.Bearer", "org.freedesktop.ModemManager1.Modem.Location",
                              "", "x"};
const char* const kPaths[] = {"/org/freedesktop/ModemManager1/Modem/0", "/org/freedesktop/ModemManager1/Modem/10",
                              "/org/freedesktop/ModemManager1/Bearer/0", "/"};
const char* const kBasicTypes[] = {"i", "u", "b", "s", "o", "y", "n", "q", "x", "t", "d", "g"};
// Whole bodies: any shape, then ModemManager's own.
const char* const kBodies[] = {"", "a{sv}", "sa{sv}as", "oa{sa{sv}}", "oas", "a{oa{sa{sv}}}", "as", "a{sa{sv}}"};

// A complete type drawn from the input: mostly what ModemManager's variants hold.
std::string DrawType(Bytes& in, int depth) {
    const uint8_t choice = in.Next() % 12;
    if (choice < 6 || depth <= 0) return in.Pick(kBasicTypes);
    if (choice == 6) return "(ub)";
    if (choice == 7) return "ao";
    if (choice == 8) return "a" + DrawType(in, depth - 1);
    if (choice == 9) return std::string("a{") + in.Pick(kBasicTypes) + DrawType(in, depth - 1) + "}";
    if (choice == 10) return "(" + DrawType(in, depth - 1) + DrawType(in, depth - 1) + ")";
    return "v";
}

// The length of the complete type that `signature` starts with.
std::size_t CompleteTypeLength(std::string_view signature) {
    if (signature.empty()) return 0;
    if (signature[0] == 'a') return 1 + CompleteTypeLength(signature.substr(1));
    if (signature[0] != '(' && signature[0] != '{') return 1;
    int open = 0;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        if (signature[i] == '(' || signature[i] == '{') ++open;
        if ((signature[i] == ')' || signature[i] == '}') && --open == 0) return i + 1;
    }
    return signature.size();
}

int Append(sd_bus_message* m, std::string_view type, Bytes& in, int variants);

// Each complete type of `types`, one after the other; `variants` more may nest inside.
int AppendAll(sd_bus_message* m, std::string_view types, Bytes& in, int variants) {
    while (!types.empty()) {
        const std::size_t length = CompleteTypeLength(types);
        const int r = Append(m, types.substr(0, length), in, variants);
        if (r < 0) return r;
        types.remove_prefix(length);
    }
    return 0;
}

int AppendBasic(sd_bus_message* m, char type, Bytes& in) {
    switch (type) {
        case 's': return sd_bus_message_append_basic(m, 's', in.Pick(kNames));
        case 'o': return sd_bus_message_append_basic(m, 'o', in.Pick(kPaths));
        case 'g': return sd_bus_message_append_basic(m, 'g', in.Pick(kBasicTypes));
        case 'b': {
            const int flag = in.Next() & 1;
            return sd_bus_message_append_basic(m, 'b', &flag);
        }
        case 'd': {
            const double number = static_cast<int32_t>(in.Number());
            return sd_bus_message_append_basic(m, 'd', &number);
        }
        case 'x':
        case 't': {
            const uint64_t number = uint64_t{in.Number()} << 32 | in.Number();
            return sd_bus_message_append_basic(m, type, &number);
        }
        default: {
            // i, u, y, n, q: sd-bus reads as many bytes as the type is wide.
            const uint32_t number = in.Number();
            return sd_bus_message_append_basic(m, type, &number);
        }
    }
}

int Append(sd_bus_message* m, std::string_view type, Bytes& in, int variants) {
    int r = 0;
    if (type == "v") {
        const std::string contents = variants > 0 ? DrawType(in, kMaxDrawnDepth) : in.Pick(kBasicTypes);
        if ((r = sd_bus_message_open_container(m, 'v', contents.c_str())) < 0) return r;
        if ((r = Append(m, contents, in, variants - 1)) < 0) return r;
        return sd_bus_message_close_container(m);
    }
    if (type[0] == 'a') {
        const std::string element(type.substr(1));
        if ((r = sd_bus_message_open_container(m, 'a', element.c_str())) < 0) return r;
        for (unsigned count = in.Elements(); count > 0 && r >= 0; --count)
            r = Append(m, element, in, variants);
        if (r < 0) return r;
        return sd_bus_message_close_container(m);
    }
    if (type[0] == '(' || type[0] == '{') {
        const std::string inside(type.substr(1, type.size() - 2));
        if ((r = sd_bus_message_open_container(m, type[0] == '(' ? 'r' : 'e', inside.c_str())) < 0) return r;
        if ((r = AppendAll(m, inside, in, variants)) < 0) return r;
        return sd_bus_message_close_container(m);
    }
    return AppendBasic(m, type[0], in);
}

sd_bus* MessageMaker() {
    // A connection that is never used: sd-bus makes messages only on a started one.
    static BusConnection bus = [] {
        int ends[2];
        sd_bus* made = nullptr;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0 || sd_bus_new(&made) < 0)
            __builtin_trap();
        if (sd_bus_set_fd(made, ends[0], ends[0]) < 0 || sd_bus_start(made) < 0) __builtin_trap();
        return BusConnection(made);
    }();
    return bus.get();
}

void Check(const BusProperties& properties) {
    for (const auto& [name, value] : properties)
        if (value.paths.size() > kMaxPathsPerValue) __builtin_trap();
}

// Each reader from the start of the message, and the table fed with what read whole.
void ReadEveryWay(sd_bus_message* m) {
    ModemTable table;
    const std::string modem = kPaths[0];
    const std::string bearer = kPaths[2];

    BusProperties properties;
    if (sd_bus_message_rewind(m, true) >= 0 && ReadProperties(m, properties) >= 0) {
        Check(properties);
        table.SetModem(modem, properties);
        table.SetBearer(bearer, properties);
    }
    std::optional<BusProperties> interface;
    if (sd_bus_message_rewind(m, true) >= 0 && ReadInterfaceProperties(m, kModemInterface, interface) >= 0 &&
        interface)
        Check(*interface);
    std::vector<std::string> names;
    if (sd_bus_message_rewind(m, true) >= 0) (void)ReadNames(m, names);
    std::vector<std::pair<std::string, BusProperties>> objects;
    if (sd_bus_message_rewind(m, true) >= 0 && ReadManagedObjects(m, kModemInterface, objects) >= 0)
        for (const auto& [path, listed] : objects) {
            Check(listed);
            table.SetModem(path, listed);
        }

    // PropertiesChanged: s a{sv} as.
    const char* changed_interface = nullptr;
    BusProperties changed;
    std::vector<std::string> invalidated;
    if (sd_bus_message_rewind(m, true) >= 0 && sd_bus_message_read_basic(m, 's', &changed_interface) > 0 &&
        ReadProperties(m, changed) >= 0 && ReadNames(m, invalidated) >= 0) {
        Check(changed);
        table.UpdateModem(modem, changed, invalidated);
        table.UpdateBearer(bearer, changed, invalidated);
    }
    // InterfacesAdded: o a{sa{sv}}.
    const char* added = nullptr;
    std::optional<BusProperties> added_modem;
    if (sd_bus_message_rewind(m, true) >= 0 && sd_bus_message_read_basic(m, 'o', &added) > 0 &&
        ReadInterfaceProperties(m, kModemInterface, added_modem) >= 0 && added_modem) {
        Check(*added_modem);
        table.SetModem(added, *added_modem);
    }

    const std::optional<uint32_t> percent = table.SignalPercent();
    if (percent && *percent > 100) __builtin_trap();
    if (const auto bars = table.SignalStrengthBars(); bars && *bars > 6) __builtin_trap();
    (void)table.ConnectedModems();
    (void)table.CarrierOf("wwan0");
    (void)table.UnknownBearers();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_signal(MessageMaker(), &made, kPaths[0], "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged") < 0)
        __builtin_trap();
    const BusMessage m(made);
    std::string body = in.Pick(kBodies);
    if (body.empty())
        for (int count = in.Next() % 4; count >= 0; --count) body += DrawType(in, kMaxDrawnDepth);
    if (AppendAll(m.get(), body, in, kMaxVariants) < 0) __builtin_trap();
    if (sd_bus_message_seal(m.get(), 1, 0) < 0) __builtin_trap();
    ReadEveryWay(m.get());
    return 0;
}
