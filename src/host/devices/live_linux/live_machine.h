// host/devices/live_linux: LiveMachine, the one object a live device asks for the
// machine's figures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/devices/live_linux/cpu_idle.h"
#include "host/devices/live_linux/failure_notice.h"
#include "host/devices/live_linux/fs_root.h"
#include "host/devices/live_linux/link_dump.h"
#include "host/devices/live_linux/link_events.h"
#include "host/devices/live_linux/memory_storage.h"
#include "host/devices/live_linux/modem_state.h"
#include "host/devices/live_linux/net_links.h"
#include "host/devices/live_linux/wireless_bitrate.h"

namespace host::live {

struct LiveOptions {
    std::string root = "/";               // where /proc and /sys are read
    std::string home;                     // empty: this user's home folder (read below the root)
    uint64_t clock_ticks_per_second = 0;  // /proc/stat's unit; 0: sysconf(_SC_CLK_TCK)
    std::function<uint64_t()> monotonic_ms;  // empty: CLOCK_MONOTONIC
    // Kernel services: null means the running kernel's when the root is "/", and none
    // for any other root (a fixture tree's links are not the kernel's).
    WirelessBitrateSource* bitrate = nullptr;
    LinkControl* link_control = nullptr;
    // The links' state and counters; without it (or when it fails) /sys/class/net is read.
    LinkStateSource* link_states = nullptr;
};

struct RasConnection {
    uint64_t id = 0;  // stable while the connection lives, never 0, never given twice
    std::string name;  // the interface's name
    uint32_t bytes_sent = 0;      // low 32 bits of the kernel's 64-bit counter
    uint32_t bytes_received = 0;
};

struct NicBinding {
    std::string name;
    uint32_t physical_medium = 0;  // 1: wireless LAN; 0: anything else
    bool connected = false;        // the link is up (operstate, carrier)
    uint32_t link_speed = 0;       // units of 100 bit/s, saturating; 0 when unknown
    uint64_t packets_sent = 0;
    uint64_t packets_received = 0;
};

class LiveMachine {
public:
    explicit LiveMachine(LiveOptions options = {});
    ~LiveMachine();
    LiveMachine(const LiveMachine&) = delete;
    LiveMachine& operator=(const LiveMachine&) = delete;

    // CLOCK_MONOTONIC in milliseconds, and its low 32 bits (GetTickCount).
    uint64_t MonotonicMilliseconds();
    uint32_t TickCount();
    // Idle + iowait of all CPUs divided by their number, in milliseconds, read from
    // /proc/stat on every call; never goes backwards. IdleTime is its low 32 bits
    // (GetIdleTime). While /proc/stat cannot be read the value stays where it was.
    // Each source that fails (these files, statvfs, /sys/class/net) says so on standard
    // error (see FailureNotice).
    uint64_t IdleMilliseconds();
    uint32_t IdleTime();

    // /proc/meminfo; nothing when it cannot be read or makes no sense.
    std::optional<MemoryFigures> Memory();
    // The file system that holds the home folder; nothing when it cannot be examined.
    std::optional<StorageFigures> Storage();

    // Every interface of /sys/class/net (or the link state source), in ifindex order.
    std::vector<LinkInfo> Links();
    // The shell's "Count" values: Network, Modem, Cellular; with the connected modems,
    // each counted once with its link (CountConnections).
    ConnectionCounts Counts();
    ConnectionCounts Counts(const std::vector<ConnectedModem>& modems);

    // Whether the figures are this machine's own (the root is "/"), not a fixture tree's.
    bool IsMachineRoot() const { return root_.IsMachineRoot(); }

    // PPP and WWAN links that are up, in the order they were first seen.
    std::vector<RasConnection> RasConnections();
    // Takes the connection's link down; false when no live connection has that id or
    // the user may not (nothing else happens then). A connection hung up is gone.
    bool HangUp(uint64_t id);

    // Whether the network bindings can be listed at all (/sys/class/net exists).
    bool HasNetworkBindings();
    // The non-loopback interfaces in ifindex order. With counters, wireless links report
    // the nl80211 bitrate when there is one, others the interface's speed. Without, the
    // packet counts and link speeds are 0, and while the kernel's link notifications are
    // heard the list is the one read after the last of them: listing the bindings then
    // costs nothing.
    std::vector<NicBinding> NicBindings(bool with_counters = true);

    // Kernel link notifications. StartLinkEvents opens the listener (true when it
    // listens); LinkEventDescriptor is its descriptor for poll() (-1 when not listening);
    // DrainLinkEvents reads what is waiting and answers whether the links changed, in
    // which case Counts() and RasConnections() may answer differently now.
    bool StartLinkEvents();
    int LinkEventDescriptor() const;
    bool DrainLinkEvents();

private:
    struct Session {
        uint64_t id = 0;
        std::string name;
        uint64_t bytes = 0;  // rx + tx when last seen: a drop means a new link
    };
    void RefreshSessions(const std::vector<LinkInfo>& links);
    // As ReadLinks, from the link state source when there is one. The state alone is kept
    // from one link notification to the next while the listener hears the kernel whose
    // links the source reads.
    std::vector<LinkInfo> ReadLinksNow(LinkDetail detail);
    std::vector<LinkInfo> ReadLinksAfresh(LinkDetail detail);

    // A link's fixed facts, read from sysfs once while its changes are heard.
    struct KnownLink {
        std::string name;
        LinkFacts facts;
        bool speed_read = false;
        std::optional<uint64_t> speed_mbps;
    };

    FsRoot root_;
    std::string home_;
    std::function<uint64_t()> monotonic_ms_;
    IdleCounter idle_;
    RereadFile proc_stat_;
    RereadFile meminfo_;
    FailureNotice proc_stat_notice_;
    FailureNotice meminfo_notice_;
    FailureNotice storage_notice_;
    FailureNotice links_notice_;
    std::unique_ptr<WirelessBitrateSource> own_bitrate_;
    std::unique_ptr<LinkControl> own_link_control_;
    WirelessBitrateSource* bitrate_ = nullptr;
    LinkControl* link_control_ = nullptr;
    std::unique_ptr<LinkStateSource> own_link_states_;
    LinkStateSource* link_states_ = nullptr;
    std::map<int32_t, KnownLink> known_links_;  // by ifindex
    bool has_network_folder_ = false;            // /sys/class/net was there once
    std::optional<std::vector<LinkInfo>> heard_states_;  // kStateOnly, since the last event
    LinkEventListener listener_;
    std::map<int32_t, Session> sessions_;  // by ifindex
    uint64_t next_session_id_ = 1;
};

}  // namespace host::live
