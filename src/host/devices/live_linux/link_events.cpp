// host/devices/live_linux: the rtnetlink listener drained of link notifications (wireless
// drivers' own events aside), and SIOCSIFFLAGS to take a link down.
#include "host/devices/live_linux/link_events.h"
#include "host/devices/live_linux/netlink_receive.h"
#include "host/devices/live_linux/netlink_walk.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::live {

bool LinkEventListener::Open() {
    if (fd_) return true;
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        notice_.Failed(errno);
        return false;
    }
    notice_.Worked();
    fd_ = std::move(fd);
    return true;
}

void LinkEventListener::Close() { fd_.reset(); }

namespace {

// Wireless drivers report their own events (a scan finished, a new access point) as
// RTM_NEWLINK carrying IFLA_WIRELESS; those change no link and can come several a second.
bool IsWirelessEvent(const nlmsghdr* message) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return false;
    NetlinkAttributes attributes = NetlinkAttributes::Of(message, sizeof(ifinfomsg));
    for (NetlinkAttribute attribute; attributes.Next(attribute);)
        if (attribute.type == IFLA_WIRELESS) return true;
    return false;
}

}  // namespace

bool ContainsLinkChange(const void* data, std::size_t length) {
    NetlinkMessages messages(data, length);
    while (const nlmsghdr* message = messages.Next()) {
        if (message->nlmsg_type == RTM_DELLINK) return true;
        if (message->nlmsg_type == RTM_NEWLINK && !IsWirelessEvent(message)) return true;
        if (message->nlmsg_type == NLMSG_DONE) break;
    }
    return false;
}

bool LinkEventListener::Drain() {
    if (!fd_) return false;
    bool changed = false;
    alignas(nlmsghdr) char buffer[16384];
    // Bounded: a storm of notifications is handled over several wakes of the caller's poll.
    for (int round = 0; round < 256; ++round) {
        const NetlinkPart received = ReceiveNetlink(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        const ssize_t got = received.length;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOBUFS) {  // notifications were dropped: assume something changed
                changed = true;
                continue;
            }
            break;  // EAGAIN: drained
        }
        if (got == 0) break;
        if (received.sender != 0) continue;  // only the kernel speaks for the links
        if (received.truncated) {
            changed = true;
            continue;
        }
        if (ContainsLinkChange(buffer, static_cast<std::size_t>(got))) changed = true;
    }
    return changed;
}

bool SetKernelLinkUp(const std::string& name, bool up) {
    if (name.empty() || name.size() >= IFNAMSIZ) return false;
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) fd.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    ifreq request {};
    std::memcpy(request.ifr_name, name.data(), name.size());
    if (::ioctl(fd.get(), SIOCGIFFLAGS, &request) != 0) return false;
    if (up) request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    else request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
    return ::ioctl(fd.get(), SIOCSIFFLAGS, &request) == 0;
}

bool KernelLinkControl::TakeDown(const std::string& name) { return SetKernelLinkUp(name, false); }

}  // namespace host::live
