// fuzz: arbitrary bytes as a datagram from the kernel's rtnetlink socket, read as a part of
// a link dump and as link notifications: nothing is read past the datagram (the sanitizer
// watches its exact end), and every link taken from it is sound.
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/devices/live_linux/link_dump.h"
#include "host/devices/live_linux/link_events.h"
#include "host/devices/live_linux/net_links.h"

using namespace host::live;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libFuzzer hands the input in a block of its own, aligned as a receive buffer is.
    uint32_t sequence = 0;
    if (size >= sizeof(nlmsghdr)) std::memcpy(&sequence, data + offsetof(nlmsghdr, nlmsg_seq), sizeof sequence);

    std::vector<LinkInfo> links;
    const char* why = nullptr;
    const DumpPart part = ParseLinkDump(data, size, sequence, links, &why);
    for (const LinkInfo& link : links) {
        if (!ValidLinkName(link.name) || link.ifindex <= 0) __builtin_trap();
        if (link.ppp != (link.type == kLinkTypePpp)) __builtin_trap();
    }
    if (part != DumpPart::kFailed && why) __builtin_trap();  // a reason only for a failure

    (void)ContainsLinkChange(data, size);

    // Data that is not aligned for the headers holds no message at all.
    if (size > 1) {
        std::vector<LinkInfo> none;
        if (ParseLinkDump(data + 1, size - 1, sequence, none) != DumpPart::kFailed || !none.empty()) __builtin_trap();
        if (ContainsLinkChange(data + 1, size - 1)) __builtin_trap();
    }
    return 0;
}
