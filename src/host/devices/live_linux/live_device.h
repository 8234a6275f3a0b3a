// host/devices/live_linux: LiveDevice, the platform stand-in served by this machine. Its
// clock is CLOCK_MONOTONIC, its figures come from the LiveMachine, its executable and
// files are the real ones, and the kernel's link notifications wait on the one wait and
// keep the shell's connection counts current. ModemManager on the system bus gives the
// phone library's signal strength and the modems' connections.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/device.h"
#include "host/devices/live_linux/live_machine.h"
#include "host/devices/live_linux/modem_manager.h"

namespace host::live {

// Where the device hears that links changed. The machine's rtnetlink listener by
// default; tests hand in a descriptor of their own.
class LinkEventSource {
public:
    virtual ~LinkEventSource() = default;
    // -1 when not listening.
    virtual int Descriptor() = 0;
    // Reads what is waiting; true when the links may have changed.
    virtual bool Drain() = 0;
};

struct LiveDeviceOptions {
    LiveOptions machine;  // root, clock and kernel services of the machine's figures
    // Link notifications; null: the machine's own rtnetlink listener (opened by Start).
    LinkEventSource* link_events = nullptr;
    // The module path the program is told, asked whenever it asks; none: the running
    // executable's (/proc/self/exe), as far as UTF-16 can name it.
    std::function<std::u16string()> module_path;
    // Whether ModemManager is watched on the system bus; none: when the machine's root is
    // "/" (a fixture tree's links are not the modems').
    std::optional<bool> watch_modems;
    ModemManagerWatch::Options modem_retries;
};

// Largest file ReadWholeFile hands over; a settings file is a few kilobytes.
constexpr std::size_t kWholeFileLimit = 16u << 20;

class LiveDevice final : public NullDevice {
public:
    explicit LiveDevice(LiveDeviceOptions options = {});
    ~LiveDevice() override;
    LiveDevice(const LiveDevice&) = delete;
    LiveDevice& operator=(const LiveDevice&) = delete;

    // Once the shell stands (it creates the connection counts at 0): starts listening
    // to link changes and to ModemManager, and writes the counts the machine has now.
    // A machine without a wireless adapter is said once on standard error: the network
    // meter follows wireless adapters, so it never shows there.
    void Start();
    // Reads the links again and writes the three "Count" values, the modems' connections
    // counted in; the registry fires their notifications only for a value that changed.
    void PublishConnectionCounts();
    // Writes "RFStrength" from the modems' signal quality, or deletes it while no modem
    // has one; its notification fires only when the value changed.
    void PublishSignalStrength();

    // The ModemManager client, when modems are watched.
    const ModemManagerWatch* Modems() const { return modems_.get(); }

    LiveMachine& Machine() { return machine_; }

    uint64_t Milliseconds() override { return machine_.MonotonicMilliseconds(); }
    uint32_t TickCount() override { return machine_.TickCount(); }
    uint32_t IdleTime() override { return machine_.IdleTime(); }
    MemoryStatus Memory() override;
    StoreStatus Storage() override;
    std::u16string ModulePath() override { return module_path_(); }
    // A well-formed UTF-8 file comes as the UTF-16LE text of its lines (Utf16LeTwinOfUtf8).
    std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path) override;
    // The link lists are read once between two waits (BeforeWait drops them): a meter's
    // tick asks for them once for every binding and every connection, and they read every
    // link's files.
    std::vector<RasConnectionInfo> RasConnections() override;
    // A connection a modem carries is hung up by ModemManager (its bearer disconnected),
    // any other by taking its link down.
    bool HangUpRasConnection(uint64_t id) override;
    bool HasNdisDriver() override { return machine_.HasNetworkBindings(); }
    std::vector<NicBindingInfo> NicBindings(NicDetail detail) override;

    void BeforeWait() override;
    void WatchDescriptors(std::vector<pollfd>& out) override;
    void DescriptorReady(int fd, short revents) override;

private:
    class MachineLinkEvents;

    void ForgetLinkLists();
    void SayWhenNoWirelessAdapter();

    LiveMachine machine_;
    std::optional<std::vector<RasConnectionInfo>> ras_connections_;
    std::optional<std::vector<NicBindingInfo>> nic_list_;
    std::optional<std::vector<NicBindingInfo>> nic_statistics_;
    std::unique_ptr<LinkEventSource> own_link_events_;
    LinkEventSource* link_events_ = nullptr;
    std::function<std::u16string()> module_path_;
    std::unique_ptr<ModemManagerWatch> modems_;
};

// The running executable's full path (/proc/self/exe), empty when unknown.
std::string RunningExecutable();
// UTF-16 path of the device's notation back to the file system's bytes; nothing for
// text that is not valid UTF-16 or holds a NUL.
std::optional<std::string> Utf8FromUtf16(std::u16string_view text);

}  // namespace host::live
