// host/devices/live_linux: reading the live Linux machine's figures (/proc, /sys, netlink).
#include "host/devices/live_linux/wireless_bitrate.h"
#include "host/devices/live_linux/netlink_receive.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::live {

namespace {

// Netlink attributes as a bounded walk: each one's stated length is checked against what
// is left before it is read, so a cut or lying message is never read past its end.
class Attributes {
public:
    Attributes(const void* data, std::size_t length) : at_(static_cast<const char*>(data)), left_(length) {}

    // The first attribute of that type, its payload in `payload`; false when there is none.
    bool Find(uint16_t wanted, const char*& payload, std::size_t& size) const {
        const char* at = at_;
        std::size_t left = left_;
        while (left >= sizeof(nlattr)) {
            nlattr attribute;
            std::memcpy(&attribute, at, sizeof attribute);
            if (attribute.nla_len < sizeof(nlattr) || attribute.nla_len > left) return false;
            if ((attribute.nla_type & NLA_TYPE_MASK) == wanted) {
                payload = at + NLA_HDRLEN;
                size = attribute.nla_len - NLA_HDRLEN;
                return true;
            }
            const std::size_t step = NLA_ALIGN(attribute.nla_len);
            if (step >= left) return false;
            at += step;
            left -= step;
        }
        return false;
    }
    std::optional<Attributes> Nested(uint16_t wanted) const {
        const char* payload;
        std::size_t size;
        if (!Find(wanted, payload, size)) return std::nullopt;
        return Attributes(payload, size);
    }

private:
    const char* at_;
    std::size_t left_;
};

// A netlink message's attributes after its fixed header of `header` bytes.
std::optional<Attributes> MessageAttributes(const nlmsghdr* message, std::size_t header) {
    if (!message || message->nlmsg_len < NLMSG_HDRLEN + NLMSG_ALIGN(header)) return std::nullopt;
    return Attributes(reinterpret_cast<const char*>(message) + NLMSG_HDRLEN + NLMSG_ALIGN(header),
                      message->nlmsg_len - NLMSG_HDRLEN - NLMSG_ALIGN(header));
}

// An answer part is at most a page or 32 KiB in the kernel; room for the largest.
constexpr std::size_t kReceiveBytes = 64 * 1024;

}  // namespace

std::optional<uint32_t> StationBitrate(const nlmsghdr* message) {
    auto attributes = MessageAttributes(message, GENL_HDRLEN);
    if (!attributes) return std::nullopt;
    auto station = attributes->Nested(NL80211_ATTR_STA_INFO);
    auto rate = station ? station->Nested(NL80211_STA_INFO_TX_BITRATE) : std::nullopt;
    if (!rate) return std::nullopt;
    const char* payload;
    std::size_t size;
    if (rate->Find(NL80211_RATE_INFO_BITRATE32, payload, size) && size >= sizeof(uint32_t)) {
        uint32_t wide;
        std::memcpy(&wide, payload, sizeof wide);
        return wide;
    }
    if (rate->Find(NL80211_RATE_INFO_BITRATE, payload, size) && size >= sizeof(uint16_t)) {
        uint16_t narrow;
        std::memcpy(&narrow, payload, sizeof narrow);
        return narrow;
    }
    return std::nullopt;
}

void Nl80211Bitrate::Close() {
    fd_.reset();
    family_ = -1;
}

bool Nl80211Bitrate::Send(uint16_t type, uint16_t flags, uint8_t command, uint16_t attribute_type,
                          const void* attribute, std::size_t attribute_size) {
    struct {
        nlmsghdr header;
        genlmsghdr genl;
        char attributes[64];
    } request {};
    const std::size_t attribute_length = NLA_HDRLEN + attribute_size;
    if (NLA_ALIGN(attribute_length) > sizeof request.attributes) return false;
    request.header.nlmsg_len = static_cast<uint32_t>(NLMSG_HDRLEN + GENL_HDRLEN + NLA_ALIGN(attribute_length));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
    request.header.nlmsg_seq = ++sequence_;
    request.genl.cmd = command;
    request.genl.version = 1;
    nlattr head {static_cast<uint16_t>(attribute_length), attribute_type};
    std::memcpy(request.attributes, &head, sizeof head);
    std::memcpy(request.attributes + NLA_HDRLEN, attribute, attribute_size);
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd_.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                    sizeof kernel) == static_cast<ssize_t>(request.header.nlmsg_len);
}

Nl80211Bitrate::Answer Nl80211Bitrate::Receive(const std::function<void(const nlmsghdr*)>& on_message) {
    if (buffer_.empty()) buffer_.resize(kReceiveBytes / sizeof(uint64_t));
    // Bounded: a station dump is a few parts.
    for (int part = 0; part < 1024; ++part) {
        const NetlinkPart got = ReceiveNetlink(fd_.get(), buffer_.data(), buffer_.size() * sizeof(uint64_t), 0);
        if (got.length < 0 && errno == EINTR) continue;
        if (got.length <= 0 || got.truncated) return Answer::kBroken;  // a time-out among them
        if (got.sender != 0) continue;
        auto* message = reinterpret_cast<const nlmsghdr*>(buffer_.data());
        int remaining = static_cast<int>(got.length);
        for (; NLMSG_OK(message, remaining); message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != sequence_) continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                nlmsgerr error;
                if (message->nlmsg_len < NLMSG_LENGTH(sizeof error)) return Answer::kBroken;
                std::memcpy(&error, NLMSG_DATA(message), sizeof error);
                // An acknowledgement ends an answer too.
                return error.error == 0 ? Answer::kAnswered : Answer::kRefused;
            }
            if (message->nlmsg_type == NLMSG_DONE) return Answer::kAnswered;
            on_message(message);
            if (!(message->nlmsg_flags & NLM_F_MULTI)) return Answer::kAnswered;
        }
    }
    return Answer::kBroken;
}

bool Nl80211Bitrate::Connect() {
    if (fd_) return true;
    if (unavailable_) return false;
    fd_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC));
    if (!fd_) return false;
    timeval timeout {0, 500000};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    static constexpr char kName[] = NL80211_GENL_NAME;
    int family = -1;
    bool answered = Send(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY, CTRL_ATTR_FAMILY_NAME, kName, sizeof kName) &&
                    Receive([&](const nlmsghdr* message) {
                        auto attributes = MessageAttributes(message, GENL_HDRLEN);
                        const char* payload;
                        std::size_t size;
                        if (message->nlmsg_type == GENL_ID_CTRL && attributes &&
                            attributes->Find(CTRL_ATTR_FAMILY_ID, payload, size) && size >= sizeof(uint16_t)) {
                            uint16_t id;
                            std::memcpy(&id, payload, sizeof id);
                            family = id;
                        }
                    }) == Answer::kAnswered;
    if (!answered || family < 0) {
        unavailable_ = true;
        Close();
        return false;
    }
    family_ = family;
    return true;
}

std::optional<uint32_t> Nl80211Bitrate::Bitrate100Kbps(int32_t ifindex) {
    if (ifindex <= 0 || !Connect()) return std::nullopt;
    std::optional<uint32_t> bitrate;
    const uint32_t index = static_cast<uint32_t>(ifindex);
    if (!Send(static_cast<uint16_t>(family_), NLM_F_DUMP, NL80211_CMD_GET_STATION, NL80211_ATTR_IFINDEX, &index,
              sizeof index)) {
        Close();
        return std::nullopt;
    }
    const Answer answer = Receive([&](const nlmsghdr* message) {
        // A station dump of an access point lists every peer: the first one stands for the link.
        if (!bitrate && message->nlmsg_type == family_) bitrate = StationBitrate(message);
    });
    // A refusal leaves the socket in step and is asked again next time as it is; unread
    // answers behind a time-out or a broken socket mean starting afresh.
    if (answer == Answer::kBroken) Close();
    if (answer != Answer::kAnswered) return std::nullopt;
    return bitrate;
}

}  // namespace host::live
