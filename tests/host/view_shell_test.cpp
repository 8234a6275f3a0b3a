// tests/host: what the display is told, the message box's own loop while the display has
// not answered, and the shell's screen change and taps.
#include <string>
#include <vector>

#include "host/shell/shell.h"
#include "host/system/host_registry.h"
#include "window_fixture.h"

namespace wm_test {
namespace {

// Pure red as a COLORREF, whose low byte is red.
constexpr uint32_t kRed = 0x000000FF;

// Logs every notification and keeps the boxes it was given without answering them.
class RecordingView : public host::View {
public:
    // One entry per notification, in the order they arrive.
    std::vector<std::string> log;
    // Each box the host asked it to show; none is ever answered here.
    std::vector<host::MessageBoxRequest> boxes;
    // Ids passed to CloseMessageBox.
    std::vector<uint64_t> closed;
    HWND named = nullptr;  // logged as "top", any other window as "other"; none: all are "top"

    void WindowCreated(HWND w) override { log.push_back("created " + Name(w)); }
    void WindowDestroyed(HWND w) override { log.push_back("destroyed " + Name(w)); }
    void WindowMoved(HWND w) override { log.push_back("moved " + Name(w)); }
    void WindowShown(HWND w, bool visible) override {
        log.push_back((visible ? "shown " : "hidden ") + Name(w));
    }
    void WindowPainted(HWND w) override { log.push_back("painted " + Name(w)); }
    void WindowTitleChanged(HWND w) override { log.push_back("retitled " + Name(w)); }
    void ShowMessageBox(const host::MessageBoxRequest& box) override { boxes.push_back(box); }
    void CloseMessageBox(uint64_t id) override { closed.push_back(id); }

private:
    // With named unset every window logs as "top", which is what the host-window test relies on.
    std::string Name(HWND w) const { return (!named || w == named) ? "top" : "other"; }
};

class ViewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        host::AttachView(&display);
    }
    // Creates a dialog from a Template36 with no dialog procedure, so every message gets the
    // default handling.
    HWND Dialog(DWORD style, HWND parent) {
        const Template36 t(style, 0);
        return CreateDialogIndirectParamW(nullptr, t.get(), parent, nullptr, 0);
    }
    // Attached in place of the fixture's answering display, which it hides.
    RecordingView display;
};

// Paints a 100x100 opaque rectangle in red with an empty ExtTextOutW, which covers the whole
// client area of any window used here.
void FillRed(HWND window) {
    HDC dc = GetDC(window);
    RECT all{0, 0, 100, 100};
    SetBkColor(dc, kRed);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    ReleaseDC(window, dc);
}

TEST_F(ViewTest, TopLevelChangesAndPaintsAreReportedForTheTopLevelWindow) {
    HWND top = Dialog(WS_POPUP, nullptr);
    display.named = top;
    MoveWindow(top, 0, 0, 10, 8, FALSE);
    HWND child = Dialog(WS_CHILD | WS_VISIBLE, top);  // children are not announced
    // Clearing here drops the creation entries, so the log starts with the first change under
    // test.
    display.log.clear();

    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);                    // a paint ends
    SetWindowTextW(top, u"Vantlow");
    SetWindowTextW(child, u"inner");
    MoveWindow(top, 5, 6, 10, 8, FALSE);  // a place changes
    MoveWindow(child, 2, 2, 3, 3, FALSE);
    FillRed(child);  // drawing through a window context
    // Taken while the child is still shown, so its red must appear in the picture.
    const host::Image composed = host::wm::ComposeWindow(top);
    ShowWindow(child, SW_HIDE);
    SetWindowLongPtrW(top, GWL_STYLE, WS_POPUP);  // hidden through its style
    SetWindowLongPtrW(top, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    DestroyWindow(top);

    // No entry reads "other": the child's retitle, move, drawing and hiding reach the log only as
    // paints of the top-level window.
    EXPECT_EQ(display.log, (std::vector<std::string>{"shown top", "painted top", "retitled top", "moved top", "painted top",
                                                     "painted top", "painted top", "hidden top", "shown top",
                                                     "destroyed top"}));
    // The window's picture with its child, as the view copies it.
    ASSERT_EQ(composed.width, 10);
    ASSERT_EQ(composed.height, 8);
    // The child was moved to (2, 2) with size 3x3, so it covers 2 to 4 on each axis; (4, 4) is its
    // last pixel.
    EXPECT_EQ(composed.At(2, 2), kRed);
    EXPECT_EQ(composed.At(4, 4), kRed);
    EXPECT_NE(composed.At(5, 5), kRed);  // the child ends there
    // Once the window is destroyed, composing it gives an empty image.
    EXPECT_TRUE(host::wm::ComposeWindow(top).pixels.empty());
}

TEST_F(ViewTest, HostWindowsAreAnnouncedTooAndDescribed) {
    HWND bar = host::wm::CreateHostWindow(u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 64, 26, nullptr,
                                          DefWindowProcW);
    // named is unset here, so the host window is logged as "top" and gets both its creation and
    // its showing.
    EXPECT_EQ(display.log, (std::vector<std::string>{"created top", "shown top"}));
    const host::wm::WindowInfo info = host::wm::Describe(bar);
    EXPECT_EQ(info.handle, bar);
    EXPECT_EQ(info.class_name, u"HHTaskBar");
    EXPECT_TRUE(info.host_owned);
    EXPECT_TRUE(info.visible);
    // The bar was placed at x 0 with width 64, so its right edge is 64.
    EXPECT_EQ(info.screen_rect.right, 64);
}

// The meters' clock: a thread timer whose ticks are counted while a box waits.
int g_ticks = 0;
// The tick on which CountTick answers the open box; 0 never matches, because the count is at least
// 1 once incremented.
int g_answer_on_tick = 0;
// The tick on which CountTick posts a quit with code 7; 0 means never.
int g_quit_on_tick = 0;
// The view whose most recent box CountTick answers.
RecordingView* g_display = nullptr;

// Runs once per timer tick while the box's own loop waits; it answers only through the host, never
// through a return value.
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) {
    ++g_ticks;
    if (g_ticks == g_answer_on_tick) host::AnswerMessageBox(g_display->boxes.back().id, host::BoxAnswer::Cancel);
    if (g_ticks == g_quit_on_tick) PostQuitMessage(7);
}

TEST_F(ViewTest, AModalBoxRunsItsOwnLoopSoTimersFireUntilTheUserAnswers) {
    struct Case {
        int answer_on_tick, quit_on_tick;
        int result;
        int ticks;
        bool closed_by_quit;
    };
    // Case one answers Cancel at tick 3, so the view is never told to close the box; case two
    // quits at tick 2, which ends the box as IDCANCEL and makes the host close it on the view.
    for (const Case& c : {Case{3, 0, IDCANCEL, 3, false}, Case{0, 2, IDCANCEL, 2, true}}) {
        SCOPED_TRACE(c.ticks);
        g_ticks = 0;
        g_answer_on_tick = c.answer_on_tick;
        g_quit_on_tick = c.quit_on_tick;
        g_display = &display;
        display.boxes.clear();
        display.closed.clear();
        // Resetting the clock makes the elapsed time exactly ticks times 100 ms; for example,
        // three ticks give 300.
        device.now = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, CountTick);

        EXPECT_EQ(MessageBoxW(nullptr, u"Exit?", u"Vantlow", MB_OKCANCEL), c.result);
        EXPECT_EQ(g_ticks, c.ticks);
        // The clock advances only as the timer fires, so the box's wait moved time forward in
        // whole 100 ms steps.
        EXPECT_EQ(device.now, uint64_t(c.ticks) * 100);
        ASSERT_EQ(display.boxes.size(), 1u);
        EXPECT_EQ(display.boxes[0].caption, u"Vantlow");
        EXPECT_EQ(display.boxes[0].text, u"Exit?");
        EXPECT_EQ(display.boxes[0].type, static_cast<unsigned>(MB_OKCANCEL));
        if (c.closed_by_quit) {
            // The box goes away, and the quit reaches the loop that called it.
            EXPECT_EQ(display.closed, std::vector<uint64_t>{display.boxes[0].id});
            MSG msg{};
            // The quit taken in by the box's loop is posted again: GetMessageW returns FALSE for
            // WM_QUIT, and wParam carries the 7 given to PostQuitMessage.
            EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
            EXPECT_EQ(msg.wParam, 7u);
        } else {
            EXPECT_TRUE(display.closed.empty());
        }
        // Killing the timer on each pass keeps the next case down to one timer.
        KillTimer(nullptr, timer);
    }
    // A late or repeated answer to a finished box changes nothing.
    host::AnswerMessageBox(display.boxes[0].id, host::BoxAnswer::Ok);
    // Cleared so that no stray CountTick can reach a display that is gone.
    g_display = nullptr;
}

// MB_DEFBUTTON2 picks the second button only when the box has one, and that second button, Cancel
// or No, maps to BoxAnswer::Cancel.
TEST(DefaultAnswer, IsTheDefaultButton) {
    EXPECT_EQ(host::DefaultAnswer(MB_OK), host::BoxAnswer::Ok);
    EXPECT_EQ(host::DefaultAnswer(MB_OK | MB_DEFBUTTON2), host::BoxAnswer::Ok);  // there is no second button
    EXPECT_EQ(host::DefaultAnswer(MB_OKCANCEL), host::BoxAnswer::Ok);
    EXPECT_EQ(host::DefaultAnswer(MB_OKCANCEL | MB_DEFBUTTON2), host::BoxAnswer::Cancel);
    EXPECT_EQ(host::DefaultAnswer(MB_YESNO | MB_DEFBUTTON2), host::BoxAnswer::Cancel);
}

// ------------------------------------------------------------------------------------------
// The shell
// ------------------------------------------------------------------------------------------

struct Heard {
    // The window that received WM_SETTINGCHANGE.
    HWND window;
    WPARAM wparam;
    int width, height;  // GetSystemMetrics when the window heard it
};
// Filled by ListenProc, in the order the windows were told.
std::vector<Heard> g_heard;

// Reading the metrics inside the handler proves the new screen size is already in effect when the
// message arrives.
INT_PTR CALLBACK ListenProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_SETTINGCHANGE)
        g_heard.push_back({h, wp, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    return 0;
}

class ShellTest : public WindowTest {
protected:
    HWND Listener(DWORD style, HWND parent) {
        const Template36 t(style, 0);
        return CreateDialogIndirectParamW(nullptr, t.get(), parent, ListenProc, 0);
    }
};

TEST_F(ShellTest, StartingPutsUpTheTaskbarAndTheConnectionCounts) {
    // The constructor sets the screen metrics, creates the taskbar, and writes a zero count for
    // each connection kind.
    host::shell::Shell shell({480, 640}, host::shell::TaskbarKind::HHTaskBar);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
    EXPECT_EQ(FindWindowW(u"HHTaskBar", nullptr), shell.Taskbar());
    for (const char16_t* kind : {u"Modem", u"Cellular", u"Network"})
        EXPECT_EQ(host::registry::GetDword(HKEY_LOCAL_MACHINE,
                                           std::u16string(u"System\\State\\Connections\\") + kind, u"Count"),
                  std::optional<uint32_t>(0));
}

TEST_F(ShellTest, AScreenChangeGivesNewFiguresThenResetsEveryTopLevelWindow) {
    host::shell::Shell shell({480, 640}, host::shell::TaskbarKind::Tray);
    HWND first = Listener(WS_POPUP, nullptr);
    HWND second = Listener(WS_POPUP | WS_VISIBLE, nullptr);  // hidden or not, all are told
    Listener(WS_CHILD, second);                                 // children are not
    g_heard.clear();

    // The screen is rotated from 480x640 to 640x480.
    shell.ChangeScreen({640, 480});
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].window, second);  // top of the z-order first
    EXPECT_EQ(g_heard[1].window, first);
    for (const Heard& h : g_heard) {
        // Every window gets SETTINGCHANGE_RESET, together with the new size.
        EXPECT_EQ(h.wparam, static_cast<WPARAM>(SETTINGCHANGE_RESET));
        EXPECT_EQ(h.width, 640);
        EXPECT_EQ(h.height, 480);
    }
    RECT bar{};
    GetWindowRect(shell.Taskbar(), &bar);
    EXPECT_EQ(bar.right, 640);
    // On a 640x480 screen the taskbar is 52 high; on 240x320 it is 26.
    EXPECT_EQ(bar.bottom, 52);

    shell.ChangeScreen({240, 320});
    GetWindowRect(shell.Taskbar(), &bar);
    EXPECT_EQ(bar.right, 240);
    EXPECT_EQ(bar.bottom, 26);  // a small screen has the narrow taskbar
}

TEST_F(ShellTest, ATapBecomesMouseMessagesForTheWindowUnderIt) {
    // A 64x48 screen with the taskbar at the origin.
    host::shell::Shell shell({64, 48}, host::shell::TaskbarKind::HHTaskBar);
    HWND meter = Listener(WS_POPUP | WS_VISIBLE, nullptr);
    MoveWindow(meter, 30, 30, 10, 10, FALSE);
    struct Case {
        int x, y;
        HWND target;
        int client_x, client_y;
    };
    // The meter spans 30 to 39, so a tap at (33, 35) is client (3, 5); the taskbar sits at the
    // origin, so a tap at (2, 3) keeps those figures as client coordinates.
    for (const Case& c : {Case{33, 35, meter, 3, 5}, Case{2, 3, shell.Taskbar(), 2, 3}}) {
        // Tap posts a button-down and then a button-up, each carrying client coordinates in
        // lParam.
        ASSERT_TRUE(host::shell::Tap(c.x, c.y));
        for (UINT expected : {static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_LBUTTONUP)}) {
            MSG msg{};
            ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
            EXPECT_EQ(msg.hwnd, c.target);
            EXPECT_EQ(msg.message, expected);
            EXPECT_EQ(LOWORD(msg.lParam), c.client_x);
            EXPECT_EQ(HIWORD(msg.lParam), c.client_y);
        }
    }
    // (50, 45) is outside the meter and not on the taskbar, so nothing is under it and Tap reports
    // false.
    EXPECT_FALSE(host::shell::Tap(50, 45));  // the desktop: nothing there
    // A refused tap posts nothing.
    EXPECT_EQ(host::wm::PendingMessageCount(), 0u);
}

}  // namespace
}  // namespace wm_test
