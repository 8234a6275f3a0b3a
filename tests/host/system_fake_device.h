// tests/host: a settable device and a fixture for the system-service tests. The fixture
// attaches the device, checks that every test gives back what it opened, and resets the
// host between tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/shell/shell.h"
#include "platform/platform.h"

namespace system_test {

// Each override returns its public field as it stands. Tests set the fields to shape what the
// platform calls report.
class FakeDevice : public host::NullDevice {
public:
    // Both Milliseconds and TickCount return this one field.
    uint32_t tick = 1000;
    uint32_t idle = 400;
    host::MemoryStatus memory{40, 64u << 20, 24u << 20};
    host::StoreStatus store{32u << 20, 16u << 20};
    std::u16string module_path = u"\\Program Files\\Vantlow\\Vantlow.exe";
    // Looked up by exact path with std::map::find, so letter case matters. A hit returns a copy of
    // the bytes.
    std::map<std::u16string, std::vector<uint8_t>> files;
    std::vector<host::RasConnectionInfo> ras;
    std::vector<uint64_t> hung_up;
    bool ndis = true;
    std::vector<host::NicBindingInfo> nics;

    uint64_t Milliseconds() override { return tick; }
    uint32_t TickCount() override { return tick; }
    uint32_t IdleTime() override { return idle; }
    host::MemoryStatus Memory() override { return memory; }
    host::StoreStatus Storage() override { return store; }
    std::u16string ModulePath() override { return module_path; }
    std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path) override {
        auto it = files.find(std::u16string(path));
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::vector<host::RasConnectionInfo> RasConnections() override { return ras; }
    // Removes the first connection with this id and records the id, so later RasConnections calls
    // omit it. An unknown id returns false and records nothing.
    bool HangUpRasConnection(uint64_t id) override {
        auto it = std::find_if(ras.begin(), ras.end(), [id](auto& c) { return c.id == id; });
        if (it == ras.end()) return false;
        hung_up.push_back(id);
        ras.erase(it);
        return true;
    }
    bool HasNdisDriver() override { return ndis; }
    std::vector<host::NicBindingInfo> NicBindings() override { return nics; }
};

class SystemTest : public ::testing::Test {
protected:
    // The host is reset before the device is attached, so nothing from an earlier test carries
    // over.
    void SetUp() override {
        host::ResetHost();
        host::AttachDevice(&device);
        host::SetScreenMetrics({240, 320});
    }
    // Each resource kind still live is reported as a test failure. The host is then reset and the
    // device detached before the member is destroyed.
    void TearDown() override {
        for (const host::Leak& leak : host::Leaks())
            ADD_FAILURE() << leak.count << " " << host::ResourceKindName(leak.kind) << " left open";
        host::ResetHost();
        host::AttachDevice(nullptr);
    }

    // Attached by address in SetUp, so it must stay attached no longer than the fixture lives.
    FakeDevice device;
};

}  // namespace system_test
