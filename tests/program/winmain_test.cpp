// tests/program: whole runs of WinMain on the settable handset.
#include "program_fixture.h"
// After the fixture, whose device interface must precede the platform header.
#include "host/system/host_registry.h"
#include "host/wm/window_manager.h"

namespace program_test {
namespace {

const char16_t kIni[] = u"\\Program Files\\Vantlow\\Vantlow.ini";
const char16_t kExitText[] = u"Exit...\n\nVantlow Ver.0.32\nProgrammed by Quelp";

class WinMainTest : public ProgramTest {
protected:
    HWND taskbar = nullptr;

    void SetUp() override {
        ProgramTest::SetUp();
        meterRegistry.Clear();  // WinMain builds it
        for (const char16_t* key : {u"System\\State\\Connections\\Modem",
                                    u"System\\State\\Connections\\Cellular",
                                    u"System\\State\\Connections\\Network"})
            host::registry::SetDword(HKEY_LOCAL_MACHINE, key, u"Count", 0);
        host::registry::SetDword(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib", u"RFStrength", 0);
    }
    void MakeTaskbar(const char16_t* cls = u"HHTaskBar") {
        taskbar = host::wm::CreateHostWindow(cls, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 480, 52,
                                             nullptr, DefWindowProcW);
    }
    int Run() { return WinMain(nullptr, nullptr, nullptr, 0); }
    // The second start, as the user's second tap on the shortcut does.
    void SecondStartLater() {
        device.Then([this] { EXPECT_EQ(Run(), 0); });
    }
    static std::vector<host::wm::WindowInfo> Dialogs() {
        std::vector<host::wm::WindowInfo> dialogs;
        for (const auto& info : host::wm::WindowTree())
            if (info.class_name == u"Dialog") dialogs.push_back(info);
        return dialogs;
    }
};

TEST_F(WinMainTest, WithoutTaskbarItSaysSoAndEnds) {
    device.files[kIni] = Utf16File(u"WindowLeft=1\r\n");
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(display.boxes[0].caption, u"Vantlow Ver.0.32");
    EXPECT_EQ(display.boxes[0].text, u"Couldn't find HHTaskBar or Tray, so exit.");
    EXPECT_EQ(display.boxes[0].type, unsigned(MB_OK));
    EXPECT_EQ(Settings.WindowLeft, 396);  // settings are not even read
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(WinMainTest, RunsTheMetersUntilASecondStartTogglesItOff) {
    MakeTaskbar();
    std::vector<host::wm::WindowInfo> seen;
    device.Wait(4000);
    device.Then([&] { seen = Dialogs(); });
    SecondStartLater();
    EXPECT_EQ(Run(), 0);

    ASSERT_EQ(seen.size(), 3u);
    // Pop-ups in the default mode, each owned by the one before; only the CPU meter shows.
    const auto find = [&](std::u16string_view title) {
        return *std::find_if(seen.begin(), seen.end(), [&](auto& w) { return w.title == title; });
    };
    const auto cpu = find(u"Vantlow");
    EXPECT_TRUE(cpu.visible);
    EXPECT_EQ(cpu.screen_rect.left, 396);
    EXPECT_EQ(cpu.screen_rect.top, 30);
    EXPECT_EQ(cpu.screen_rect.right - cpu.screen_rect.left, 32);
    EXPECT_EQ(cpu.screen_rect.bottom - cpu.screen_rect.top, 18);
    EXPECT_FALSE(find(u"Vantlow_RAS").visible);
    EXPECT_EQ(find(u"Vantlow_RAS").screen_rect.left, 394);
    EXPECT_FALSE(find(u"Vantlow_NDIS").visible);

    ASSERT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(display.boxes[0].text, kExitText);
    EXPECT_EQ(display.boxes[0].caption, u"Vantlow Ver.0.32");
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(cpuMeter, nullptr);
    EXPECT_EQ(rasMeter, nullptr);
    EXPECT_EQ(ndisMeter, nullptr);
}

// With no settings file, what each meter draws shows the built-in defaults: places and
// sizes, colours, bar width, period, scales and lines.
TEST_F(WinMainTest, WithoutASettingsFileTheMetersDrawWithTheDefaults) {
    MakeTaskbar();
    host::registry::SetDword(HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Modem", u"Count", 1);
    host::registry::SetDword(HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Network", u"Count", 1);
    host::registry::SetDword(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib", u"RFStrength", 6);
    device.ras = {{1, u"GPRS", 0, 0}};
    host::NicBindingInfo nic;
    nic.name = u"WLAN1";
    nic.physical_medium = 1;
    nic.link_speed = 110000;  // 11 Mbit/s: the top of the graph
    device.nics = {nic};
    device.idle_percent = 75;      // 25 % load
    device.memory.load_percent = 50;  // 50 % free: the middle of the 25..75 band
    struct Shown {
        bool visible = false;
        RECT place{};
        bool child = false;
        host::Image pixels;
    };
    Shown cpu, ras, ndis;
    const auto look = [](MeterWindow* meter, Shown& shown) {
        shown.visible = IsWindowVisible(meter->hwnd);
        GetWindowRect(meter->hwnd, &shown.place);
        shown.child = (GetWindowLongPtrW(meter->hwnd, GWL_STYLE) & WS_CHILD) != 0;
        shown.pixels = host::wm::WindowPixels(meter->hwnd);
    };
    RECT cpu_turned{}, ras_turned{};
    device.Wait(2000);
    device.Then([&] {
        // One period: 4000 bytes and 32 packets each way, in 2000 ms.
        device.ras[0].bytes_sent += 4000;
        device.ras[0].bytes_received += 4000;
        device.nics[0].packets_sent += 32;
        device.nics[0].packets_received += 32;
    });
    device.Wait(2000);
    device.Then([&] {
        look(cpuMeter, cpu);
        look(rasMeter, ras);
        look(ndisMeter, ndis);
        host::SetScreenMetrics({640, 480});
        host::wm::SendToAllTopLevel(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
        GetWindowRect(cpuMeter->hwnd, &cpu_turned);
        GetWindowRect(rasMeter->hwnd, &ras_turned);
    });
    SecondStartLater();
    EXPECT_EQ(Run(), 0);

    const auto column = [](const Shown& shown, int x) {
        std::vector<COLORREF> colours;
        for (int y = 0; y < shown.pixels.height; ++y) colours.push_back(shown.pixels.At(x, y));
        return colours;
    };
    const auto rows = [](std::initializer_list<std::pair<int, COLORREF>> runs) {
        std::vector<COLORREF> colours;
        for (const auto& [count, colour] : runs) colours.insert(colours.end(), count, colour);
        return colours;
    };
    // The CPU meter: 32x18 at (396, 30), a pop-up; two ticks of a bar one pixel wide on
    // black, 25 % high in the gradient (green at the foot), and the free memory's white
    // line through the middle row.
    EXPECT_TRUE(cpu.visible);
    EXPECT_FALSE(cpu.child);
    EXPECT_EQ(cpu.place.left, 396);
    EXPECT_EQ(cpu.place.top, 30);
    ASSERT_EQ(cpu.pixels.width, 32);
    ASSERT_EQ(cpu.pixels.height, 18);
    for (int x : {30, 31}) {
        SCOPED_TRACE(x);
        const std::vector<COLORREF> bar = column(cpu, x);
        for (int y = 0; y < 14; ++y) EXPECT_EQ(bar[y], y == 9 ? 0xFFFFFFu : 0x000000u) << y;
        EXPECT_EQ(bar[17], RGB(28, 255, 0));
        EXPECT_NE(bar[14], bar[17]);
    }
    EXPECT_EQ(column(cpu, 29), rows({{18, 0x000000}}));
    // The connection meters: 16x18 at (394, 30); the transmit bar (50 % of 32 kbit/s or
    // 32 packets a second) red behind the receive bar (25 % of 64) in cyan, on dark blue,
    // and the signal strength or link speed in white along the top.
    for (const Shown* meter : {&ras, &ndis}) {
        EXPECT_TRUE(meter->visible);
        EXPECT_EQ(meter->place.left, 394);
        EXPECT_EQ(meter->place.top, 30);
        ASSERT_EQ(meter->pixels.width, 16);
        ASSERT_EQ(meter->pixels.height, 18);
        EXPECT_EQ(column(*meter, 15), rows({{1, 0xFFFFFF}, {8, 0x600000}, {5, 0x0000FF}, {4, 0xFFFF00}}));
        EXPECT_EQ(column(*meter, 13), rows({{18, 0x600000}}));
    }
    // Turned, the meters take their landscape places, held inside the screen.
    EXPECT_EQ(cpu_turned.left, 608);
    EXPECT_EQ(cpu_turned.top, 30);
    EXPECT_EQ(ras_turned.left, 624);
}

TEST_F(WinMainTest, TrayIsTheOtherTaskbarAndDisabledMetersAreNotCreated) {
    MakeTaskbar(u"Tray");
    device.files[kIni] = Utf16File(u"RAS_Enable=0\r\nNDIS_Enable=1\r\nNDIS_WindowLeft=100\r\n");
    HWND cpu_window = nullptr;
    HWND ndis_owner = nullptr;
    device.Then([&] {
        cpu_window = cpuMeter->hwnd;
        ndis_owner = GetWindow(ndisMeter->hwnd, GW_OWNER);
        EXPECT_EQ(rasMeter, nullptr);
    });
    SecondStartLater();
    EXPECT_EQ(Run(), 0);
    ASSERT_NE(cpu_window, nullptr);
    EXPECT_EQ(ndis_owner, cpu_window);
}

TEST_F(WinMainTest, ChildModeHooksTheTaskbarForRotations) {
    MakeTaskbar();
    device.files[kIni] = Utf16File(u"FixATOKProblem=1\r\nRAS_Enable=0\r\n");
    const LONG_PTR own_proc = GetWindowLongPtrW(taskbar, GWLP_WNDPROC);
    device.Then([&] {
        EXPECT_EQ(GetWindowLongPtrW(taskbar, GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(TaskbarHookProc));
        EXPECT_EQ(GetParent(cpuMeter->hwnd), taskbar);
        host::SetScreenMetrics({640, 480});
        host::wm::SendToAllTopLevel(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
        RECT cpu{}, ndis{};
        GetWindowRect(cpuMeter->hwnd, &cpu);
        GetWindowRect(ndisMeter->hwnd, &ndis);
        EXPECT_EQ(cpu.left, 608);  // 640 - 32
        EXPECT_EQ(cpu.top, 30);
        EXPECT_EQ(ndis.left, 624);  // 640 - 16, re-based on the CPU meter's landscape place
    });
    SecondStartLater();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(GetWindowLongPtrW(taskbar, GWLP_WNDPROC), own_proc);
    EXPECT_EQ(savedTaskbarProc, nullptr);
}

TEST_F(WinMainTest, AnyFailedAllocationEndsTheStartCleanly) {
    MakeTaskbar();
    // Allocations in order: CPU meter, RAS meter, its level table, NDIS meter, its table.
    for (long fail_at = 0; fail_at < 6; ++fail_at) {
        SCOPED_TRACE(fail_at);
        device.steps.clear();
        SecondStartLater();
        host::FailAllocationAfter(fail_at);
        EXPECT_EQ(Run(), 0);
        host::FailAllocationAfter(-1);
        EXPECT_TRUE(Dialogs().empty());
        for (const host::Leak& leak : host::Leaks())
            ADD_FAILURE() << leak.count << " " << host::ResourceKindName(leak.kind) << " left";
        // A start that ended early leaves its quit message behind, as a process would.
        device.steps.clear();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        display.boxes.clear();
    }
}

}  // namespace
}  // namespace program_test
