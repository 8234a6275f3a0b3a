// host/devices/live_linux: link changes heard from the kernel (rtnetlink notifications),
// and taking a link down.
#pragma once

#include <cstddef>
#include <string>

#include "host/core/unique_fd.h"
#include "host/devices/live_linux/failure_notice.h"

namespace host::live {

// Listens to the kernel's link notifications (NETLINK_ROUTE, group RTMGRP_LINK). The
// descriptor is for the caller's poll(); when it is readable the caller drains it.
class LinkEventListener {
public:
    // Opens the socket (non-blocking, close-on-exec); true when listening. Opening again
    // while open does nothing. A socket refused says so on standard error (FailureNotice).
    bool Open();
    void Close();
    // The socket, or -1 when closed.
    int Descriptor() const { return fd_.get(); }

    // Reads every message waiting, without blocking. True when a link appeared, went,
    // or changed, or when notifications were lost (the socket's buffer overflowed), so
    // the caller reads the links again. Messages not from the kernel are ignored.
    bool Drain();

private:
    UniqueFd fd_;
    FailureNotice notice_{"rtnetlink link notifications",
                          "link changes are not heard: the connection counts stay as they were at start"};
};

// Whether a buffer of netlink messages holds a link notification (RTM_NEWLINK or
// RTM_DELLINK), wireless drivers' own events (IFLA_WIRELESS) aside. Malformed or
// truncated messages end the scan.
bool ContainsLinkChange(const void* data, std::size_t length);

// Takes a network link down where the user may.
class LinkControl {
public:
    virtual ~LinkControl() = default;
    // Clears the link's up flag; false when it does not exist or the user may not.
    virtual bool TakeDown(const std::string& name) = 0;
};

// SIOCSIFFLAGS on the running kernel (needs CAP_NET_ADMIN in the link's namespace).
class KernelLinkControl final : public LinkControl {
public:
    bool TakeDown(const std::string& name) override;
};

// Sets or clears the up flag of a link of the running kernel; false on any failure.
bool SetKernelLinkUp(const std::string& name, bool up);

}  // namespace host::live
