// tests/program: a settable handset and a fixture that isolates the program's statics.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/core/device.h"
#include "host/core/display.h"
#include "host/core/resources.h"
#include "host/shell/shell.h"

#include "window/meter_registry.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace program_test {

struct Box {
    std::u16string caption;
    std::u16string text;
    unsigned type;
};

// The handset and its screen in one: the machine's figures and the display that
// answers message boxes at once.
class FakeDevice : public host::NullDevice, public host::Display {
public:
    uint64_t now = 0;             // device clock, ms; timers run on it
    uint32_t uptime = 10000;      // GetTickCount at now == 0
    uint32_t idle = 0;            // GetIdleTime
    uint32_t idle_percent = 100;  // share of passing time that the idle counter gains
    host::MemoryStatus memory{50, 128u << 20, 64u << 20};
    host::StoreStatus store{64u << 20, 32u << 20};
    std::u16string module_path = u"\\Program Files\\Vantlow\\Vantlow.exe";
    std::map<std::u16string, std::vector<uint8_t>> files;
    std::vector<host::RasConnectionInfo> ras;
    std::vector<uint64_t> hung_up;
    bool ndis = true;
    std::vector<host::NicBindingInfo> nics;
    std::vector<Box> boxes;
    std::deque<host::BoxAnswer> answers;
    // What happens while the program waits: each step either lets time pass (timers fire
    // at their exact times) or runs an action. With no step left the loop is told to quit.
    struct Step {
        uint64_t wait = 0;
        std::function<void()> action;
    };
    std::deque<Step> steps;

    void Wait(uint64_t ms) { steps.push_back({ms, nullptr}); }
    void Then(std::function<void()> action) { steps.push_back({0, std::move(action)}); }

    void Advance(uint64_t ms) {
        now += ms;
        idle += static_cast<uint32_t>(ms * idle_percent / 100);
    }

    // Defined in fake_device.cpp, the one test source built with RTTI: the host checks
    // the dynamic type of the device it calls, and the program tests are built without.
    uint64_t Milliseconds() override;
    uint32_t TickCount() override;
    uint32_t IdleTime() override;
    host::MemoryStatus Memory() override;
    host::StoreStatus Storage() override;
    std::u16string ModulePath() override;
    std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path) override;
    // When not negative: how many more RAS queries see the connections; later ones see none.
    int ras_queries_left = -1;
    std::vector<host::RasConnectionInfo> RasConnections() override;
    bool HangUpRasConnection(uint64_t id) override;
    bool HasNdisDriver() override;
    std::vector<host::NicBindingInfo> NicBindings() override;
    // Records the box and answers it at once with the next queued answer (OK when none).
    void ShowMessageBox(const host::MessageBoxRequest& box) override;
    bool Idle(std::optional<uint64_t> next_timer_in) override;
};

// UTF-16 little-endian bytes of a settings file.
std::vector<uint8_t> Utf16File(std::u16string_view text);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetHost();
        host::AttachDevice(&device);
        host::AttachDisplay(&device);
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
        host::AttachDisplay(nullptr);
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
    SettingValues saved_settings{};
};

}  // namespace program_test
