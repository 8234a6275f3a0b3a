// host/devices/live_linux: reading the live Linux machine's figures (/proc, /sys, netlink).
#include "host/devices/live_linux/wireless_bitrate.h"

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace host::live {

namespace {

const nlattr* Nested(const nlattr* parent, int wanted) {
    if (!parent) return nullptr;
    const nlattr* attribute;
    int remaining;
    // nla_for_each_nested checks each attribute's length against what is left.
    nla_for_each_nested(attribute, parent, remaining) {
        if (nla_type(attribute) == wanted) return attribute;
    }
    return nullptr;
}

}  // namespace

std::optional<uint32_t> StationBitrate(const nlmsghdr* message) {
    if (!message || message->nlmsg_len < NLMSG_HDRLEN + GENL_HDRLEN) return std::nullopt;
    auto* header = const_cast<nlmsghdr*>(message);
    if (!genlmsg_valid_hdr(header, 0)) return std::nullopt;
    const nlattr* station = nlmsg_find_attr(header, GENL_HDRLEN, NL80211_ATTR_STA_INFO);
    const nlattr* rate = Nested(station, NL80211_STA_INFO_TX_BITRATE);
    if (!rate) return std::nullopt;
    if (const nlattr* wide = Nested(rate, NL80211_RATE_INFO_BITRATE32);
        wide && nla_len(wide) >= static_cast<int>(sizeof(uint32_t)))
        return nla_get_u32(const_cast<nlattr*>(wide));
    if (const nlattr* narrow = Nested(rate, NL80211_RATE_INFO_BITRATE);
        narrow && nla_len(narrow) >= static_cast<int>(sizeof(uint16_t)))
        return nla_get_u16(const_cast<nlattr*>(narrow));
    return std::nullopt;
}

Nl80211Bitrate::~Nl80211Bitrate() { Close(); }

void Nl80211Bitrate::Close() {
    if (socket_) nl_socket_free(socket_);
    socket_ = nullptr;
    family_ = -1;
}

bool Nl80211Bitrate::Connect() {
    if (socket_) return true;
    if (unavailable_) return false;
    socket_ = nl_socket_alloc();
    if (!socket_) return false;
    if (genl_connect(socket_) < 0) {
        Close();
        return false;
    }
    timeval timeout {0, 500000};
    setsockopt(nl_socket_get_fd(socket_), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    family_ = genl_ctrl_resolve(socket_, NL80211_GENL_NAME);
    if (family_ < 0) {
        unavailable_ = true;
        Close();
        return false;
    }
    return true;
}

namespace {

struct Answer {
    std::optional<uint32_t> bitrate;
};

int OnStation(nl_msg* message, void* context) {
    auto* answer = static_cast<Answer*>(context);
    // A station dump of an access point lists every peer: the first one stands for the link.
    if (answer && !answer->bitrate) answer->bitrate = StationBitrate(nlmsg_hdr(message));
    return NL_SKIP;
}

}  // namespace

std::optional<uint32_t> Nl80211Bitrate::Bitrate100Kbps(int32_t ifindex) {
    if (ifindex <= 0 || !Connect()) return std::nullopt;
    nl_msg* request = nlmsg_alloc();
    if (!request) return std::nullopt;
    Answer answer;
    bool sent = genlmsg_put(request, NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, NLM_F_DUMP,
                            NL80211_CMD_GET_STATION, 0) &&
                nla_put_u32(request, NL80211_ATTR_IFINDEX, static_cast<uint32_t>(ifindex)) == 0 &&
                nl_socket_modify_cb(socket_, NL_CB_VALID, NL_CB_CUSTOM, OnStation, &answer) == 0 &&
                nl_send_auto(socket_, request) >= 0;
    nlmsg_free(request);
    if (!sent || nl_recvmsgs_default(socket_) < 0) {
        // A time-out or a broken socket leaves unread answers behind: start afresh next time.
        // (A plain error answer, such as an interface that is gone, also lands here.)
        Close();
        return std::nullopt;
    }
    nl_socket_modify_cb(socket_, NL_CB_VALID, NL_CB_CUSTOM, OnStation, nullptr);
    return answer.bitrate;
}

}  // namespace host::live
