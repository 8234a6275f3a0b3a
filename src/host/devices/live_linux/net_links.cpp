// host/devices/live_linux: the interfaces read from /sys/class/net, and the counts and
// speeds the platform derives from links.
#include "host/devices/live_linux/net_links.h"

#include <net/if.h>

#include <algorithm>
#include <string_view>

namespace host::live {

namespace {

// A missing uevent means no WWAN; each line is trimmed and compared whole, so only an exact
// DEVTYPE=wwan line counts.
bool HasDevtypeWwan(const std::optional<std::string>& uevent) {
    if (!uevent) return false;
    std::string_view text = *uevent;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        if (line == "DEVTYPE=wwan") return true;
        // For a last line without a newline, `end` is npos, so the rest of the text is dropped and
        // the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return false;
}

}  // namespace

// IFNAMSIZ counts the terminating NUL, so a name of IFNAMSIZ characters is refused; refusing "/",
// "." and ".." keeps the name a single entry under /sys/class/net when it is appended to that
// path.
bool ValidLinkName(std::string_view name) {
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos;
}

LinkFacts ReadLinkFacts(const OpenFolder& folder) {
    LinkFacts facts;
    facts.wwan = HasDevtypeWwan(folder.ReadText("uevent", 4096));
    facts.wireless = folder.Exists("phy80211") || folder.Exists("wireless");
    return facts;
}

std::optional<uint64_t> ReadLinkSpeed(const OpenFolder& folder) {
    auto speed = folder.ReadSigned("speed");
    // A negative speed reads as unknown rather than being cast to a huge unsigned value.
    if (speed && *speed >= 0) return static_cast<uint64_t>(*speed);
    return std::nullopt;
}

std::vector<LinkInfo> ReadLinks(const FsRoot& root, LinkDetail detail, int* error) {
    std::vector<LinkInfo> links;
    for (const std::string& name : root.List("/sys/class/net", 4096, error)) {
        if (!ValidLinkName(name)) continue;
        OpenFolder folder(root, "/sys/class/net/" + name);
        auto ifindex = folder.ReadSigned("ifindex");
        // The range check comes before narrowing to int32_t, so an index that does not fit is
        // skipped rather than wrapped.
        if (!ifindex || *ifindex <= 0 || *ifindex > INT32_MAX) continue;  // not an interface
        LinkInfo link;
        link.name = name;
        link.ifindex = static_cast<int32_t>(*ifindex);
        auto type = folder.ReadUnsigned("type");
        link.type = type && *type <= UINT32_MAX ? static_cast<uint32_t>(*type) : 0;
        auto flags = folder.ReadHex("flags");
        auto operstate = folder.ReadWord("operstate");
        // Unreadable flags count as administratively up; an unreadable operstate leaves the link
        // down. Example: "unknown" with carrier 1 is up, while carrier 0 or an unreadable carrier
        // is down.
        bool admin_up = !flags || (*flags & IFF_UP);
        link.up = admin_up && operstate &&
                  (*operstate == "up" || (*operstate == "unknown" && folder.ReadUnsigned("carrier") == 1u));
        link.loopback = link.type == kLinkTypeLoopback || (flags && (*flags & IFF_LOOPBACK));
        link.ppp = link.type == kLinkTypePpp;
        const LinkFacts facts = ReadLinkFacts(folder);
        link.wwan = facts.wwan;
        link.wireless = facts.wireless;
        // IsRasLink reads up, loopback, ppp and wwan, so those must all be set above before this
        // choice of counters.
        if (detail == LinkDetail::kStateAndCounters ||
            (detail == LinkDetail::kStateAndRasCounters && IsRasLink(link))) {
            link.rx_bytes = folder.ReadUnsigned("statistics/rx_bytes").value_or(0);
            link.tx_bytes = folder.ReadUnsigned("statistics/tx_bytes").value_or(0);
            link.rx_packets = folder.ReadUnsigned("statistics/rx_packets").value_or(0);
            link.tx_packets = folder.ReadUnsigned("statistics/tx_packets").value_or(0);
            link.speed_mbps = ReadLinkSpeed(folder);
        }
        links.push_back(std::move(link));
    }
    // Ties on ifindex are broken by name so the order does not depend on the listing order.
    std::sort(links.begin(), links.end(), [](const LinkInfo& a, const LinkInfo& b) {
        return a.ifindex != b.ifindex ? a.ifindex < b.ifindex : a.name < b.name;
    });
    return links;
}

bool IsRasLink(const LinkInfo& link) {
    return link.up && !link.loopback && (link.ppp || link.wwan);
}

ConnectionCounts CountConnections(const std::vector<LinkInfo>& links) {
    ConnectionCounts counts;
    for (const LinkInfo& link : links) {
        // A link that is both PPP and WWAN counts toward both the modem and the cellular counts.
        if (!link.up || link.loopback) continue;
        ++counts.network;
        if (link.ppp) ++counts.modem;
        if (link.wwan) ++counts.cellular;
    }
    return counts;
}

// Example: a wireless bitrate of 540 (54 Mbit/s) gives 540 * 1000 = 540000; a bitrate of 0 falls
// back to speed_mbps, and 1000 Mbit/s gives 10000000.
uint32_t LinkSpeedIn100Bps(std::optional<uint32_t> wireless_bitrate_100kbps,
                           std::optional<uint64_t> speed_mbps) {
    uint64_t speed = 0;
    if (wireless_bitrate_100kbps && *wireless_bitrate_100kbps > 0)
        speed = SaturatingMultiply(*wireless_bitrate_100kbps, 1000);
    else if (speed_mbps)
        speed = SaturatingMultiply(*speed_mbps, 10000);
    // A result of 10^10, e.g. from 1000000 Mbit/s, is clamped to UINT32_MAX.
    return speed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(speed);
}

}  // namespace host::live
