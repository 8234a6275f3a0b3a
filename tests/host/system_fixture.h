// tests/host: a fixture for the system-service tests. It attaches the settable device with
// its own figures, checks that every test gives back what it opened, and resets the host
// between tests.
#pragma once

#include <gtest/gtest.h>

#include "fake_device.h"
#include "host/core/resources.h"
#include "host/shell/shell.h"
#include "platform/platform.h"

namespace system_test {

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GetTickCount is the device clock itself here.
        device.now = 1000;
        device.uptime = 0;
        device.idle = 400;
        device.memory = {40, 64u << 20, 24u << 20};
        device.store = {32u << 20, 16u << 20};
        host::ResetHost();
        host::AttachDevice(&device);
        host::SetScreenMetrics({240, 320});
    }
    void TearDown() override {
        for (const host::Leak& leak : host::Leaks())
            ADD_FAILURE() << leak.count << " " << host::ResourceKindName(leak.kind) << " left open";
        host::ResetHost();
        host::AttachDevice(nullptr);
    }

    test_support::FakeDevice device;
};

}  // namespace system_test
