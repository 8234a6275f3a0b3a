// host/devices/live_linux: the one bounded walk over netlink lists, for the messages of a
// received datagram and the attributes of a message or of a nested attribute alike, so
// that no message the kernel (or anyone) sends is ever read past its end.
#pragma once

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace host::live {

// A netlink list is records one after the other, each starting with its own length
// (header included) and padded to 4 bytes. A record is taken when its header fits in
// what is left and its stated length lies between its header's size and what is left;
// the walk then steps over the record and its padding, all in counts of bytes left that
// never go below zero. The last record may lack its padding (a message whose length is
// not a multiple of 4 ends with such an attribute): it is taken, and the walk ends there.
class RecordWalk {
public:
    RecordWalk(const void* data, std::size_t length, std::size_t header_size, std::size_t length_field_size)
        : at_(static_cast<const char*>(data)), left_(data ? length : 0), header_(header_size),
          length_field_(length_field_size) {}

    // The next record and its stated length; false at the end of the list or at a record
    // that does not fit, which ends the walk.
    bool Next(const char*& record, std::size_t& length) {
        if (left_ == 0) return false;
        if (left_ < header_) return Stop();
        std::size_t stated = 0;
        if (length_field_ == sizeof(uint32_t)) {
            uint32_t field;
            std::memcpy(&field, at_, sizeof field);
            stated = field;
        } else {
            uint16_t field;
            std::memcpy(&field, at_, sizeof field);
            stated = field;
        }
        if (stated < header_ || stated > left_) return Stop();
        record = at_;
        length = stated;
        const std::size_t step = (stated + 3) & ~std::size_t{3};
        if (step > left_) {
            cut_ = true;  // the padding is missing: nothing can follow
            left_ = 0;
        } else {
            at_ += step;
            left_ -= step;
        }
        return true;
    }

    // Whether the records took every byte of the list, padding included.
    bool Whole() const { return left_ == 0 && !cut_; }

private:
    bool Stop() {
        cut_ = true;
        left_ = 0;
        return false;
    }

    const char* at_;
    std::size_t left_;
    std::size_t header_;
    std::size_t length_field_;
    bool cut_ = false;
};

// The messages of one received datagram. The data must be 4-byte aligned, as a receive
// buffer is; other data holds no message.
class NetlinkMessages {
public:
    NetlinkMessages(const void* data, std::size_t length)
        : walk_(Aligned(data) ? data : nullptr, length, NLMSG_HDRLEN, sizeof(uint32_t)),
          misaligned_(!Aligned(data)) {}

    // The next whole message (its nlmsg_len bytes all lie in the data), or null at the end.
    const nlmsghdr* Next() {
        const char* record;
        std::size_t length;
        if (!walk_.Next(record, length)) return nullptr;
        return reinterpret_cast<const nlmsghdr*>(record);
    }
    // Whether the messages took every byte: false when the data ends inside a message.
    bool Whole() const { return walk_.Whole() && !misaligned_; }

private:
    static bool Aligned(const void* data) { return reinterpret_cast<uintptr_t>(data) % alignof(nlmsghdr) == 0; }

    RecordWalk walk_;
    bool misaligned_;
};

struct NetlinkAttribute {
    uint16_t type = 0;  // as sent, with the nested and byte-order flags
    const char* payload = nullptr;
    std::size_t size = 0;

    uint16_t Kind() const { return static_cast<uint16_t>(type & NLA_TYPE_MASK); }
    // The payload as a T when it is at least that long (attributes are only 4-byte aligned).
    template <typename T>
    std::optional<T> As() const {
        if (size < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, payload, sizeof value);
        return value;
    }
};

// A list of attributes: rtnetlink's rtattr and generic netlink's nlattr share the layout.
class NetlinkAttributes {
public:
    NetlinkAttributes(const void* data, std::size_t length) : data_(data), length_(length), walk_(Walk()) {}

    // The attributes after a message's fixed header of `fixed_header` bytes (ifinfomsg,
    // genlmsghdr); none when the message is shorter than that. The message's nlmsg_len
    // bytes must lie in memory, as NetlinkMessages hands them out.
    static NetlinkAttributes Of(const nlmsghdr* message, std::size_t fixed_header) {
        const std::size_t start = NLMSG_HDRLEN + NLMSG_ALIGN(fixed_header);
        if (!message || message->nlmsg_len < start) return NetlinkAttributes(nullptr, 0);
        return NetlinkAttributes(reinterpret_cast<const char*>(message) + start, message->nlmsg_len - start);
    }

    // The next attribute; false at the end of the list or at one that does not fit.
    bool Next(NetlinkAttribute& attribute) {
        const char* record;
        std::size_t length;
        if (!walk_.Next(record, length)) return false;
        nlattr head;
        std::memcpy(&head, record, sizeof head);
        attribute.type = head.nla_type;
        attribute.payload = record + NLA_HDRLEN;
        attribute.size = length - NLA_HDRLEN;
        return true;
    }

    // The first attribute of that kind (flags aside), searched from the list's start.
    std::optional<NetlinkAttribute> Find(uint16_t kind) const {
        NetlinkAttributes all(data_, length_);
        NetlinkAttribute attribute;
        while (all.Next(attribute))
            if (attribute.Kind() == kind) return attribute;
        return std::nullopt;
    }
    // The attributes nested in the first attribute of that kind.
    std::optional<NetlinkAttributes> Nested(uint16_t kind) const {
        auto outer = Find(kind);
        if (!outer) return std::nullopt;
        return NetlinkAttributes(outer->payload, outer->size);
    }

private:
    RecordWalk Walk() const { return RecordWalk(data_, length_, NLA_HDRLEN, sizeof(uint16_t)); }

    const void* data_;
    std::size_t length_;
    RecordWalk walk_;
};

}  // namespace host::live
