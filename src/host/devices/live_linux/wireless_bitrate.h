// host/devices/live_linux: the bitrate of a wireless link, asked of the kernel's nl80211
// family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/devices/live_linux/failure_notice.h"

struct nlmsghdr;

namespace host::live {

class WirelessBitrateSource {
public:
    virtual ~WirelessBitrateSource() = default;
    // The transmit bitrate of the interface's link in units of 100 kbit/s; nothing when
    // the interface has no station or the kernel does not say.
    virtual std::optional<uint32_t> Bitrate100Kbps(int32_t ifindex) = 0;
};

// The station's transmit bitrate in one nl80211 station message (NL80211_CMD_NEW_STATION):
// the 32-bit rate when present, else the 16-bit one; nothing when the message lacks them
// or is malformed.
std::optional<uint32_t> StationBitrate(const nlmsghdr* message);

// How far one received part of the answer to a generic netlink request goes: more parts
// to come, the answer complete, a refusal (an error answer, such as for an interface
// that is gone: the socket stays in step), or a broken answer (cut short or malformed).
enum class AnswerPart { kMore, kAnswered, kRefused, kBroken };
// Hands each message of one received part that answers request `sequence` to
// `on_message` (other requests' late answers are passed over) and says how far the
// answer went. `error` receives a refusal's error number.
AnswerPart ReadAnswerPart(const void* data, std::size_t length, uint32_t sequence,
                          const std::function<void(const nlmsghdr*)>& on_message, int* error = nullptr);
// The family id in the generic netlink controller's answer (CTRL_CMD_NEWFAMILY); nothing
// when the message has none.
std::optional<uint16_t> FamilyId(const nlmsghdr* message);

// Asks nl80211 through a generic netlink socket of its own, opened on first use and kept;
// each question waits at most half a second for its answer. A kernel without nl80211, or
// a socket that fails, says so on standard error (FailureNotice).
class Nl80211Bitrate final : public WirelessBitrateSource {
public:
    std::optional<uint32_t> Bitrate100Kbps(int32_t ifindex) override;

private:
    bool Connect();
    void Close();
    // One request with one attribute; false when it could not be sent.
    bool Send(uint16_t type, uint16_t flags, uint8_t command, uint16_t attribute_type, const void* attribute,
              std::size_t attribute_size);
    // The answer to the last request, each message of it handed to `on_message`: never
    // kMore. A time-out or a broken socket is kBroken and leaves unread answers behind.
    AnswerPart Receive(const std::function<void(const nlmsghdr*)>& on_message);

    UniqueFd fd_;
    uint32_t sequence_ = 0;
    std::vector<uint64_t> buffer_;  // 8-byte aligned for the message headers
    int family_ = -1;
    bool unavailable_ = false;  // no nl80211 in this kernel: do not ask again
    FailureNotice notice_{"nl80211", "wireless links report their interfaces' speed instead of their bitrate"};
};

}  // namespace host::live
