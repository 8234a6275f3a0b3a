// tests/program: whole runs of WinMain on the settable handset.
#include "program_fixture.h"
// After the fixture, whose device interface must precede the platform header.
#include "host/system/host_registry.h"
#include "host/window/window_manager.h"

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
