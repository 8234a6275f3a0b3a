// host/devices/live_linux: what ModemManager says of the cellular modems, kept as plain
// facts (each modem's state, signal quality and bearers, each bearer's data interface),
// and what the device makes of them: the phone library's signal bars, the cellular count,
// the bearer that carries a link. No bus here: the bus client hands in decoded answers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/devices/live_linux/net_links.h"

namespace host::live {

// ModemManager's modem state with a data connection up (MM_MODEM_STATE_CONNECTED).
constexpr int32_t kModemStateConnected = 11;

// One property's value as it came off the bus: the signature its variant held and, for the
// few types read, the content. A value of any other type keeps only its signature.
struct BusValue {
    std::string signature;           // "i", "(ub)", "ao", ...
    int64_t number = 0;              // i, u, and the u of (ub)
    bool flag = false;               // b, and the b of (ub)
    std::string text;                // s, o
    std::vector<std::string> paths;  // ao
};
// Properties by name, as an a{sv} dictionary holds them.
using BusProperties = std::map<std::string, BusValue>;

// The phone library's signal strength for a signal quality in percent: bars from 0 to 6,
// rounded to the nearest, (percent * 6 + 50) / 100; a percent above 100 counts as 100.
uint32_t SignalBars(uint32_t percent);

// A modem with a data connection up, and the data interfaces its bearers name.
struct ConnectedModem {
    std::string path;
    std::vector<std::string> interfaces;
};

// The modems of one ModemManager, by object path, and the bearers they list. A property of
// the wrong type counts as absent; a signal quality above 100 % as 100 %.
class ModemTable {
public:
    // A modem as listed (GetManagedObjects, InterfacesAdded) with the properties of its
    // Modem interface; replaces whatever was known of it.
    void SetModem(const std::string& path, const BusProperties& properties);
    // Changed and invalidated properties of a known modem. False (and nothing changes) for
    // a modem not listed, such as one removed since the signal was sent.
    bool UpdateModem(const std::string& path, const BusProperties& changed,
                     const std::vector<std::string>& invalidated = {});
    bool RemoveModem(const std::string& path);
    bool HasModem(const std::string& path) const { return modems_.count(path) != 0; }

    // A bearer's Bearer interface properties (its GetAll answer). False (and nothing is
    // kept) for a bearer that no modem lists any more.
    bool SetBearer(const std::string& path, const BusProperties& properties);
    bool UpdateBearer(const std::string& path, const BusProperties& changed,
                      const std::vector<std::string>& invalidated = {});
    // Bearers some modem lists whose properties are not known yet, to be asked for.
    std::vector<std::string> UnknownBearers() const;

    void Clear();
    bool Empty() const { return modems_.empty(); }

    // The signal quality in percent (0 to 100) of the first modem, in ModemManager's
    // numbering, that has one; nothing when none has.
    std::optional<uint32_t> SignalPercent() const;
    // That quality as the phone library's bars (SignalBars).
    std::optional<uint32_t> SignalStrengthBars() const;
    // The modems whose state is connected, in ModemManager's numbering.
    std::vector<ConnectedModem> ConnectedModems() const;

    // The connected modem and its bearer whose data interface is the link `name`.
    struct Carrier {
        std::string modem;
        std::string bearer;
    };
    std::optional<Carrier> CarrierOf(const std::string& name) const;

private:
    struct Modem {
        std::optional<int32_t> state;
        std::optional<uint32_t> signal_percent;
        std::vector<std::string> bearers;
    };
    struct Bearer {
        std::string interface;  // empty when not known
    };
    // Shorter paths first, so that ".../Modem/2" comes before ".../Modem/10".
    struct NumberingOrder {
        bool operator()(const std::string& a, const std::string& b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    // Each reads its record's properties through one table of name, signature and field.
    static void Apply(Modem& modem, const BusProperties& changed, const std::vector<std::string>& invalidated);
    static void Apply(Bearer& bearer, const BusProperties& changed, const std::vector<std::string>& invalidated);
    bool Listed(const std::string& bearer) const;
    void ForgetUnlistedBearers();

    std::map<std::string, Modem, NumberingOrder> modems_;
    std::map<std::string, Bearer> bearers_;
};

// The shell's connection counts with the modems: the cellular count is the WWAN links up
// plus every connected modem whose data interface is not a RAS link up already counted
// (that link is the same connection).
ConnectionCounts CountConnections(const std::vector<LinkInfo>& links, const std::vector<ConnectedModem>& modems);

}  // namespace host::live
