// tests/live: what the tests of the live device share: a link-event source fired by hand
// on a descriptor the one wait watches, and a registry notification callback that records
// what it was told.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/devices/live_linux/live_device.h"
#include "platform/platform.h"

namespace live_test {

class FakeLinkEvents : public host::live::LinkEventSource {
public:
    FakeLinkEvents() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~FakeLinkEvents() override { ::close(fd_); }
    int Descriptor() override { return fd_; }
    bool Drain() override {
        uint64_t value = 0;
        return ::read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }
    void Fire() {
        const uint64_t one = 1;
        ASSERT_EQ(::write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }

private:
    int fd_;
};

// One notification: whether it carried a value (a deleted value comes without), and the
// DWORD it carried.
struct RegistryNotice {
    bool had_data;
    DWORD value;
};
// What RecordRegistryNotice was told, in order; a test clears it before it watches.
inline std::vector<RegistryNotice> g_registry_notices;

inline void RecordRegistryNotice(HREGNOTIFY, DWORD, const PBYTE data, const UINT size) {
    DWORD value = 0;
    if (data && size == sizeof value) std::memcpy(&value, data, sizeof value);
    g_registry_notices.push_back({data != nullptr, value});
}

}  // namespace live_test
