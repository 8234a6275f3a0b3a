// host/devices/live_linux: every link's state and counters at once, from one rtnetlink
// link dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/devices/live_linux/failure_notice.h"
#include "host/devices/live_linux/net_links.h"

namespace host::live {

// Where the links' changing figures come from: name, ifindex, type, up, loopback, ppp and
// the four counters of every link. The links' fixed facts (wwan, wireless, speed) are
// not part of it: they stay with /sys/class/net.
class LinkStateSource {
public:
    virtual ~LinkStateSource() = default;
    // Replaces `links` with every link, in any order; false when the figures cannot be had
    // now (the caller then reads /sys/class/net instead).
    virtual bool ReadStates(std::vector<LinkInfo>& links) = 0;
    // True when these are the running kernel's links, whose every change its link
    // notifications announce: a list read after the last notification is still true.
    virtual bool AnnouncedByKernel() const { return false; }
};

// One received part of an RTM_GETLINK dump's answer, its RTM_NEWLINK messages appended to
// `links`. Messages of another sequence number are skipped; an error message, a message
// cut short or a link with a bad name or index spoil the whole answer, and `why` then
// names what was wrong; it stays null when the links only changed during the dump, which
// also spoils it (asking again will do).
enum class DumpPart { kMore, kDone, kFailed };
DumpPart ParseLinkDump(const void* data, std::size_t length, uint32_t sequence, std::vector<LinkInfo>& links,
                       const char** why = nullptr);

// The running kernel's links through an rtnetlink socket opened on first use and kept.
// A dump that fails says so on standard error (FailureNotice).
class RtnetlinkLinkStates final : public LinkStateSource {
public:
    bool ReadStates(std::vector<LinkInfo>& links) override;
    bool AnnouncedByKernel() const override { return true; }

private:
    bool Open();
    bool Fail(std::vector<LinkInfo>& links, const char* why);
    bool Fail(std::vector<LinkInfo>& links, int error);

    FailureNotice notice_{"rtnetlink link dump", "the links are read from /sys/class/net"};
    UniqueFd fd_;
    uint32_t sequence_ = 0;
    std::vector<uint64_t> buffer_;  // 8-byte aligned for the message headers
};

}  // namespace host::live
