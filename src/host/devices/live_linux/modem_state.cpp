// host/devices/live_linux: the modem table fed by ModemManager's answers, the signal bars
// and the cellular count made from it.
#include "host/devices/live_linux/modem_state.h"

#include <algorithm>

namespace host::live {

namespace {

const BusValue* Find(const BusProperties& properties, const char* name) {
    auto it = properties.find(name);
    return it == properties.end() ? nullptr : &it->second;
}

bool Mentions(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One property a record keeps: its name on the bus, the signature ModemManager gives its
// value, and how the record keeps it. `keep` gets the value when it has that signature,
// and null when the property is invalidated or its value is of another signature: a value
// ModemManager would not send says nothing, so the property is absent.
template <class Record>
struct PropertyField {
    const char* name;
    const char* signature;
    void (*keep)(Record& record, const BusValue* value);
};

// Changed and invalidated properties (an a{sv} and an "as"), through a record's fields;
// properties no field names are left alone.
template <class Record, std::size_t N>
void ApplyFields(Record& record, const PropertyField<Record> (&fields)[N], const BusProperties& changed,
                 const std::vector<std::string>& invalidated) {
    // A name found among the changed properties wins even if it is also invalidated; the
    // invalidated list is read only for names absent from `changed`, and a wrong signature reaches
    // `keep` as null, so the field becomes absent.
    for (const PropertyField<Record>& field : fields) {
        if (const BusValue* value = Find(changed, field.name))
            field.keep(record, value->signature == field.signature ? value : nullptr);
        else if (Mentions(invalidated, field.name))
            field.keep(record, nullptr);
    }
}

}  // namespace

// Taking the minimum before multiplying keeps the product far below overflow and gives the
// rounding: 75 % is (75 * 6 + 50) / 100 = 500 / 100 = 5 bars, 8 % is 98 / 100 = 0, 9 % is 104 /
// 100 = 1, and 200 % counts as 100, giving 650 / 100 = 6.
uint32_t SignalBars(uint32_t percent) { return (std::min<uint32_t>(percent, 100) * 6 + 50) / 100; }

void ModemTable::Apply(Modem& modem, const BusProperties& changed, const std::vector<std::string>& invalidated) {
    static constexpr PropertyField<Modem> kFields[] = {
        {"State", "i",
         [](Modem& to, const BusValue* value) {
             to.state = value ? std::optional<int32_t>(static_cast<int32_t>(value->number)) : std::nullopt;
         }},
        {"SignalQuality", "(ub)",
         [](Modem& to, const BusValue* value) {
             // The u of the (ub) pair is clamped to 0..100 before narrowing, so 130 is kept as
             // 100; the pair's flag is not kept.
             to.signal_percent = value ? std::optional<uint32_t>(
                                           static_cast<uint32_t>(std::clamp<int64_t>(value->number, 0, 100)))
                                       : std::nullopt;
         }},
        {"Bearers", "ao",
         [](Modem& to, const BusValue* value) {
             // An invalidated or mistyped Bearers list empties the modem's bearers; the callers'
             // ForgetUnlistedBearers then drops any bearer records no other modem still lists.
             if (value) to.bearers = value->paths;
             else to.bearers.clear();
         }},
    };
    ApplyFields(modem, kFields, changed, invalidated);
}

void ModemTable::Apply(Bearer& bearer, const BusProperties& changed, const std::vector<std::string>& invalidated) {
    static constexpr PropertyField<Bearer> kFields[] = {
        {"Interface", "s",
         [](Bearer& to, const BusValue* value) { to.interface = value ? value->text : std::string(); }},
    };
    ApplyFields(bearer, kFields, changed, invalidated);
}

// The record starts empty, so any property missing from `properties` is absent afterwards; bearers
// the old record listed and the new one does not are forgotten.
void ModemTable::SetModem(const std::string& path, const BusProperties& properties) {
    Modem modem;
    Apply(modem, properties, {});
    modems_[path] = std::move(modem);
    ForgetUnlistedBearers();
}

bool ModemTable::UpdateModem(const std::string& path, const BusProperties& changed,
                             const std::vector<std::string>& invalidated) {
    auto it = modems_.find(path);
    if (it == modems_.end()) return false;
    Apply(it->second, changed, invalidated);
    ForgetUnlistedBearers();
    return true;
}

// A path that was never listed erases nothing and returns false without touching the bearers.
bool ModemTable::RemoveModem(const std::string& path) {
    if (modems_.erase(path) == 0) return false;
    ForgetUnlistedBearers();
    return true;
}

// A scan over every modem's bearer list; ForgetUnlistedBearers runs it once per known bearer.
bool ModemTable::Listed(const std::string& bearer) const {
    for (const auto& [path, modem] : modems_)
        if (std::find(modem.bearers.begin(), modem.bearers.end(), bearer) != modem.bearers.end()) return true;
    return false;
}

// Keeps bearers_ to bearers some modem lists, so a bearer answer arriving after its modem dropped
// it is refused by SetBearer.
void ModemTable::ForgetUnlistedBearers() {
    std::erase_if(bearers_, [&](const auto& bearer) { return !Listed(bearer.first); });
}

// The record is reset before applying, so a GetAll answer without Interface leaves it empty;
// UpdateBearer then finds the record just made and returns true.
bool ModemTable::SetBearer(const std::string& path, const BusProperties& properties) {
    if (!Listed(path)) return false;
    bearers_[path] = Bearer();
    return UpdateBearer(path, properties);
}

bool ModemTable::UpdateBearer(const std::string& path, const BusProperties& changed,
                              const std::vector<std::string>& invalidated) {
    auto it = bearers_.find(path);
    if (it == bearers_.end()) return false;
    Apply(it->second, changed, invalidated);
    return true;
}

// Two modems may list the same bearer, so each path is added once; the order is the modems'
// numbering order, then each list's own order.
std::vector<std::string> ModemTable::UnknownBearers() const {
    std::vector<std::string> unknown;
    for (const auto& [path, modem] : modems_)
        for (const std::string& bearer : modem.bearers)
            if (!bearers_.count(bearer) && std::find(unknown.begin(), unknown.end(), bearer) == unknown.end())
                unknown.push_back(bearer);
    return unknown;
}

void ModemTable::Clear() {
    modems_.clear();
    bearers_.clear();
}

// The first modem in numbering order whose quality is known, e.g. Modem/2 before Modem/10; a modem
// lacking a quality is passed over.
std::optional<uint32_t> ModemTable::SignalPercent() const {
    for (const auto& [path, modem] : modems_)
        if (modem.signal_percent) return modem.signal_percent;
    return std::nullopt;
}

std::optional<uint32_t> ModemTable::SignalStrengthBars() const {
    const std::optional<uint32_t> percent = SignalPercent();
    if (!percent) return std::nullopt;
    return SignalBars(*percent);
}

// A connected modem is listed even when none of its bearers' interfaces is known yet; its
// interfaces list is then empty.
std::vector<ConnectedModem> ModemTable::ConnectedModems() const {
    std::vector<ConnectedModem> connected;
    for (const auto& [path, modem] : modems_) {
        if (modem.state != kModemStateConnected) continue;
        ConnectedModem entry;
        entry.path = path;
        for (const std::string& bearer : modem.bearers) {
            auto known = bearers_.find(bearer);
            if (known != bearers_.end() && !known->second.interface.empty())
                entry.interfaces.push_back(known->second.interface);
        }
        connected.push_back(std::move(entry));
    }
    return connected;
}

std::optional<ModemTable::Carrier> ModemTable::CarrierOf(const std::string& name) const {
    // Unknown bearer interfaces are kept as empty strings, so an empty name would match them; it
    // is refused here.
    if (name.empty()) return std::nullopt;
    for (const auto& [path, modem] : modems_) {
        if (modem.state != kModemStateConnected) continue;
        for (const std::string& bearer : modem.bearers) {
            auto known = bearers_.find(bearer);
            if (known != bearers_.end() && known->second.interface == name) return Carrier{path, bearer};
        }
    }
    return std::nullopt;
}

// Example: wwan0 is up and WWAN, and one connected modem names wwan0: the link count already gives
// cellular 1 and the modem adds nothing. A second connected modem whose interface is not yet known
// matches no RAS link and makes it 2.
ConnectionCounts CountConnections(const std::vector<LinkInfo>& links, const std::vector<ConnectedModem>& modems) {
    ConnectionCounts counts = CountConnections(links);
    for (const ConnectedModem& modem : modems) {
        const bool counted = std::any_of(links.begin(), links.end(), [&](const LinkInfo& link) {
            return IsRasLink(link) &&
                   std::find(modem.interfaces.begin(), modem.interfaces.end(), link.name) != modem.interfaces.end();
        });
        if (!counted) ++counts.cellular;
    }
    return counts;
}

}  // namespace host::live
