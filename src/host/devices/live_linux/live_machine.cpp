// host/devices/live_linux: LiveMachine: the clock, idle time, memory and store, and the
// links with their RAS connections (an id for each while its link lives) and bindings.
#include "host/devices/live_linux/live_machine.h"

#include <unistd.h>

#include <algorithm>

#include "host/core/clock.h"

namespace host::live {

namespace {

// /proc/stat grows with the CPUs and interrupts; the CPU lines come first.
constexpr std::size_t kProcStatLimit = 1024 * 1024;

// A nonzero given rate is used as it is; otherwise sysconf(_SC_CLK_TCK) is asked, and 100 is the
// answer whenever sysconf reports no positive value.
uint64_t ClockTicksPerSecond(uint64_t given) {
    if (given) return given;
    long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 100;
}

}  // namespace

// root_ is the first member declared, so it is built before the later initializers call its Path
// and IsMachineRoot; home_ is likewise built before storage_notice_ uses it.
LiveMachine::LiveMachine(LiveOptions options)
    : root_(std::move(options.root)),
      home_(options.home.empty() ? HomeFolder() : std::move(options.home)),
      monotonic_ms_(options.monotonic_ms ? std::move(options.monotonic_ms) : host::MonotonicMilliseconds),
      idle_(ClockTicksPerSecond(options.clock_ticks_per_second)),
      proc_stat_(root_.Path("/proc/stat"), root_.IsMachineRoot(), kProcStatLimit),
      meminfo_(root_.Path("/proc/meminfo"), root_.IsMachineRoot(), kSmallFileLimit),
      proc_stat_notice_(root_.Path("/proc/stat"), "the idle time stands still, so the CPU meter shows full load"),
      meminfo_notice_(root_.Path("/proc/meminfo"), "no memory figures"),
      storage_notice_("the store of " + root_.Path(home_), "no store figures"),
      links_notice_(root_.Path("/sys/class/net"), "no network links"),
      bitrate_(options.bitrate),
      link_control_(options.link_control),
      link_states_(options.link_states) {
    // Kernel services are made here only for the machine root; under any other root a pointer the
    // options left null stays null, so HangUp answers false, no bitrate is asked and the links are
    // read through ReadLinks.
    if (root_.IsMachineRoot()) {
        if (!bitrate_) {
            own_bitrate_ = std::make_unique<Nl80211Bitrate>();
            bitrate_ = own_bitrate_.get();
        }
        if (!link_control_) {
            own_link_control_ = std::make_unique<KernelLinkControl>();
            link_control_ = own_link_control_.get();
        }
        if (!link_states_) {
            own_link_states_ = std::make_unique<RtnetlinkLinkStates>();
            link_states_ = own_link_states_.get();
        }
    }
}

LiveMachine::~LiveMachine() = default;

uint64_t LiveMachine::MonotonicMilliseconds() { return monotonic_ms_(); }

// The cast keeps the low 32 bits, so the count wraps to 0 every 2^32 ms, a little under 50 days.
uint32_t LiveMachine::TickCount() { return static_cast<uint32_t>(MonotonicMilliseconds()); }

uint64_t LiveMachine::IdleMilliseconds() {
    // The notice tells apart a file that could not be read from one that read but held no usable
    // cpu lines.
    auto text = proc_stat_.Read(ProcStatCpuLinesRead);
    std::optional<ProcStatIdle> reading;
    if (text) reading = ParseProcStat(*text);
    if (!text) proc_stat_notice_.Failed(proc_stat_.Error());
    else if (!reading) proc_stat_notice_.Failed("no \"cpu\" lines in the expected form");
    else proc_stat_notice_.Worked();
    // A failed read or parse still reaches idle_.Update as an empty reading, and per the header
    // the value then stays where it was.
    return idle_.Update(reading, MonotonicMilliseconds());
}

uint32_t LiveMachine::IdleTime() { return static_cast<uint32_t>(IdleMilliseconds()); }

std::optional<MemoryFigures> LiveMachine::Memory() {
    auto text = meminfo_.Read(MeminfoFiguresRead);
    std::optional<MemoryFigures> figures;
    if (text) figures = ParseMeminfo(*text);
    if (!text) meminfo_notice_.Failed(meminfo_.Error());
    else if (!figures) meminfo_notice_.Failed("no MemTotal and MemAvailable lines in the expected form");
    else meminfo_notice_.Worked();
    return figures;
}

std::optional<StorageFigures> LiveMachine::Storage() {
    int error = 0;
    // home_ is resolved below root_, so a fixture root examines its own copy of the home path;
    // error stays 0 when statvfs succeeds.
    auto figures = StorageOf(root_.Path(home_), &error);
    if (figures) storage_notice_.Worked();
    else storage_notice_.Failed(error);
    return figures;
}

std::vector<LinkInfo> LiveMachine::ReadLinksNow(LinkDetail detail) {
    // A kept list is trusted only while the listener is open and the source reports that the
    // kernel announces its links, since only then does an event come before any change.
    const bool heard = listener_.Descriptor() >= 0 && link_states_ && link_states_->AnnouncedByKernel();
    // Between events, repeated Counts calls answer from the list kept at the first of them,
    // without a new read.
    if (detail == LinkDetail::kStateOnly && heard && heard_states_) return *heard_states_;
    std::vector<LinkInfo> links = ReadLinksAfresh(detail);
    // The list is kept only for kStateOnly, the detail that carries no counters; DrainLinkEvents
    // resets it when the links change.
    if (detail == LinkDetail::kStateOnly && heard) heard_states_ = links;
    return links;
}

std::vector<LinkInfo> LiveMachine::ReadLinksAfresh(LinkDetail detail) {
    std::vector<LinkInfo> links;
    // Without a source, or when it fails, sysfs is read through ReadLinks and the early return
    // skips the fact caching below, leaving known_links_ as it was.
    if (!link_states_ || !link_states_->ReadStates(links)) {
        int error = 0;
        links = ReadLinks(root_, detail, &error);
        if (error) links_notice_.Failed(error);
        else links_notice_.Worked();
        return links;
    }
    // Ties on ifindex are broken by name, and the lower_bound search further down relies on this
    // ifindex order.
    std::sort(links.begin(), links.end(), [](const LinkInfo& a, const LinkInfo& b) {
        return a.ifindex != b.ifindex ? a.ifindex < b.ifindex : a.name < b.name;
    });
    for (LinkInfo& link : links) {
        // operator[] adds a default entry with an empty name for an unseen index, so that link
        // reads its facts at once.
        KnownLink& known = known_links_[link.ifindex];
        if (known.name != link.name) {
            // A new link, or another that took a departed one's index or name.
            known = KnownLink();
            known.name = link.name;
            known.facts = ReadLinkFacts(OpenFolder(root_, "/sys/class/net/" + link.name));
        }
        link.wwan = known.facts.wwan;
        link.wireless = known.facts.wireless;
        // kStateAndRasCounters keeps counters on RAS links only; any link without counters has
        // them zeroed, so callers never see partial figures.
        const bool counters = detail == LinkDetail::kStateAndCounters ||
                              (detail == LinkDetail::kStateAndRasCounters && IsRasLink(link));
        if (counters) {
            // speed_read tells apart a speed not yet read from one read and found unknown, so an
            // empty speed_mbps is not read again on each call.
            if (!known.speed_read) {
                known.speed_mbps = ReadLinkSpeed(OpenFolder(root_, "/sys/class/net/" + link.name));
                known.speed_read = true;
            }
            link.speed_mbps = known.speed_mbps;
        } else {
            link.rx_bytes = link.tx_bytes = link.rx_packets = link.tx_packets = 0;
        }
    }
    // Links that are gone are forgotten; and without the listener nothing says when a
    // link's facts change, so then they are read afresh every time.
    if (listener_.Descriptor() < 0) {
        // With no listener, every fact is forgotten after each read, so the next call reads sysfs
        // again.
        known_links_.clear();
    } else {
        // An entry whose index is missing from the sorted list is dropped: with indexes {1, 3, 8},
        // a known 7 finds 8 and goes.
        std::erase_if(known_links_, [&](const auto& known) {
            auto at = std::lower_bound(links.begin(), links.end(), known.first,
                                       [](const LinkInfo& link, int32_t ifindex) { return link.ifindex < ifindex; });
            return at == links.end() || at->ifindex != known.first;
        });
    }
    return links;
}

std::vector<LinkInfo> LiveMachine::Links() { return ReadLinksNow(LinkDetail::kStateAndCounters); }

ConnectionCounts LiveMachine::Counts() { return CountConnections(ReadLinksNow(LinkDetail::kStateOnly)); }

ConnectionCounts LiveMachine::Counts(const std::vector<ConnectedModem>& modems) {
    return CountConnections(ReadLinksNow(LinkDetail::kStateOnly), modems);
}

// Only RAS links present now keep a session, so a link that vanished loses its id even when it
// later returns.
void LiveMachine::RefreshSessions(const std::vector<LinkInfo>& links) {
    std::map<int32_t, Session> live;
    for (const LinkInfo& link : links) {
        if (!IsRasLink(link)) continue;
        uint64_t bytes;
        // The total saturates instead of wrapping, so a huge pair of counters is never read as a
        // drop.
        if (__builtin_add_overflow(link.rx_bytes, link.tx_bytes, &bytes)) bytes = UINT64_MAX;
        auto known = sessions_.find(link.ifindex);
        Session session;
        // An id carries over only for the same index and name with a total that did not fall; 1000
        // bytes then 200 means the link was made anew and gets a new id.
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
    std::vector<LinkInfo> links = ReadLinksNow(LinkDetail::kStateAndRasCounters);
    RefreshSessions(links);
    std::vector<RasConnection> connections;
    for (const LinkInfo& link : links) {
        // A session stands for the RAS link of its index and name only: another link under
        // the same index (a fixture tree may hold one) is no connection.
        if (!IsRasLink(link)) continue;
        auto session = sessions_.find(link.ifindex);
        if (session == sessions_.end() || session->second.name != link.name) continue;
        RasConnection connection;
        connection.id = session->second.id;
        connection.name = link.name;
        // The record's 32-bit fields wrap as the kernel's counters pass 2^32.
        connection.bytes_sent = static_cast<uint32_t>(link.tx_bytes);
        connection.bytes_received = static_cast<uint32_t>(link.rx_bytes);
        connections.push_back(std::move(connection));
    }
    // Ids only grow, so sorting by id lists the connections in the order they were first seen.
    std::sort(connections.begin(), connections.end(),
              [](const RasConnection& a, const RasConnection& b) { return a.id < b.id; });
    return connections;
}

bool LiveMachine::HangUp(uint64_t id) {
    if (id == 0) return false;
    // The sessions are brought up to date first, so an id whose link has gone since the last
    // listing matches nothing.
    RefreshSessions(ReadLinksNow(LinkDetail::kStateAndRasCounters));
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second.id != id) continue;
        // When TakeDown fails the session is kept; on success it is erased at once, so the same id
        // hung up twice answers false the second time.
        if (!link_control_ || !link_control_->TakeDown(it->second.name)) return false;
        sessions_.erase(it);
        return true;
    }
    return false;
}

bool LiveMachine::HasNetworkBindings() {
    // The folder is part of the kernel's sysfs: once there, it stays.
    if (!has_network_folder_) has_network_folder_ = root_.Exists("/sys/class/net");
    return has_network_folder_;
}

std::vector<NicBinding> LiveMachine::NicBindings(bool with_counters) {
    std::vector<NicBinding> bindings;
    // With counters the full read (Links) is used; without them the kStateOnly read may be the
    // list kept since the last event, with zeroed packet counts.
    for (const LinkInfo& link : with_counters ? Links() : ReadLinksNow(LinkDetail::kStateOnly)) {
        if (link.loopback) continue;
        NicBinding binding;
        binding.name = link.name;
        binding.physical_medium = link.wireless ? 1 : 0;
        binding.connected = link.up;
        if (with_counters) {
            std::optional<uint32_t> bitrate;
            // The bitrate is asked only for wireless links that are up and only when a source
            // exists; otherwise LinkSpeedIn100Bps gets no bitrate.
            if (link.wireless && link.up && bitrate_) bitrate = bitrate_->Bitrate100Kbps(link.ifindex);
            binding.link_speed = LinkSpeedIn100Bps(bitrate, link.speed_mbps);
        }
        binding.packets_sent = link.tx_packets;
        binding.packets_received = link.rx_packets;
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

bool LiveMachine::StartLinkEvents() { return listener_.Open(); }

int LiveMachine::LinkEventDescriptor() const { return listener_.Descriptor(); }

bool LiveMachine::DrainLinkEvents() {
    bool changed = listener_.Drain();
    // Keep the connections in step with the links, so that a link that goes down ends its
    // connection even when nobody asks before it comes back up (then as a new connection).
    if (changed) {
        // After a change the cached facts and states may be stale, so both are dropped before the
        // sessions are rebuilt from a fresh read.
        known_links_.clear();  // a link's facts may have changed with it
        heard_states_.reset();
        RefreshSessions(ReadLinksNow(LinkDetail::kStateAndRasCounters));
    }
    return changed;
}

}  // namespace host::live
