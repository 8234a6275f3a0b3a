// host/devices/live_linux: reading the live Linux machine's figures (/proc, /sys, netlink).
#include "host/devices/live_linux/device_conversion.h"

namespace host::live {

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char lead = byte(i);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                         : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = 0;
        bool valid = length != 0 && i + length <= text.size();
        if (valid) {
            code = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                if ((byte(i + k) & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                code = (code << 6) | (byte(i + k) & 0x3F);
            }
        }
        // Overlong forms, surrogates and values beyond Unicode are invalid too.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

MemoryStatus ToMemoryStatus(const std::optional<MemoryFigures>& figures) {
    MemoryStatus status;
    if (!figures) return status;
    status.load_percent = figures->load_percent;
    status.total_phys = figures->total_bytes;
    status.avail_phys = figures->available_bytes;
    return status;
}

StoreStatus ToStoreStatus(const std::optional<StorageFigures>& figures) {
    StoreStatus status;
    if (!figures) return status;
    status.total = figures->total_bytes;
    status.free = figures->available_bytes;
    return status;
}

RasConnectionInfo ToRasConnectionInfo(const RasConnection& connection) {
    RasConnectionInfo info;
    info.id = connection.id;
    info.name = Utf16FromUtf8(connection.name);
    info.bytes_sent = connection.bytes_sent;
    info.bytes_received = connection.bytes_received;
    return info;
}

NicBindingInfo ToNicBindingInfo(const NicBinding& binding) {
    NicBindingInfo info;
    info.name = Utf16FromUtf8(binding.name);
    info.physical_medium = binding.physical_medium;
    info.connected = binding.connected;
    info.link_speed = binding.link_speed;
    info.packets_sent = binding.packets_sent;
    info.packets_received = binding.packets_received;
    return info;
}

}  // namespace host::live
