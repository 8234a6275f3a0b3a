// tests/program: a fixture that runs the program on the settable handset and screen and
// isolates the program's statics.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_device.h"
#include "host/core/resources.h"
#include "host/shell/shell.h"

#include "window/meter_registry.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace program_test {

using test_support::FakeDevice;
using test_support::FakeView;
using test_support::Utf16File;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetHost();
        host::AttachDevice(&device);
        host::AttachView(&display);
        host::SetScreenMetrics({480, 640});
        saved_settings = Settings;
        // Every test sees the registry as a run with all meters builds it: CPU, RAS, NDIS.
        meterRegistry.Clear();
        meterRegistry.Append(&cpuMeter);
        meterRegistry.Append(&rasMeter);
        meterRegistry.Append(&ndisMeter);
    }

    void TearDown() override {
        for (MeterWindow** slot : {&cpuMeter, &rasMeter, &ndisMeter}) {
            if (*slot == nullptr) continue;
            if ((*slot)->hwnd != nullptr && IsWindow((*slot)->hwnd)) DestroyWindow((*slot)->hwnd);
            delete *slot;
            *slot = nullptr;
        }
        savedTaskbarProc = nullptr;
        Settings = saved_settings;
        for (const host::Leak& leak : host::Leaks())
            ADD_FAILURE() << leak.count << " " << host::ResourceKindName(leak.kind) << " left open";
        host::ResetHost();
        host::AttachView(nullptr);
        host::AttachDevice(nullptr);
    }

    // Gives `meter` the first slot and a window, as startup does for the CPU meter: it is
    // then reached by the dialog procedure and owns its graph.
    template <class Meter>
    Meter* Start(Meter* meter, HWND parent = nullptr, LONG child = 0) {
        cpuMeter = meter;
        meter->ValidateSettings();
        meter->CreateMeterWindow(nullptr, parent, u"Vantlow", MeterDialogProc, child);
        return meter;
    }

    FakeDevice device;
    FakeView display;
    SettingValues saved_settings{};
};

}  // namespace program_test
