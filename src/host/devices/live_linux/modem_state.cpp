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

}  // namespace

uint32_t SignalBars(uint32_t percent) { return (std::min<uint32_t>(percent, 100) * 6 + 50) / 100; }

void ModemTable::Apply(Modem& modem, const BusProperties& changed, const std::vector<std::string>& invalidated) {
    // A value of another type than ModemManager's says nothing: the property is absent.
    if (const BusValue* value = Find(changed, "State")) {
        if (value->signature == "i") modem.state = static_cast<int32_t>(value->number);
        else modem.state.reset();
    } else if (Mentions(invalidated, "State")) {
        modem.state.reset();
    }
    if (const BusValue* value = Find(changed, "SignalQuality")) {
        if (value->signature == "(ub)")
            modem.signal_percent = static_cast<uint32_t>(std::clamp<int64_t>(value->number, 0, 100));
        else modem.signal_percent.reset();
    } else if (Mentions(invalidated, "SignalQuality")) {
        modem.signal_percent.reset();
    }
    if (const BusValue* value = Find(changed, "Bearers")) {
        if (value->signature == "ao") modem.bearers = value->paths;
        else modem.bearers.clear();
    } else if (Mentions(invalidated, "Bearers")) {
        modem.bearers.clear();
    }
}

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

bool ModemTable::RemoveModem(const std::string& path) {
    if (modems_.erase(path) == 0) return false;
    ForgetUnlistedBearers();
    return true;
}

bool ModemTable::Listed(const std::string& bearer) const {
    for (const auto& [path, modem] : modems_)
        if (std::find(modem.bearers.begin(), modem.bearers.end(), bearer) != modem.bearers.end()) return true;
    return false;
}

void ModemTable::ForgetUnlistedBearers() {
    std::erase_if(bearers_, [&](const auto& bearer) { return !Listed(bearer.first); });
}

bool ModemTable::SetBearer(const std::string& path, const BusProperties& properties) {
    if (!Listed(path)) return false;
    bearers_[path] = Bearer();
    return UpdateBearer(path, properties);
}

bool ModemTable::UpdateBearer(const std::string& path, const BusProperties& changed,
                              const std::vector<std::string>& invalidated) {
    auto it = bearers_.find(path);
    if (it == bearers_.end()) return false;
    if (const BusValue* value = Find(changed, "Interface")) {
        it->second.interface = value->signature == "s" ? value->text : std::string();
    } else if (Mentions(invalidated, "Interface")) {
        it->second.interface.clear();
    }
    return true;
}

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
