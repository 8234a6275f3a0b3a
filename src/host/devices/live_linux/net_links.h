// host/devices/live_linux: the network interfaces of /sys/class/net and what the platform
// makes of them: connection counts, RAS links, link speeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/devices/live_linux/fs_root.h"

namespace host::live {

// Interface types of /sys/class/net/NAME/type (the kernel's ARPHRD_ values).
constexpr uint32_t kLinkTypePpp = 512;
constexpr uint32_t kLinkTypeRawIp = 519;
constexpr uint32_t kLinkTypeLoopback = 772;

struct LinkInfo {
    std::string name;
    int32_t ifindex = 0;
    uint32_t type = 0;
    bool up = false;        // administratively up and the link is working (see ReadLinks)
    bool loopback = false;  // type 772 or the loopback flag
    bool ppp = false;       // type 512
    bool wwan = false;      // DEVTYPE=wwan in its uevent
    bool wireless = false;  // a phy80211 or wireless entry
    uint64_t rx_bytes = 0;
    uint64_t tx_bytes = 0;
    uint64_t rx_packets = 0;
    uint64_t tx_packets = 0;
    std::optional<uint64_t> speed_mbps;  // absent when unknown, unreadable or negative
};

// Every interface with a readable positive ifindex, in ifindex order. An interface is up
// when its flags have IFF_UP (or there are no readable flags) and its operstate is "up",
// or "unknown" with carrier 1 (loopback, PPP and many tunnels never report "up").
// Unreadable counters are 0. Counters and speed are read only as asked: for no link,
// for the RAS links (see IsRasLink) or for all.
// `error` receives the error number when /sys/class/net cannot be listed, 0 when it can.
enum class LinkDetail { kStateOnly, kStateAndRasCounters, kStateAndCounters };
std::vector<LinkInfo> ReadLinks(const FsRoot& root, LinkDetail detail = LinkDetail::kStateAndCounters,
                                int* error = nullptr);

// A name /sys/class/net can hold: not empty, shorter than IFNAMSIZ, no "/", not "." or "..".
bool ValidLinkName(std::string_view name);

// What a link's /sys/class/net folder says that stays as long as the link does.
struct LinkFacts {
    bool wwan = false;      // DEVTYPE=wwan in its uevent
    bool wireless = false;  // a phy80211 or wireless entry
};
LinkFacts ReadLinkFacts(const OpenFolder& folder);
// The folder's speed file in Mbit/s; nothing when unknown, unreadable or negative.
std::optional<uint64_t> ReadLinkSpeed(const OpenFolder& folder);

// Whether a link is a RAS connection: a PPP or WWAN link that is up.
bool IsRasLink(const LinkInfo& link);

// The shell's connection counts.
struct ConnectionCounts {
    uint32_t network = 0;   // links up, loopback excluded
    uint32_t modem = 0;     // PPP links up
    uint32_t cellular = 0;  // WWAN links up
    bool operator==(const ConnectionCounts&) const = default;
};
ConnectionCounts CountConnections(const std::vector<LinkInfo>& links);

// Link speed in units of 100 bit/s, saturating at 0xFFFFFFFF: a wireless bitrate in
// units of 100 kbit/s when there is one, else the interface's speed in Mbit/s, else 0.
uint32_t LinkSpeedIn100Bps(std::optional<uint32_t> wireless_bitrate_100kbps,
                           std::optional<uint64_t> speed_mbps);

}  // namespace host::live
