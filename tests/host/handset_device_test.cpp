// host tests: the virtual handset as a device: clock, figures, taskbar, connections,
// message boxes, and the script lines it runs while a (small stand-in) program waits.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "host/core/resources.h"
#include "host/devices/virtual_handset/virtual_handset.h"
#include "host/system/host_registry.h"
#include "host/wm/window_manager.h"

namespace host::handset {
namespace {

// Fails the calling test and shows the first parser error when the text does not parse, but still
// returns the script so the test can go on.
Script Parse(std::string_view text) {
    Script script;
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseScript(text, script, errors)) << (errors.empty() ? "" : errors[0]);
    return script;
}

// A program in miniature, shaped like the real one: a mutex that makes a second start
// close the first, a dialog titled "Vantlow" with a 2000 ms timer, and a message loop
// that ends when the dialog is destroyed.
struct MiniProgram {
    // Static because Proc is a plain callback with no instance to hold state; SetUp clears all
    // three fields so one test's records never reach the next.
    static inline std::vector<uint32_t> ticks;  // GetTickCount at each WM_TIMER
    static inline std::vector<WPARAM> setting_changes;
    static inline bool ignore_close = false;

    // A nonzero return marks the message handled. Returning 1 for WM_CLOSE when ignore_close is
    // set keeps the dialog open, which ProgramThatIgnoresCloseIsEnded relies on.
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM) {
        switch (message) {
            case WM_TIMER: ticks.push_back(GetTickCount()); return 1;
            case WM_SETTINGCHANGE: setting_changes.push_back(wparam); return 0;
            case WM_CLOSE: return ignore_close ? 1 : 0;
            // Posting the quit message makes GetMessageW return 0, so Main leaves its loop and
            // returns 3.
            case WM_DESTROY:
                KillTimer(window, 1);
                PostQuitMessage(0);
                return 1;
            default: return 0;
        }
    }

    // Returns 7 from a second copy that finds the mutex already there, and 3 from a copy whose
    // message loop ran to its end.
    static int Main() {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, u"MiniProgram");
        // GetLastError is read straight after CreateMutexW, since only that call's result says
        // whether the named mutex already existed.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            MessageBoxW(nullptr, u"Exit...", u"Mini", MB_OK);
            // Looks up the running copy by the dialog's class name, the same "Dialog" the windows
            // listing prints, and asks it to close.
            if (HWND running = FindWindowW(u"Dialog", nullptr)) PostMessageW(running, WM_CLOSE, 0, 0);
            CloseHandle(mutex);
            return 7;
        }
        // The words after the DLGTEMPLATE header stay zero, which leaves the menu, class and title
        // arrays of the template empty. Twelve words hold the header with room to spare.
        WORD words[12] = {};
        DLGTEMPLATE header{};
        header.style = WS_POPUP | WS_VISIBLE;
        header.cx = 10;
        header.cy = 10;
        std::memcpy(words, &header, sizeof header);
        HWND window = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(words),
                                                 nullptr, Proc, 0);
        // The template carries no title, so the title is set here; the handset test expects the
        // window titled "Vantlow".
        SetWindowTextW(window, u"Vantlow");
        // Timer id 1 is the id KillTimer removes in WM_DESTROY.
        SetTimer(window, 1, 2000, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        CloseHandle(mutex);
        return 3;
    }
};

// Resets the host before and after each test and detaches the device at the end. The handset
// attaches itself when it is constructed. out and err collect the handset's report lines and its
// error lines.
class HandsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHost();
        MiniProgram::ticks.clear();
        MiniProgram::setting_changes.clear();
        MiniProgram::ignore_close = false;
    }
    void TearDown() override {
        ResetHost();
        AttachDevice(nullptr);
    }
    std::ostringstream out, err;
};

// A handset built with default options, checked for its screen, clock, memory, storage, file,
// connection and registry figures.
TEST_F(HandsetTest, DefaultsAndPowerOn) {
    VirtualHandset handset({}, out, err);
    EXPECT_EQ(&CurrentDevice(), &handset);
    EXPECT_EQ(handset.Screen().width, 480);
    EXPECT_EQ(handset.Screen().height, 640);
    EXPECT_EQ(handset.TickCount(), 0u);
    EXPECT_EQ(handset.Memory().load_percent, 50u);
    EXPECT_EQ(handset.Memory().total_phys, 128u << 20);
    EXPECT_EQ(handset.Memory().avail_phys, 64u << 20);
    EXPECT_EQ(handset.Storage().free, 32u << 20);
    EXPECT_EQ(handset.Storage().total, 64u << 20);
    EXPECT_EQ(handset.ModulePath(), u"\\Program Files\\Vantlow\\Vantlow.exe");
    EXPECT_TRUE(handset.HasNdisDriver());
    EXPECT_TRUE(handset.RasConnections().empty());
    EXPECT_TRUE(handset.NicBindings(host::NicDetail::Statistics).empty());
    EXPECT_FALSE(handset.ReadWholeFile(VirtualHandset::kSettingsPath));
    for (auto [root, key, name] : {std::tuple{HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Modem", u"Count"},
                                   std::tuple{HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Cellular", u"Count"},
                                   std::tuple{HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Network", u"Count"},
                                   std::tuple{HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib", u"RFStrength"}})
        EXPECT_EQ(registry::GetDword(root, key, name), 0u);

    // The taskbar belongs to the handset, not to the program: it is no leak.
    auto tree = wm::WindowTree();
    // Only the taskbar exists before any program runs.
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].class_name, u"HHTaskBar");
    EXPECT_TRUE(tree[0].visible);
    EXPECT_EQ(tree[0].screen_rect.right, 480);
    // The default taskbar is 52 pixels tall and spans the full 480-pixel width.
    EXPECT_EQ(tree[0].screen_rect.bottom, 52);
    EXPECT_TRUE(Leaks().empty());
    const auto screen = wm::ComposeScreen();
    // (479, 51) is the last taskbar pixel and (0, 52) the first desktop row below it.
    EXPECT_EQ(screen.At(479, 51), VirtualHandset::kTaskbarColor);
    EXPECT_EQ(screen.At(0, 52), wm::kDesktopColor);
}

// Each case gives the taskbar kind and screen size, the expected class name and the expected
// height. Both HHTaskBar cases, one on a landscape screen, have a 26-pixel bar. None creates no
// window at all.
TEST_F(HandsetTest, TaskbarKinds) {
    struct Case {
        TaskbarKind kind;
        ScreenSize screen;
        const char16_t* class_name;
        int height;
    };
    for (const auto& c : {Case{TaskbarKind::Tray, {480, 640}, u"Tray", 52},
                          Case{TaskbarKind::HHTaskBar, {240, 320}, u"HHTaskBar", 26},
                          Case{TaskbarKind::HHTaskBar, {640, 479}, u"HHTaskBar", 26},
                          Case{TaskbarKind::None, {480, 640}, nullptr, 0}}) {
        // Each handset adds its taskbar to the shared window tree, so the host is reset per case
        // to keep the tree at one window.
        ResetHost();
        HandsetOptions options;
        options.taskbar = c.kind;
        options.screen = c.screen;
        VirtualHandset handset(options, out, err);
        auto tree = wm::WindowTree();
        if (!c.class_name) {
            EXPECT_TRUE(tree.empty());
            EXPECT_EQ(handset.Taskbar(), nullptr);
            continue;
        }
        ASSERT_EQ(tree.size(), 1u);
        EXPECT_EQ(tree[0].class_name, c.class_name);
        EXPECT_EQ(tree[0].screen_rect.right, c.screen.width);
        EXPECT_EQ(tree[0].screen_rect.bottom, c.height);
    }
}

// Forwards every message, so the only change the handset can see is the replaced procedure
// pointer.
LRESULT CALLBACK StandInFront(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(HandsetTest, NoticesAHookLeftOnTheTaskbar) {
    VirtualHandset handset({}, out, err);
    EXPECT_TRUE(handset.TaskbarProcedureIntact());
    // SetWindowLongPtrW returns the previous procedure, and putting that back at the next check
    // restores the intact state.
    const LONG_PTR own = SetWindowLongPtrW(handset.Taskbar(), GWLP_WNDPROC,
                                           reinterpret_cast<LONG_PTR>(StandInFront));
    EXPECT_FALSE(handset.TaskbarProcedureIntact());
    SetWindowLongPtrW(handset.Taskbar(), GWLP_WNDPROC, own);
    EXPECT_TRUE(handset.TaskbarProcedureIntact());
}

TEST_F(HandsetTest, ClockIdleCounterAndUptimeWrap) {
    HandsetOptions options;
    // 4294967040 is 2^32 minus 256.
    options.uptime = 4294967040u;  // 256 ms before the tick counter wraps
    VirtualHandset handset(options, out, err);
    EXPECT_EQ(handset.TickCount(), 4294967040u);
    const uint32_t idle0 = handset.IdleTime();
    // The steps add up to 1 + 1 + 510 = 512 ms of script time.
    for (const auto& c : Parse("cpu 50\nwait 1\nwait 1\ncpu 25\nwait 510\n").run) handset.Execute(c);
    EXPECT_EQ(handset.Milliseconds(), 512u);
    // 4294967040 + 512 taken modulo 2^32 is 256, so the tick counter wraps the way a 32-bit
    // counter does.
    EXPECT_EQ(handset.TickCount(), 256u);
    // Half of each of the two 1 ms steps is idle: exactly 1 ms, not two rounded halves.
    // Then 510 ms at 25 % load: 382.5 ms idle. Total 383.5, read as 383.
    EXPECT_EQ(static_cast<uint32_t>(handset.IdleTime() - idle0), 383u);
}

// Covers memory and storage script commands and case-insensitive lookup of the settings file.
TEST_F(HandsetTest, MemoryStorageAndSettingsFile) {
    HandsetOptions options;
    // Four bytes given as the settings file's contents; the size check below expects exactly these
    // four.
    options.settings_file = std::vector<uint8_t>{'W', 0, '=', 0};
    VirtualHandset handset(options, out, err);
    // With no byte counts, only the load changes: 128 MiB total at 75 % load leaves 25 %, which is
    // 32 MiB available.
    for (const auto& c : Parse("memory 75\n").run) handset.Execute(c);
    EXPECT_EQ(handset.Memory().avail_phys, 32u << 20);
    // The first memory line sets the total to UINT64_MAX. The next line, with no counts, keeps
    // that total and derives avail from the 1 % load. The storage line sets free to 7 and total to
    // 9.
    for (const auto& c : Parse("memory 10 5 18446744073709551615\nmemory 1\nstorage 7 9\n").run) handset.Execute(c);
    // total x 99 / 100 without overflowing 64 bits.
    EXPECT_EQ(handset.Memory().avail_phys, 18262276632972456098ull);
    EXPECT_EQ(handset.Memory().total_phys, UINT64_MAX);
    EXPECT_EQ(handset.Storage().free, 7u);
    EXPECT_EQ(handset.Storage().total, 9u);

    // Differs from kSettingsPath only in ASCII case, so the lookup still finds the file.
    auto file = handset.ReadWholeFile(u"\\program files\\VANTLOW\\vantlow.INI");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 4u);
    // The module path names no readable file, and a bare name does not match the full settings
    // path.
    EXPECT_FALSE(handset.ReadWholeFile(u"\\Program Files\\Vantlow\\Vantlow.exe"));
    EXPECT_FALSE(handset.ReadWholeFile(u"Vantlow.ini"));
}

TEST_F(HandsetTest, RasConnectionsCountersAndHangUp) {
    VirtualHandset handset({}, out, err);
    for (const auto& c : Parse("ras connect \"My ISP\"\nras connect `USB\nras send \"My ISP\" 4294967295\n"
                               "ras send \"My ISP\" 2\nras receive `USB 9\nras send nobody 1\n")
                             .run)
        handset.Execute(c);
    auto ras = handset.RasConnections();
    ASSERT_EQ(ras.size(), 2u);
    EXPECT_EQ(ras[0].name, u"My ISP");
    EXPECT_EQ(ras[0].bytes_sent, 1u);  // wrapped
    EXPECT_EQ(ras[1].bytes_received, 9u);
    EXPECT_NE(ras[0].id, 0u);
    EXPECT_NE(ras[0].id, ras[1].id);
    EXPECT_EQ(err.str(), "script:6: no RAS connection \"nobody\"\n");

    // Hanging up removes the connection and writes a hangup record. A second hang-up of the same
    // id finds nothing and returns false.
    EXPECT_TRUE(handset.HangUpRasConnection(ras[0].id));
    EXPECT_FALSE(handset.HangUpRasConnection(ras[0].id));
    EXPECT_EQ(out.str(), "hangup \"My ISP\"\n");
    // A new connection of the same name is a new connection.
    for (const auto& c : Parse("ras connect \"My ISP\"\n").run) handset.Execute(c);
    ras = handset.RasConnections();
    ASSERT_EQ(ras.size(), 2u);
    EXPECT_EQ(ras[1].name, u"My ISP");
    EXPECT_EQ(ras[1].bytes_sent, 0u);
    EXPECT_NE(ras[1].id, ras[0].id);
}

TEST_F(HandsetTest, NetworkBindings) {
    VirtualHandset handset({}, out, err);
    // Sending the 64-bit maximum and then 2 wraps the packet count to 1. Removing LAN leaves only
    // WLAN, and "driver absent" clears the NDIS driver flag.
    for (const auto& c : Parse("nic add LAN wired 1000000\nnic add WLAN wireless 110000\n"
                               "nic send WLAN 18446744073709551615\nnic send WLAN 2\nnic receive WLAN 5\n"
                               "nic media WLAN disconnected\nnic remove LAN\nnic driver absent\n")
                             .run)
        handset.Execute(c);
    auto nics = handset.NicBindings(host::NicDetail::Statistics);
    ASSERT_EQ(nics.size(), 1u);
    EXPECT_EQ(nics[0].name, u"WLAN");
    // Wireless shows as physical medium 1 here.
    EXPECT_EQ(nics[0].physical_medium, 1u);
    EXPECT_EQ(nics[0].link_speed, 110000u);
    EXPECT_EQ(nics[0].packets_sent, 1u);
    EXPECT_EQ(nics[0].packets_received, 5u);
    EXPECT_FALSE(nics[0].connected);
    EXPECT_FALSE(handset.HasNdisDriver());
    EXPECT_TRUE(err.str().empty());
}

// Message boxes take answers from a queue filled by script lines, and each box writes one quoted
// record to out.
TEST_F(HandsetTest, MessageBoxesTakeQueuedAnswers) {
    VirtualHandset handset({}, out, err);
    // Queues two cancel answers, one for each of the next two boxes.
    for (const auto& c : Parse("answer cancel\nanswer cancel\n").run) handset.Execute(c);
    EXPECT_EQ(handset.MessageBox(u"Cap", u"a\nb \"q\" \\", MB_OKCANCEL), BoxAnswer::Cancel);
    // A box with only OK takes the next answer but can only be answered OK.
    EXPECT_EQ(handset.MessageBox(u"Cap", u"t", MB_OK), BoxAnswer::Ok);
    // Both queued answers are used up, so this box finds none and is answered ok.
    EXPECT_EQ(handset.MessageBox(u"Cap", u"t", MB_OKCANCEL), BoxAnswer::Ok);
    // The text is escaped so each record stays on one line: newline as \n, quote as \", backslash
    // as \\.
    EXPECT_EQ(out.str(),
              "messagebox \"Cap\" MB_OKCANCEL \"a\\nb \\\"q\\\" \\\\\" -> cancel\n"
              "messagebox \"Cap\" MB_OK \"t\" -> ok\n"
              "messagebox \"Cap\" MB_OKCANCEL \"t\" -> ok\n");
}

// Key lookup ignores case, so "test\\key" finds the key written as "Test\\Key". registry-delete
// with a value name removes only that value and keeps the key. Without a name it removes the key.
TEST_F(HandsetTest, RegistryCommands) {
    VirtualHandset handset({}, out, err);
    for (const auto& c : Parse("registry HKLM\\Test\\Key Value 42\nregistry HKCU\\Other V 1\n"
                               "registry-delete HKCU\\Other V\n")
                             .run)
        handset.Execute(c);
    EXPECT_EQ(registry::GetDword(HKEY_LOCAL_MACHINE, u"test\\key", u"Value"), 42u);
    EXPECT_FALSE(registry::GetDword(HKEY_CURRENT_USER, u"Other", u"V"));
    EXPECT_TRUE(registry::KeyExists(HKEY_CURRENT_USER, u"Other"));
    for (const auto& c : Parse("registry-delete HKCU\\Other\n").run) handset.Execute(c);
    EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, u"Other"));
}

TEST_F(HandsetTest, WaitFiresEveryTimerAtItsTimeAndLinesRunWhenIdle) {
    VirtualHandset handset({}, out, err);
    handset.SetProgram(MiniProgram::Main);
    // The setup wait moves the clock to 100 before start, so the 2000 ms timer fires at 2100 and
    // 4100. Waiting 5999 reaches 6099 and the last wait of 1 reaches 6100 for the third tick.
    // rotate sends WM_SETTINGCHANGE, and the script then ends with the program returning 3.
    const int result = handset.Run(Parse("wait 100\nstart\nwait 5999\nwindows\nwait 1\nrotate 640x480\n"));
    EXPECT_EQ(result, 3);
    // Setup waits move the clock before the program starts; its timer counts from then.
    EXPECT_EQ(MiniProgram::ticks, (std::vector<uint32_t>{2100, 4100, 6100}));
    EXPECT_EQ(handset.Milliseconds(), 6100u);
    EXPECT_EQ(MiniProgram::setting_changes, (std::vector<WPARAM>{SETTINGCHANGE_RESET}));
    EXPECT_EQ(out.str(),
              "window \"Dialog\" \"Vantlow\" 0,0 10x10 visible\n"
              "window \"HHTaskBar\" \"\" 0,0 480x52 visible\n");
    // The windows listing ran before the turn and still shows a 480-wide taskbar, while after
    // rotate 640x480 it spans 640.
    EXPECT_EQ(wm::WindowTree().at(0).screen_rect.right, 640);  // the taskbar after the turn
    EXPECT_FALSE(handset.Failed());
    EXPECT_TRUE(err.str().empty());
    EXPECT_TRUE(Leaks().empty());
}

// The program keeps its dialog open against WM_CLOSE. The handset still ends it, returns the
// program's 3, marks the run failed and leaves one window counted as live.
TEST_F(HandsetTest, ProgramThatIgnoresCloseIsEnded) {
    VirtualHandset handset({}, out, err);
    handset.SetProgram(MiniProgram::Main);
    MiniProgram::ignore_close = true;
    EXPECT_EQ(handset.Run(Parse("wait 2000\n")), 3);
    EXPECT_TRUE(handset.Failed());
    EXPECT_EQ(err.str(), "vantlow-emu: the program did not end when its window was closed; ending it\n");
    EXPECT_EQ(LiveCount(ResourceKind::Window), 1u);
}

// The second copy finds the mutex, shows its box, which gets the default ok, closes the first copy
// and returns 7. The first copy then ends with 3, and the script stops there. That is why windows
// prints nothing and only the timer tick at 2000 is recorded.
TEST_F(HandsetTest, SecondStartClosesTheRunningCopyAndEndsTheScript) {
    VirtualHandset handset({}, out, err);
    int starts = 0;
    handset.SetProgram([&] {
        ++starts;
        return MiniProgram::Main();
    });
    EXPECT_EQ(handset.Run(Parse("wait 2000\nsecond-start\nwindows\nwait 2000\n")), 3);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(MiniProgram::ticks.size(), 1u);
    EXPECT_EQ(out.str(), "messagebox \"Mini\" MB_OK \"Exit...\" -> ok\n");
    EXPECT_FALSE(handset.Failed());
    EXPECT_TRUE(Leaks().empty());
}

// The second copy skips the mutex and spins its own loop inside the first copy's. The handset ends
// it and records a failure. The windows line after second-start never runs, so out stays empty.
TEST_F(HandsetTest, SecondCopyWithALoopOfItsOwnIsEnded) {
    VirtualHandset handset({}, out, err);
    int starts = 0;
    handset.SetProgram([&] {
        if (++starts == 1) return MiniProgram::Main();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 9;
    });
    // Both loops end: the inner one takes the first quit, the outer one the next.
    EXPECT_EQ(handset.Run(Parse("second-start\nwindows\n")), 3);
    EXPECT_TRUE(handset.Failed());
    EXPECT_EQ(err.str(), "vantlow-emu: the second copy of the program kept running; ending it\n");
    EXPECT_EQ(out.str(), "");
}

// The writer gets the composed screen, the path and the zoom, which defaults to 1. error is set on
// both calls, but only the false return for bad.png is reported, with the script line number, and
// it marks the run failed.
TEST_F(HandsetTest, SnapshotsGoToTheWriter) {
    VirtualHandset handset({}, out, err);
    std::vector<std::string> written;
    handset.SetSnapshotWriter([&](const host::Image& screen, const std::string& path, int zoom, std::string& error) {
        EXPECT_EQ(screen.width, 480);
        EXPECT_EQ(screen.At(0, 0), VirtualHandset::kTaskbarColor);
        written.push_back(path + "@" + std::to_string(zoom));
        error = "disk full";
        return path != "bad.png";
    });
    for (const auto& c : Parse("snapshot a.png 4\nsnapshot bad.png\n").run) handset.Execute(c);
    EXPECT_EQ(written, (std::vector<std::string>{"a.png@4", "bad.png@1"}));
    EXPECT_TRUE(handset.Failed());
    EXPECT_EQ(err.str(), "script:2: snapshot bad.png: disk full\n");
}

}  // namespace
}  // namespace host::handset
