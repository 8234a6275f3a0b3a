// host/devices/live_linux: reading the live Linux machine's figures (/proc, /sys, netlink).
#include "host/devices/live_linux/live_machine.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace host::live {

namespace {

// /proc/stat grows with the CPUs and interrupts; the CPU lines come first.
constexpr std::size_t kProcStatLimit = 1024 * 1024;

uint64_t ClockMonotonicMs() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

uint64_t ClockTicksPerSecond(uint64_t given) {
    if (given) return given;
    long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 100;
}

}  // namespace

LiveMachine::LiveMachine(LiveOptions options)
    : root_(std::move(options.root)),
      home_(options.home.empty() ? HomeFolder() : std::move(options.home)),
      monotonic_ms_(options.monotonic_ms ? std::move(options.monotonic_ms) : ClockMonotonicMs),
      idle_(ClockTicksPerSecond(options.clock_ticks_per_second)),
      bitrate_(options.bitrate),
      link_control_(options.link_control) {
    if (root_.IsMachineRoot()) {
        if (!bitrate_) {
            own_bitrate_ = std::make_unique<Nl80211Bitrate>();
            bitrate_ = own_bitrate_.get();
        }
        if (!link_control_) {
            own_link_control_ = std::make_unique<KernelLinkControl>();
            link_control_ = own_link_control_.get();
        }
    }
}

LiveMachine::~LiveMachine() = default;

uint64_t LiveMachine::MonotonicMilliseconds() { return monotonic_ms_(); }

uint32_t LiveMachine::TickCount() { return static_cast<uint32_t>(MonotonicMilliseconds()); }

uint64_t LiveMachine::IdleMilliseconds() {
    auto text = root_.ReadText("/proc/stat", kProcStatLimit);
    std::optional<ProcStatIdle> reading;
    if (text) reading = ParseProcStat(*text);
    return idle_.Update(reading, MonotonicMilliseconds());
}

uint32_t LiveMachine::IdleTime() { return static_cast<uint32_t>(IdleMilliseconds()); }

std::optional<MemoryFigures> LiveMachine::Memory() {
    auto text = root_.ReadText("/proc/meminfo");
    return text ? ParseMeminfo(*text) : std::nullopt;
}

std::optional<StorageFigures> LiveMachine::Storage() { return StorageOf(root_.Path(home_)); }

std::vector<LinkInfo> LiveMachine::Links() { return ReadLinks(root_); }

ConnectionCounts LiveMachine::Counts() {
    return CountConnections(ReadLinks(root_, LinkDetail::kStateOnly));
}

void LiveMachine::RefreshSessions(const std::vector<LinkInfo>& links) {
    std::map<int32_t, Session> live;
    for (const LinkInfo& link : links) {
        if (!IsRasLink(link)) continue;
        uint64_t bytes;
        if (__builtin_add_overflow(link.rx_bytes, link.tx_bytes, &bytes)) bytes = UINT64_MAX;
        auto known = sessions_.find(link.ifindex);
        Session session;
        if (known != sessions_.end() && known->second.name == link.name && bytes >= known->second.bytes) {
            session = known->second;
        } else {
            // A new link, or another link that took a departed one's index.
            session.id = next_session_id_++;
            session.name = link.name;
        }
        session.bytes = bytes;
        live[link.ifindex] = std::move(session);
    }
    sessions_ = std::move(live);
}

std::vector<RasConnection> LiveMachine::RasConnections() {
    std::vector<LinkInfo> links = ReadLinks(root_, LinkDetail::kStateAndRasCounters);
    RefreshSessions(links);
    std::vector<RasConnection> connections;
    for (const LinkInfo& link : links) {
        auto session = sessions_.find(link.ifindex);
        if (session == sessions_.end()) continue;
        RasConnection connection;
        connection.id = session->second.id;
        connection.name = link.name;
        // The record's 32-bit fields wrap as the kernel's counters pass 2^32.
        connection.bytes_sent = static_cast<uint32_t>(link.tx_bytes);
        connection.bytes_received = static_cast<uint32_t>(link.rx_bytes);
        connections.push_back(std::move(connection));
    }
    std::sort(connections.begin(), connections.end(),
              [](const RasConnection& a, const RasConnection& b) { return a.id < b.id; });
    return connections;
}

bool LiveMachine::HangUp(uint64_t id) {
    if (id == 0) return false;
    RefreshSessions(ReadLinks(root_, LinkDetail::kStateAndRasCounters));
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second.id != id) continue;
        if (!link_control_ || !link_control_->TakeDown(it->second.name)) return false;
        sessions_.erase(it);
        return true;
    }
    return false;
}

bool LiveMachine::HasNetworkBindings() { return root_.Exists("/sys/class/net"); }

std::vector<NicBinding> LiveMachine::NicBindings() {
    std::vector<NicBinding> bindings;
    for (const LinkInfo& link : Links()) {
        if (link.loopback) continue;
        NicBinding binding;
        binding.name = link.name;
        binding.physical_medium = link.wireless ? 1 : 0;
        binding.connected = link.up;
        std::optional<uint32_t> bitrate;
        if (link.wireless && link.up && bitrate_) bitrate = bitrate_->Bitrate100Kbps(link.ifindex);
        binding.link_speed = LinkSpeedIn100Bps(bitrate, link.speed_mbps);
        binding.packets_sent = link.tx_packets;
        binding.packets_received = link.rx_packets;
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

std::optional<uint32_t> LiveMachine::RadioSignalStrength() { return std::nullopt; }

bool LiveMachine::StartLinkEvents() { return listener_.Open(); }

int LiveMachine::LinkEventDescriptor() const { return listener_.Descriptor(); }

bool LiveMachine::DrainLinkEvents() {
    bool changed = listener_.Drain();
    // Keep the connections in step with the links, so that a link that goes down ends its
    // connection even when nobody asks before it comes back up (then as a new connection).
    if (changed) RefreshSessions(ReadLinks(root_, LinkDetail::kStateAndRasCounters));
    return changed;
}

}  // namespace host::live
