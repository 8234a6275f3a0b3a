// tests/host: a virtual-clock device and a fixture for the window manager and GDI tests.
// Idle moves the clock straight to the next timer; with no timer to wait for it ends the
// test's message loop with WM_QUIT (as a device whose script ran out would). The device
// is also the display: it records message boxes and answers them at once.
#pragma once

#include "host/core/device.h"
#include "host/core/display.h"
#include "host/shell/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/core/resources.h"
#include "host/window/window_manager.h"
#include "platform/platform.h"

namespace wm_test {

class ClockDevice : public host::NullDevice, public host::Display {
public:
    uint64_t now = 0;
    std::vector<std::optional<uint64_t>> idle_calls;
    // Idle calls before the clock stops and the loop is ended; keeps a faulty loop finite.
    int idle_budget = 1000;
    // Time at which Idle stops advancing the clock and ends the loop instead.
    uint64_t stop_at = UINT64_MAX;
    struct Box {
        std::u16string caption, text;
        unsigned type;
    };
    std::vector<Box> boxes;
    host::BoxAnswer answer = host::BoxAnswer::Ok;

    uint64_t Milliseconds() override { return now; }
    uint32_t TickCount() override { return static_cast<uint32_t>(now); }
    void ShowMessageBox(const host::MessageBoxRequest& box) override {
        boxes.push_back({box.caption, box.text, box.type});
        host::AnswerMessageBox(box.id, answer);
    }
    bool Idle(std::optional<uint64_t> next_timer_in) override {
        idle_calls.push_back(next_timer_in);
        if (--idle_budget < 0 || !next_timer_in || now + *next_timer_in > stop_at) {
            PostQuitMessage(0);
            return true;
        }
        now += *next_timer_in;
        return true;
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetHost();
        host::AttachDevice(&device);
        host::AttachDisplay(&device);
        host::SetScreenMetrics({64, 48});
    }
    void TearDown() override {
        host::ResetHost();
        host::AttachDisplay(nullptr);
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

    ClockDevice device;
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

// Builds the 36-byte zeroed template with the two style words, as the meter does.
struct Template36 {
    alignas(4) BYTE bytes[36] = {};
    Template36(DWORD style, DWORD ex_style) {
        std::memcpy(bytes, &style, 4);
        std::memcpy(bytes + 4, &ex_style, 4);
    }
    LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes); }
};

}  // namespace wm_test
