// fuzz: arbitrary bytes as a datagram answering a generic netlink question (the nl80211
// family's id, a station dump): its messages are walked within the datagram, each station
// message's bitrate and each controller message's family id read within the message.
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/devices/live_linux/wireless_bitrate.h"

using namespace host::live;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t sequence = 0;
    if (size >= sizeof(nlmsghdr)) std::memcpy(&sequence, data + offsetof(nlmsghdr, nlmsg_seq), sizeof sequence);
    std::size_t messages = 0;
    int error = 0;
    const AnswerPart part = ReadAnswerPart(data, size, sequence, [&](const nlmsghdr* message) {
        // Only whole messages, inside the datagram, are handed on.
        const auto* at = reinterpret_cast<const uint8_t*>(message);
        if (at < data || message->nlmsg_len < NLMSG_HDRLEN ||
            message->nlmsg_len > static_cast<std::size_t>(data + size - at))
            __builtin_trap();
        ++messages;
        (void)StationBitrate(message);
        (void)FamilyId(message);
    }, &error);
    if (part == AnswerPart::kRefused && error <= 0) __builtin_trap();
    if (messages > size / NLMSG_HDRLEN) __builtin_trap();
    return 0;
}
