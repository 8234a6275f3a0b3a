// host/devices/live_linux: one datagram from a netlink socket, with who sent it and whether it
// was cut short, for the link dump, the link events and the nl80211 questions alike.
#pragma once

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

namespace host::live {

struct NetlinkPart {
    ssize_t length = -1;      // recvmsg's result: -1 with errno on failure
    uint32_t sender = 0;      // the sender's port: 0 is the kernel
    bool truncated = false;   // longer than the buffer
};

inline NetlinkPart ReceiveNetlink(int fd, void* buffer, std::size_t size, int flags) {
    sockaddr_nl sender {};
    iovec part {buffer, size};
    msghdr header {};
    header.msg_name = &sender;
    header.msg_namelen = sizeof sender;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    NetlinkPart received;
    received.length = ::recvmsg(fd, &header, flags);
    received.sender = sender.nl_pid;
    received.truncated = (header.msg_flags & MSG_TRUNC) != 0;
    return received;
}

}  // namespace host::live
