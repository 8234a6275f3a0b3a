// tests/host: a fixture for the window manager and GDI tests, on the settable device with
// a virtual clock: while the loop waits, the clock moves straight to the next timer; with
// no timer to wait for (or none due by run_timers_until) the test's message loop ends
// with WM_QUIT, as a device whose script ran out would. The settable display records
// message boxes and answers them at once.
#pragma once

#include "fake_device.h"
#include "host/shell/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/core/resources.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"
#include "dialog_template.h"

namespace wm_test {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GetTickCount is the clock itself; timers run until the loop has none left.
        device.uptime = 0;
        device.run_timers_until = UINT64_MAX;
        host::ResetHost();
        host::AttachDevice(&device);
        host::AttachView(&display);
        host::SetScreenMetrics({64, 48});
    }
    void TearDown() override {
        host::ResetHost();
        host::AttachView(nullptr);
        host::AttachDevice(nullptr);
    }
    // The live resources of the program, by kind name, e.g. "window=1 timer=1".
    static std::string LiveResources() {
        std::string out;
        for (const host::Leak& leak : host::Leaks())
            out += (out.empty() ? "" : " ") + std::string(host::ResourceKindName(leak.kind)) + "=" +
                   std::to_string(leak.count);
        return out;
    }

    test_support::FakeDevice device;
    test_support::FakeView display;
};

// Every message a window procedure saw, as "hwnd-name:MSG".
struct MessageLog {
    std::vector<std::string> entries;
    void Add(const std::string& name, UINT msg) { entries.push_back(name + ":" + MessageName(msg)); }
    static std::string MessageName(UINT msg) {
        switch (msg) {
            case WM_CREATE: return "CREATE";
            case WM_DESTROY: return "DESTROY";
            case WM_NCDESTROY: return "NCDESTROY";
            case WM_PAINT: return "PAINT";
            case WM_CLOSE: return "CLOSE";
            case WM_ERASEBKGND: return "ERASE";
            case WM_SETTEXT: return "SETTEXT";
            case WM_INITDIALOG: return "INITDIALOG";
            case WM_TIMER: return "TIMER";
            case WM_LBUTTONDOWN: return "LBUTTONDOWN";
            case WM_LBUTTONUP: return "LBUTTONUP";
            default: return "0x" + std::to_string(msg);
        }
    }
};

using Template36 = test_support::DialogTemplate;

}  // namespace wm_test
