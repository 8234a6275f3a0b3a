// tests/program: message routing, window creation and placement, taskbar hook, search.
#include "program_fixture.h"
// After the fixture, whose device interface must precede the platform header.
#include "host/wm/window_manager.h"

namespace program_test {
namespace {

// Records which handlers ran and answers with the configured result.
class RecordingMeter : public MeterWindow {
public:
    LONG answer = 1;
    std::vector<std::string> calls;
    POINT lastPoint{0, 0};

    // Places the meter at the portrait pair (448, 30) with a 20x10 size; the landscape pair (608,
    // 40) differs in both coordinates, so a test can tell which pair a placement used.
    RecordingMeter() {
        width = 20;
        height = 10;
        left = 448;
        top = 30;
        leftHorizontal = 608;
        topHorizontal = 40;
    }
    // Runs the base handler too, so the creation path still binds and places the window while the
    // call is logged.
    LONG OnInitDialog(HWND window) override {
        calls.push_back("init");
        MeterWindow::OnInitDialog(window);
        return answer;
    }
    LONG OnDestroy(HWND) override {
        calls.push_back("destroy");
        return answer;
    }
    LONG OnTimer(HWND, WPARAM id) override {
        calls.push_back("timer " + std::to_string(id));
        return answer;
    }
    LONG OnClick(HWND, POINT point) override {
        calls.push_back("click");
        lastPoint = point;
        return answer;
    }
};

// Returns the window's rectangle in screen coordinates, or all zeros when the query fails, so a
// missing window never reads as a real place.
RECT Rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// Each message the taskbar's own procedure sees, as "message:wParam"; a test clears it before it
// counts.
std::vector<std::string> g_taskbar_messages;

// Logs the message, then hands it to the default procedure so the taskbar still behaves as an
// ordinary window.
LRESULT CALLBACK RecordingTaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_taskbar_messages.push_back(std::to_string(message) + ":" + std::to_string(wParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

using RoutingTest = ProgramTest;

TEST_F(RoutingTest, CreationBindsTheWindowAndPlacesItUntitledUntilInitDone) {
    auto* meter = new RecordingMeter;
    cpuMeter = meter;
    // The meter sits in the CPU slot before creation because the creation message is routed by
    // scanning the registry slots; mode 0 makes a pop-up with no parent.
    HWND window = meter->CreateMeterWindow(nullptr, nullptr, u"Vantlow", MeterDialogProc, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(meter->hwnd, window);
    EXPECT_EQ(meter->calls, std::vector<std::string>{"init"});
    // The rectangle is the portrait pair plus the size: 448 + 20 = 468 across and 30 + 10 = 40
    // down.
    EXPECT_EQ(Rect(window).left, 448);
    EXPECT_EQ(Rect(window).top, 30);
    EXPECT_EQ(Rect(window).right, 468);
    EXPECT_EQ(Rect(window).bottom, 40);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & (WS_POPUP | WS_CHILD), WS_POPUP);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE), 0x08000088);
    WCHAR text[32] = {};
    GetClassNameW(window, text, 32);
    EXPECT_EQ(std::u16string(text), u"Dialog");
    GetWindowTextW(window, text, 32);
    EXPECT_EQ(std::u16string(text), u"Vantlow");
}

TEST_F(RoutingTest, ChildModeOnTheTaskbarRebasesThePortraitPairOnly) {
    // The taskbar's origin (10, 20) is away from zero, so any re-basing shows in the numbers.
    HWND taskbar = host::wm::CreateHostWindow(u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0, 10, 20,
                                              480, 52, nullptr, DefWindowProcW);
    auto* meter = new RecordingMeter;
    meter->left = 396;
    cpuMeter = meter;
    HWND window = meter->CreateMeterWindow(nullptr, taskbar, u"Vantlow", MeterDialogProc, 1);
    ASSERT_NE(window, nullptr);
    // Only the portrait pair is made relative to the parent: 396 - 10 = 386 and 30 - 20 = 10; the
    // landscape pair below stays in screen terms.
    EXPECT_EQ(meter->left, 386);
    EXPECT_EQ(meter->top, 10);
    EXPECT_EQ(meter->leftHorizontal, 608);
    EXPECT_EQ(meter->topHorizontal, 40);
    EXPECT_EQ(GetParent(window), taskbar);
    EXPECT_EQ(Rect(window).left, 396);  // screen position unchanged
    EXPECT_EQ(Rect(window).top, 30);
}

TEST_F(RoutingTest, HandlersAndTheirResults) {
    auto* meter = new RecordingMeter;
    cpuMeter = meter;
    HWND window = meter->CreateMeterWindow(nullptr, nullptr, u"Vantlow", MeterDialogProc, 0);
    meter->calls.clear();

    // A handler's non-zero answer comes back unchanged from the dialog procedure.
    EXPECT_EQ(MeterDialogProc(window, WM_TIMER, 123, 0), 1);
    EXPECT_EQ(meter->calls.back(), "timer 123");

    // Tap coordinates are signed 16-bit words.
    EXPECT_EQ(MeterDialogProc(window, WM_LBUTTONDOWN, 0, static_cast<LPARAM>(0x8000FFFEu)), 1);
    // The low word 0xFFFE reads as -2 and the high word 0x8000 as -32768, so both halves are
    // sign-extended separately.
    EXPECT_EQ(meter->lastPoint.x, -2);
    EXPECT_EQ(meter->lastPoint.y, -32768);
    EXPECT_EQ(MeterDialogProc(window, WM_LBUTTONDOWN, 0, MAKELPARAM(7, 300)), 1);
    EXPECT_EQ(meter->lastPoint.x, 7);
    EXPECT_EQ(meter->lastPoint.y, 300);

    // A handler that declines hands the message to the default procedure.
    meter->answer = 0;
    // Even with a declining handler the handler still ran; only the returned value changes.
    EXPECT_EQ(MeterDialogProc(window, WM_TIMER, 5, 0), 0);
    EXPECT_EQ(meter->calls.back(), "timer 5");

    // The creation message is answered 0 when the handler took it.
    meter->answer = 1;
    // Holding the creation marker again makes the next WM_INITDIALOG bind this meter to the
    // window.
    meter->hwnd = METER_WINDOW_BEING_CREATED;
    EXPECT_EQ(MeterDialogProc(window, WM_INITDIALOG, 0, 0), 0);
    EXPECT_EQ(meter->calls.back(), "init");
    EXPECT_EQ(meter->hwnd, window);

    // Only the screen-reset notice re-places; the default sees every settings change.
    MoveWindow(window, 0, 0, 5, 5, FALSE);
    // An unrelated settings code leaves the moved window at 0.
    MeterDialogProc(window, WM_SETTINGCHANGE, 0x1234, 0);
    EXPECT_EQ(Rect(window).left, 0);
    // The reset code re-places the window at the portrait pair, 448.
    MeterDialogProc(window, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    EXPECT_EQ(Rect(window).left, 448);

    // WM_CLOSE reaches no handler: the default destroys the window.
    PostMessageW(window, WM_CLOSE, 0, 0);
    // One pass of the message loop delivers the posted WM_CLOSE; the destroy handler then runs as
    // the window goes away.
    MSG message;
    ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
    DispatchMessageW(&message);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(meter->calls.back(), "destroy");
}

TEST_F(RoutingTest, PlacementFollowsTheOrientation) {
    auto* meter = new RecordingMeter;
    cpuMeter = meter;
    HWND window = meter->CreateMeterWindow(nullptr, nullptr, u"Vantlow", MeterDialogProc, 0);
    struct Case {
        int width, height;
        LONG x, y;
    };
    // Width at least height selects the landscape pair: 640x480 and the square 480x480 give (608,
    // 40), while 480x640 and 240x320 give (448, 30).
    for (const Case& c : {Case{480, 640, 448, 30}, Case{640, 480, 608, 40}, Case{480, 480, 608, 40},
                          Case{240, 320, 448, 30}}) {
        host::SetScreenMetrics({c.width, c.height});
        meter->PlaceWindow(window);
        EXPECT_EQ(Rect(window).left, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(Rect(window).top, c.y);
        // Re-placing moves the window without resizing it.
        EXPECT_EQ(Rect(window).right - Rect(window).left, 20);
    }
}

TEST_F(RoutingTest, MessagesNoMeterClaimsGetZero) {
    HWND stray = host::wm::CreateHostWindow(u"Dialog", u"", WS_POPUP, 0, 0, 0, 10, 10, nullptr,
                                            DefWindowProcW);
    auto* meter = new RecordingMeter;
    cpuMeter = meter;
    // A handle that no window owns and that is neither null nor the creation marker, so no scan
    // step can match the stray window.
    meter->hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234));
    // No meter holds -1: the creation message binds nothing.
    EXPECT_EQ(MeterDialogProc(stray, WM_INITDIALOG, 0, 0), 0);
    EXPECT_EQ(MeterDialogProc(stray, WM_TIMER, 1, 0), 0);
    EXPECT_TRUE(meter->calls.empty());
    // Leaves the meter holding no handle once the checks are done.
    meter->hwnd = nullptr;
}

TEST_F(RoutingTest, ScanStopsAtTheFirstEmptySlot) {
    // The process-wide registry holds CPU, RAS, NDIS: with the RAS slot empty, the NDIS
    // meter is never reached.
    auto* first = new RecordingMeter;
    auto* third = new RecordingMeter;
    cpuMeter = first;
    ndisMeter = third;
    first->hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x100));
    third->hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x300));
    // The scan meets the empty RAS slot before the NDIS slot, so the message gets 0 and the third
    // meter's timer handler never runs.
    EXPECT_EQ(MeterDialogProc(third->hwnd, WM_TIMER, 1, 0), 0);
    EXPECT_TRUE(third->calls.empty());
    // The first slot is checked before the gap, so its meter is still found.
    EXPECT_EQ(meterRegistry.FindByWindow(first->hwnd), first);
    first->hwnd = third->hwnd = nullptr;
}

TEST_F(RoutingTest, RegistryAppendsEachSlotOnceUpToItsCapacity) {
    MeterRegistry registry;
    MeterWindow* slots[5] = {};
    RecordingMeter meters[5];
    for (int i = 0; i < 5; ++i) slots[i] = &meters[i];
    // The second append of the same slot is dropped, so appendPosition counts distinct slots only.
    registry.Append(&slots[0]);
    registry.Append(&slots[0]);
    for (int i = 1; i < 5; ++i) registry.Append(&slots[i]);
    // Only three distinct slots fit: slots 0, 1 and 2 are kept and slots 3 and 4 are refused.
    EXPECT_EQ(registry.appendPosition, 3);
    EXPECT_EQ(registry.entries[0], &slots[0]);
    EXPECT_EQ(registry.entries[2], &slots[2]);
    EXPECT_EQ(registry.entries[3], nullptr);
    EXPECT_EQ(registry.MeterAt(3), nullptr);
    slots[1] = nullptr;  // the slot is read anew on every scan
    meters[2].hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x42));
    // With slot 1 empty the scan stops before slot 2, so its meter is not found even though its
    // handle matches.
    EXPECT_EQ(registry.FindByWindow(meters[2].hwnd), nullptr);
    slots[1] = &meters[1];
    // Refilling slot 1 lets the same scan reach slot 2 again.
    EXPECT_EQ(registry.FindByWindow(meters[2].hwnd), &meters[2]);
    meters[2].hwnd = nullptr;
}

TEST_F(RoutingTest, TaskbarHookPassesTheScreenResetToEveryMeterFirst) {
    // With the taskbar at the origin, a child's coordinates equal screen coordinates.
    HWND taskbar = host::wm::CreateHostWindow(u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0, 0, 0,
                                              480, 52, nullptr, RecordingTaskbarProc);
    auto* a = new RecordingMeter;
    auto* b = new RecordingMeter;
    b->left = 400;
    b->leftHorizontal = 560;
    cpuMeter = a;
    rasMeter = b;
    a->CreateMeterWindow(nullptr, taskbar, u"Vantlow", MeterDialogProc, 1);
    // The second meter's parent is the first meter, not the taskbar, so its place is re-based on
    // that meter's.
    b->CreateMeterWindow(nullptr, a->hwnd, u"Vantlow_RAS", MeterDialogProc, 1);
    // The taskbar's own procedure is saved before the hook replaces it, so the hook can still pass
    // messages on.
    savedTaskbarProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(taskbar, GWLP_WNDPROC));
    SetWindowLongPtrW(taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TaskbarHookProc));

    host::SetScreenMetrics({640, 480});
    g_taskbar_messages.clear();
    // Only top-level windows receive this broadcast; the child meters hear the reset only through
    // the hook on the taskbar.
    host::wm::SendToAllTopLevel(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    EXPECT_EQ(Rect(a->hwnd).left, 608);  // landscape pair, used inside the parent
    // The meter inside another meter had its landscape pair re-based on that meter's.
    EXPECT_EQ(b->leftHorizontal, 560 - 608);
    // Its screen left is the parent's 608 plus the re-based -48, giving 560.
    EXPECT_EQ(Rect(b->hwnd).left, 560);
    // The taskbar's own procedure still gets the reset, exactly once.
    ASSERT_EQ(g_taskbar_messages.size(), 1u);
    EXPECT_EQ(g_taskbar_messages[0], std::to_string(WM_SETTINGCHANGE) + ":" +
                                         std::to_string(SETTINGCHANGE_RESET));

    // Anything else only reaches the taskbar.
    SendMessageW(taskbar, WM_SETTINGCHANGE, 0, 0);
    SendMessageW(taskbar, WM_TIMER, 9, 0);
    // Both later messages reach the taskbar's procedure; the non-reset settings change leaves the
    // meter where it was.
    EXPECT_EQ(g_taskbar_messages.size(), 3u);
    EXPECT_EQ(Rect(a->hwnd).left, 608);

    // Restores the taskbar's own procedure so the hook outlives no part of the test.
    SetWindowLongPtrW(taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedTaskbarProc));
}

TEST_F(RoutingTest, WindowSearchIsPreOrderOnWholeClassAndTitle) {
    // Later windows stand in front: the z-order from the top is E, A (children B, C), D.
    auto make = [](const char16_t* cls, const char16_t* title, int x, HWND parent) {
        return host::wm::CreateHostWindow(cls, title, parent ? WS_CHILD : WS_POPUP, 0, x, 0, 5, 5,
                                          parent, DefWindowProcW);
    };
    HWND d = make(u"Dialog", u"Vantlow", 40, nullptr);
    HWND a = make(u"Shell", u"Vantlow", 10, nullptr);
    HWND c = make(u"Dialog", u"Vantlow", 30, a);
    make(u"Dialog", u"Vantlow_RAS", 20, a);
    make(u"Static", u"Vantlow", 50, nullptr);
    make(u"Dialog", u"Vantlow_NDIS", 60, d);

    // The front-most top-level window, E, is the search's start.
    HWND first = GetWindow(nullptr, GW_CHILD);
    // Pre-order from E: E is Static, A is Shell, then A's children front first, B (wrong title)
    // and C, which matches.
    EXPECT_EQ(FindWindowInTree(first, u"Dialog", u"Vantlow"), c);
    EXPECT_EQ(FindWindowInTree(a, u"Dialog", u"Vantlow"), c);
    // The starting window itself is tested first, so d matches before its child.
    EXPECT_EQ(FindWindowInTree(d, u"Dialog", u"Vantlow"), d);
    EXPECT_EQ(FindWindowInTree(first, u"Dialog", u"Vantlow_NDIS"), GetWindow(d, GW_CHILD));
    // The title must match whole: a prefix is not enough.
    EXPECT_EQ(FindWindowInTree(first, u"Dialog", u"Vantlo"), nullptr);
    // Class names compare with case, so "dialog" finds nothing.
    EXPECT_EQ(FindWindowInTree(first, u"dialog", u"Vantlow"), nullptr);
    EXPECT_EQ(FindWindowInTree(nullptr, u"Dialog", u"Vantlow"), nullptr);
    DestroyWindow(c);
    // With C gone, the next match in pre-order after A's subtree is D.
    EXPECT_EQ(FindWindowInTree(first, u"Dialog", u"Vantlow"), d);
}

}  // namespace
}  // namespace program_test
