// host/devices/live_linux: LiveDevice: the machine's figures behind the device interface,
// the shell's connection counts and the phone library's signal strength kept current, the
// link lists kept for one wake.
#include "host/devices/live_linux/live_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host/core/text_file.h"
#include "host/core/utf.h"
#include "host/devices/live_linux/device_conversion.h"
#include "host/devices/live_linux/fs_root.h"
#include "host/system/host_registry.h"

namespace host::live {
namespace {

constexpr char16_t kConnectionsKey[] = u"System\\State\\Connections\\";
// Where the handset's phone library publishes the radio's signal strength (0 to 6).
constexpr char16_t kPhoneKey[] = u"Software\\Sharp\\ShPhoneLib";
constexpr char16_t kSignalStrengthValue[] = u"RFStrength";

void SetCount(const char16_t* kind, uint32_t value) {
    registry::SetDword(HKEY_LOCAL_MACHINE, std::u16string(kConnectionsKey) + kind, u"Count", value);
}

}  // namespace

// The machine's own rtnetlink listener.
class LiveDevice::MachineLinkEvents final : public LinkEventSource {
public:
    explicit MachineLinkEvents(LiveMachine& machine) : machine_(machine) {}
    int Descriptor() override { return machine_.LinkEventDescriptor(); }
    bool Drain() override { return machine_.DrainLinkEvents(); }

private:
    LiveMachine& machine_;
};

std::string RunningExecutable() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

std::optional<std::string> Utf8FromUtf16(std::u16string_view text) {
    // A NUL would end the path early in the file system's calls.
    if (text.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    return Utf16ToUtf8Strict(text);
}

LiveDevice::LiveDevice(LiveDeviceOptions options) : machine_(std::move(options.machine)) {
    if (options.link_events) {
        link_events_ = options.link_events;
    } else {
        own_link_events_ = std::make_unique<MachineLinkEvents>(machine_);
        link_events_ = own_link_events_.get();
    }
    module_path_ = options.module_path
                       ? std::move(options.module_path)
                       : [executable = Utf8ToUtf16Lossy(RunningExecutable())] { return executable; };
    if (options.watch_modems.value_or(machine_.IsMachineRoot()))
        modems_ = std::make_unique<ModemManagerWatch>(
            [this] {
                ForgetLinkLists();
                PublishSignalStrength();
                PublishConnectionCounts();
            },
            options.modem_retries);
}

LiveDevice::~LiveDevice() = default;

void LiveDevice::Start() {
    if (own_link_events_) machine_.StartLinkEvents();
    if (modems_) {
        // The key stands from the start, so that the RAS meter watches the value and its
        // line follows a modem that comes later; the value stays absent until one reports.
        registry::CreateKey(HKEY_CURRENT_USER, kPhoneKey);
        modems_->Start();
    }
    PublishConnectionCounts();
    SayWhenNoWirelessAdapter();
}

void LiveDevice::SayWhenNoWirelessAdapter() {
    // Without the links' folder its own source says why; without a link there is nothing
    // to tell apart.
    if (!machine_.HasNetworkBindings()) return;
    for (const NicBinding& binding : machine_.NicBindings(false))
        if (binding.physical_medium == 1) return;
    std::fprintf(stderr,
                 "vantlow: no wireless network adapter: the network meter, which follows wireless adapters, "
                 "stays hidden\n");
    std::fflush(stderr);
}

void LiveDevice::PublishSignalStrength() {
    const std::optional<uint32_t> bars = modems_ ? modems_->Modems().SignalStrengthBars() : std::nullopt;
    if (bars) registry::SetDword(HKEY_CURRENT_USER, kPhoneKey, kSignalStrengthValue, *bars);
    else registry::DeleteValue(HKEY_CURRENT_USER, kPhoneKey, kSignalStrengthValue);
}

void LiveDevice::PublishConnectionCounts() {
    const ConnectionCounts counts =
        modems_ ? machine_.Counts(modems_->Modems().ConnectedModems()) : machine_.Counts();
    SetCount(u"Network", counts.network);
    SetCount(u"Modem", counts.modem);
    SetCount(u"Cellular", counts.cellular);
}

MemoryStatus LiveDevice::Memory() { return ToMemoryStatus(machine_.Memory()); }

StoreStatus LiveDevice::Storage() { return ToStoreStatus(machine_.Storage()); }

std::optional<std::vector<uint8_t>> LiveDevice::ReadWholeFile(std::u16string_view path) {
    const std::optional<std::string> name = Utf8FromUtf16(path);
    if (!name || name->empty()) return std::nullopt;
    auto text = ReadFileAt(AT_FDCWD, name->c_str(), kWholeFileLimit, PastLimit::kRefuse);
    if (!text) return std::nullopt;
    std::vector<uint8_t> bytes(text->begin(), text->end());
    // Linux writes text as UTF-8, the program reads UTF-16LE: a UTF-8 file reaches it as
    // the very text `vantlow-settings convert` would make of it. Anything else goes as it
    // is, as on a handset.
    if (auto twin = Utf16LeTwinOfUtf8(bytes)) return twin;
    return bytes;
}

std::vector<RasConnectionInfo> LiveDevice::RasConnections() {
    if (!ras_connections_) {
        ras_connections_.emplace();
        for (const RasConnection& connection : machine_.RasConnections())
            ras_connections_->push_back(ToRasConnectionInfo(connection));
    }
    return *ras_connections_;
}

bool LiveDevice::HangUpRasConnection(uint64_t id) {
    if (modems_ && id != 0) {
        for (const RasConnection& connection : machine_.RasConnections()) {
            if (connection.id != id || !modems_->Disconnect(connection.name)) continue;
            // ModemManager takes the link down; its notification tells the rest.
            ForgetLinkLists();
            return true;
        }
    }
    ForgetLinkLists();
    return machine_.HangUp(id);
}

std::vector<NicBindingInfo> LiveDevice::NicBindings(NicDetail detail) {
    // Figures read this wake answer a list too; a list alone reads no counters.
    if (nic_statistics_) return *nic_statistics_;
    const bool with_counters = detail == NicDetail::Statistics;
    std::optional<std::vector<NicBindingInfo>>& kept = with_counters ? nic_statistics_ : nic_list_;
    if (!kept) {
        kept.emplace();
        for (const NicBinding& binding : machine_.NicBindings(with_counters)) kept->push_back(ToNicBindingInfo(binding));
    }
    return *kept;
}

void LiveDevice::ForgetLinkLists() {
    ras_connections_.reset();
    nic_list_.reset();
    nic_statistics_.reset();
}

void LiveDevice::BeforeWait() {
    // The program is about to wait: what it reads after the wait is read afresh.
    ForgetLinkLists();
}

void LiveDevice::WatchDescriptors(std::vector<pollfd>& out) {
    const int fd = link_events_->Descriptor();
    if (fd >= 0) out.push_back({fd, POLLIN, 0});
    if (modems_) modems_->WatchDescriptors(out);
}

void LiveDevice::DescriptorReady(int fd, short revents) {
    if (modems_ && modems_->Owns(fd)) {
        modems_->DescriptorReady(fd, revents);
        return;
    }
    if (fd != link_events_->Descriptor()) return;
    if (link_events_->Drain()) {
        ForgetLinkLists();
        PublishConnectionCounts();
    }
}

}  // namespace host::live
