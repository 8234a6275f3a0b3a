// host/devices/live_linux: nl80211 over a generic netlink socket of its own: the family
// looked up once, station questions asked, their answers parsed within their bounds.
#include "host/devices/live_linux/wireless_bitrate.h"
#include "host/devices/live_linux/netlink_receive.h"
#include "host/devices/live_linux/netlink_walk.h"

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

// An answer part is at most a page or 32 KiB in the kernel; room for the largest.
constexpr std::size_t kReceiveBytes = 64 * 1024;

}  // namespace

std::optional<uint32_t> StationBitrate(const nlmsghdr* message) {
    auto station = NetlinkAttributes::Of(message, GENL_HDRLEN).Nested(NL80211_ATTR_STA_INFO);
    auto rate = station ? station->Nested(NL80211_STA_INFO_TX_BITRATE) : std::nullopt;
    if (!rate) return std::nullopt;
    if (auto wide = rate->Find(NL80211_RATE_INFO_BITRATE32)) {
        if (auto value = wide->As<uint32_t>()) return value;
    }
    if (auto narrow = rate->Find(NL80211_RATE_INFO_BITRATE)) {
        if (auto value = narrow->As<uint16_t>()) return *value;
    }
    return std::nullopt;
}

std::optional<uint16_t> FamilyId(const nlmsghdr* message) {
    if (!message || message->nlmsg_type != GENL_ID_CTRL) return std::nullopt;
    auto id = NetlinkAttributes::Of(message, GENL_HDRLEN).Find(CTRL_ATTR_FAMILY_ID);
    return id ? id->As<uint16_t>() : std::nullopt;
}

AnswerPart ReadAnswerPart(const void* data, std::size_t length, uint32_t sequence,
                          const std::function<void(const nlmsghdr*)>& on_message, int* error) {
    NetlinkMessages messages(data, length);
    while (const nlmsghdr* message = messages.Next()) {
        if (message->nlmsg_seq != sequence) continue;
        if (message->nlmsg_type == NLMSG_ERROR) {
            nlmsgerr answer;
            if (message->nlmsg_len < NLMSG_LENGTH(sizeof answer)) return AnswerPart::kBroken;
            std::memcpy(&answer, NLMSG_DATA(message), sizeof answer);
            // An acknowledgement ends an answer too.
            if (answer.error == 0) return AnswerPart::kAnswered;
            // The kernel sends the error number negated; a positive one is taken as it is.
            if (error) *error = answer.error > 0 ? answer.error : answer.error == INT32_MIN ? INT32_MAX : -answer.error;
            return AnswerPart::kRefused;
        }
        if (message->nlmsg_type == NLMSG_DONE) return AnswerPart::kAnswered;
        on_message(message);
        if (!(message->nlmsg_flags & NLM_F_MULTI)) return AnswerPart::kAnswered;
    }
    return AnswerPart::kMore;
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

AnswerPart Nl80211Bitrate::Receive(const std::function<void(const nlmsghdr*)>& on_message) {
    if (buffer_.empty()) buffer_.resize(kReceiveBytes / sizeof(uint64_t));
    // Bounded: a station dump is a few parts.
    for (int part = 0; part < 1024; ++part) {
        const NetlinkPart got = ReceiveNetlink(fd_.get(), buffer_.data(), buffer_.size() * sizeof(uint64_t), 0);
        if (got.length < 0 && errno == EINTR) continue;
        if (got.length <= 0 || got.truncated) return AnswerPart::kBroken;  // a time-out among them
        if (got.sender != 0) continue;
        const AnswerPart answer =
            ReadAnswerPart(buffer_.data(), static_cast<std::size_t>(got.length), sequence_, on_message);
        if (answer != AnswerPart::kMore) return answer;
    }
    return AnswerPart::kBroken;
}

bool Nl80211Bitrate::Connect() {
    if (fd_) return true;
    if (unavailable_) return false;
    fd_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC));
    if (!fd_) {
        notice_.Failed(errno);
        return false;
    }
    timeval timeout {0, 500000};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    static constexpr char kName[] = NL80211_GENL_NAME;
    int family = -1;
    if (!Send(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY, CTRL_ATTR_FAMILY_NAME, kName, sizeof kName)) {
        notice_.Failed(errno);
        unavailable_ = true;
        Close();
        return false;
    }
    const AnswerPart answer = Receive([&](const nlmsghdr* message) {
        if (auto id = FamilyId(message)) family = *id;
    });
    if (answer != AnswerPart::kAnswered || family < 0) {
        notice_.Failed(answer == AnswerPart::kBroken ? "no answer from the generic netlink controller"
                                                     : "this kernel has no nl80211 family");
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
        notice_.Failed(errno);
        Close();
        return std::nullopt;
    }
    const AnswerPart answer = Receive([&](const nlmsghdr* message) {
        // A station dump of an access point lists every peer: the first one stands for the link.
        if (!bitrate && message->nlmsg_type == family_) bitrate = StationBitrate(message);
    });
    // A refusal leaves the socket in step and is asked again next time as it is; unread
    // answers behind a time-out or a broken socket mean starting afresh.
    if (answer == AnswerPart::kBroken) {
        notice_.Failed("no answer to a station question");
        Close();
        return std::nullopt;
    }
    notice_.Worked();  // a refusal is about the interface, not the socket
    if (answer != AnswerPart::kAnswered) return std::nullopt;
    return bitrate;
}

}  // namespace host::live
