// host/devices/live_linux: the rtnetlink link dump asked of the kernel, and its RTM_NEWLINK
// messages parsed into links.
#include "host/devices/live_linux/link_dump.h"
#include "host/devices/live_linux/netlink_receive.h"
#include "host/devices/live_linux/netlink_walk.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace host::live {

namespace {

// The kernel's operstate values (IF_OPER_UNKNOWN, IF_OPER_UP), as sysfs names "unknown" and "up".
constexpr uint8_t kOperUnknown = 0;
constexpr uint8_t kOperUp = 6;

// An answer part is at most a page or 32 KiB in the kernel; room for the largest.
constexpr std::size_t kReceiveBytes = 64 * 1024;

// One RTM_NEWLINK message; false when it is malformed or names no sound link.
bool ParseLink(const nlmsghdr* message, LinkInfo& link) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return false;
    ifinfomsg info;
    std::memcpy(&info, NLMSG_DATA(message), sizeof info);
    if (info.ifi_index <= 0) return false;
    link = LinkInfo();
    link.ifindex = info.ifi_index;
    link.type = info.ifi_type;
    std::optional<uint8_t> operstate, carrier;
    bool have_stats64 = false;
    NetlinkAttributes attributes = NetlinkAttributes::Of(message, sizeof(ifinfomsg));
    for (NetlinkAttribute attribute; attributes.Next(attribute);) {
        switch (attribute.type) {
        case IFLA_IFNAME:
            link.name.assign(attribute.payload, strnlen(attribute.payload, attribute.size));
            break;
        case IFLA_OPERSTATE:
            if (auto value = attribute.As<uint8_t>()) operstate = value;
            break;
        case IFLA_CARRIER:
            if (auto value = attribute.As<uint8_t>()) carrier = value;
            break;
        case IFLA_STATS64:
            // rx_packets, tx_packets, rx_bytes, tx_bytes come first.
            if (auto stats = attribute.As<std::array<uint64_t, 4>>()) {
                link.rx_packets = (*stats)[0];
                link.tx_packets = (*stats)[1];
                link.rx_bytes = (*stats)[2];
                link.tx_bytes = (*stats)[3];
                have_stats64 = true;
            }
            break;
        case IFLA_STATS:
            // The kernel sends the 32-bit copy after the 64-bit one; it never replaces it.
            if (auto stats = attribute.As<std::array<uint32_t, 4>>(); stats && !have_stats64) {
                link.rx_packets = (*stats)[0];
                link.tx_packets = (*stats)[1];
                link.rx_bytes = (*stats)[2];
                link.tx_bytes = (*stats)[3];
            }
            break;
        default:
            break;
        }
    }
    if (!ValidLinkName(link.name)) return false;
    const bool admin_up = info.ifi_flags & IFF_UP;
    link.up = admin_up && operstate && (*operstate == kOperUp || (*operstate == kOperUnknown && carrier == 1));
    link.loopback = link.type == kLinkTypeLoopback || (info.ifi_flags & IFF_LOOPBACK);
    link.ppp = link.type == kLinkTypePpp;
    return true;
}

}  // namespace

DumpPart ParseLinkDump(const void* data, std::size_t length, uint32_t sequence, std::vector<LinkInfo>& links,
                       const char** why) {
    const char* unused;
    if (!why) why = &unused;
    *why = nullptr;
    NetlinkMessages messages(data, length);
    while (const nlmsghdr* message = messages.Next()) {
        if (message->nlmsg_seq != sequence) continue;  // a late answer to an earlier question
        if (message->nlmsg_flags & NLM_F_DUMP_INTR) return DumpPart::kFailed;  // links changed meanwhile
        if (message->nlmsg_type == NLMSG_DONE) return DumpPart::kDone;
        if (message->nlmsg_type == NLMSG_ERROR || message->nlmsg_type == NLMSG_OVERRUN) {
            *why = "the kernel answered with an error";
            return DumpPart::kFailed;
        }
        if (message->nlmsg_type != RTM_NEWLINK) continue;
        LinkInfo link;
        if (!ParseLink(message, link)) {
            *why = "a link message without a sound name or index";
            return DumpPart::kFailed;
        }
        links.push_back(std::move(link));
    }
    // Bytes left over that do not make a whole message: the part was cut.
    if (messages.Whole()) return DumpPart::kMore;
    *why = "an answer cut short";
    return DumpPart::kFailed;
}

bool RtnetlinkLinkStates::Open() {
    if (fd_) return true;
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd) return false;
    // The kernel answers a dump at once; the time-out only guards against the unforeseen.
    timeval timeout {0, 500000};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    fd_ = std::move(fd);
    buffer_.resize(kReceiveBytes / sizeof(uint64_t));
    return true;
}

bool RtnetlinkLinkStates::Fail(std::vector<LinkInfo>& links, const char* why) {
    if (why) notice_.Failed(why);
    // What is left of the answer must not be taken for the next one's: start afresh.
    fd_.reset();
    links.clear();
    return false;
}

bool RtnetlinkLinkStates::Fail(std::vector<LinkInfo>& links, int error) {
    notice_.Failed(error);
    fd_.reset();
    links.clear();
    return false;
}

bool RtnetlinkLinkStates::ReadStates(std::vector<LinkInfo>& links) {
    links.clear();
    if (!Open()) return Fail(links, errno);
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence_;
    request.info.ifi_family = AF_UNSPEC;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request))
        return Fail(links, errno);
    // Bounded: a dump of a few thousand links fits in far fewer parts.
    for (int part = 0; part < 4096; ++part) {
        const NetlinkPart got = ReceiveNetlink(fd_.get(), buffer_.data(), buffer_.size() * sizeof(uint64_t), 0);
        if (got.length < 0 && errno == EINTR) continue;
        if (got.length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Fail(links, "no answer within half a second");
        if (got.length < 0) return Fail(links, errno);
        if (got.length == 0) return Fail(links, "the socket was closed");
        if (got.truncated) return Fail(links, "an answer longer than its buffer");
        if (got.sender != 0) continue;  // only the kernel answers
        const char* why = nullptr;
        DumpPart outcome =
            ParseLinkDump(buffer_.data(), static_cast<std::size_t>(got.length), sequence_, links, &why);
        if (outcome == DumpPart::kDone) {
            notice_.Worked();
            return true;
        }
        if (outcome == DumpPart::kFailed) return Fail(links, why);
    }
    return Fail(links, "an answer without end");
}

}  // namespace host::live
