// tests/host: the message loop: the order GetMessageW hands messages out in, painting
// with its erase step, the quit request, and timers on a virtual clock.
#include "window_fixture.h"

namespace wm_test {
namespace {

struct Seen {
    UINT msg;
    WPARAM wparam;
    uint64_t at;
};
std::vector<Seen> g_seen;
test_support::FakeDevice* g_device = nullptr;
LRESULT g_erase_result = 1;
bool g_paint_properly = true;
PAINTSTRUCT g_paint{};

LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    g_seen.push_back({msg, wp, g_device->now});
    switch (msg) {
        case WM_ERASEBKGND: return g_erase_result;
        case WM_PAINT:
            if (!g_paint_properly) return 0;  // ignores the paint entirely
            BeginPaint(h, &g_paint);
            EndPaint(h, &g_paint);
            return 0;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

class MessageLoopTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_seen.clear();
        g_device = &device;
        g_erase_result = 1;
        g_paint_properly = true;
        g_paint = PAINTSTRUCT{};
        window = host::wm::CreateHostWindow(u"Probe", u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 8, 8, nullptr,
                                            RecordingProc);
        g_seen.clear();
    }
    // Runs the loop until WM_QUIT; returns the quit code.
    WPARAM Run() {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
        return msg.wParam;
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (const Seen& s : g_seen) out.push_back(s.msg);
        return out;
    }

    HWND window = nullptr;
};

TEST_F(MessageLoopTest, PostedMessagesComeFirstThenPaintThenDueTimersAndQuitWaitsForPosts) {
    SetTimer(window, 5, 10, nullptr);
    device.now = 10;  // the timer is due
    PostMessageW(window, WM_USER + 1, 0, 0);
    PostMessageW(window, WM_USER + 2, 0, 0);
    MSG msg;
    std::vector<UINT> order;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
        order.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    // The window was shown at creation, so it needs painting.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER, WM_TIMER}));
    EXPECT_EQ(device.now, 20u);

    PostQuitMessage(7);
    PostMessageW(window, WM_USER + 3, 0, 0);
    InvalidateRect(window, nullptr, FALSE);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));  // quit before the pending paint
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.hwnd, nullptr);
}

TEST_F(MessageLoopTest, HostTasksRunBeforeTheQueueIsRead) {
    PostMessageW(window, WM_USER + 1, 0, 0);
    host::PostHostTask([this] { PostMessageW(window, WM_USER + 2, 0, 0); });
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_FALSE(host::HasHostTasks());
    EXPECT_EQ(host::wm::PendingMessageCount(), 1u);
}

TEST_F(MessageLoopTest, InvalidateWithEraseSendsEraseFromBeginPaintThenValidates) {
    Run();  // the paint of the creation
    for (LRESULT erase_result : {LRESULT{1}, LRESULT{0}}) {
        SCOPED_TRACE(erase_result);
        g_seen.clear();
        g_erase_result = erase_result;
        const RECT a{1, 1, 3, 3}, b{2, 5, 4, 6};
        InvalidateRect(window, &a, FALSE);
        InvalidateRect(window, &b, TRUE);  // the erase flag accumulates
        Run();
        EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
        EXPECT_EQ(g_paint.fErase, erase_result == 0 ? TRUE : FALSE);
        EXPECT_EQ((std::array<LONG, 4>{g_paint.rcPaint.left, g_paint.rcPaint.top, g_paint.rcPaint.right,
                                       g_paint.rcPaint.bottom}),
                  (std::array<LONG, 4>{1, 1, 4, 6}));
    }
    g_seen.clear();
    InvalidateRect(window, nullptr, FALSE);
    Run();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT}));  // no erase asked, none sent
    EXPECT_EQ(LiveResources(), "");                        // the paint context went back
}

TEST_F(MessageLoopTest, HiddenWindowsAreNotPaintedUntilShownAndIgnoredPaintsDoNotRepeat) {
    ShowWindow(window, SW_HIDE);
    Run();
    EXPECT_TRUE(g_seen.empty());
    g_paint_properly = false;
    ShowWindow(window, SW_SHOW);
    Run();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT}));
    g_seen.clear();
    g_paint_properly = true;
    InvalidateRect(window, nullptr, TRUE);
    EXPECT_TRUE(UpdateWindow(window));  // paints now, without the loop
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    RECT empty{3, 3, 3, 9};
    InvalidateRect(window, &empty, TRUE);  // nothing to repaint
    g_seen.clear();
    Run();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(MessageLoopTest, TimerTicksOncePerPeriodWithItsIdAtExactTimes) {
    Run();
    g_seen.clear();
    device.idle_calls.clear();
    device.now = 3;
    ASSERT_EQ(SetTimer(window, 123, 1000, nullptr), 123u);
    device.run_timers_until = 5500;
    Run();
    std::vector<uint64_t> times;
    for (const Seen& s : g_seen) {
        EXPECT_EQ(s.msg, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(s.wparam, 123u);
        times.push_back(s.at);
    }
    EXPECT_EQ(times, (std::vector<uint64_t>{1003, 2003, 3003, 4003, 5003}));
    // Idle is told how long until the next tick.
    EXPECT_EQ(device.idle_calls.front(), std::optional<uint64_t>(1000));
}

TEST_F(MessageLoopTest, TimersDueTogetherFireEarliestFirstThenOldestFirst) {
    Run();
    g_seen.clear();
    SetTimer(window, 1, 300, nullptr);
    SetTimer(window, 2, 500, nullptr);
    device.run_timers_until = 1500;
    Run();
    std::vector<std::pair<uint64_t, WPARAM>> ticks;
    for (const Seen& s : g_seen) ticks.push_back({s.at, s.wparam});
    EXPECT_EQ(ticks, (std::vector<std::pair<uint64_t, WPARAM>>{
                         {300, 1}, {500, 2}, {600, 1}, {900, 1}, {1000, 2}, {1200, 1}, {1500, 1}, {1500, 2}}));
}

TEST_F(MessageLoopTest, ALateLoopGetsOneTickAndStaysOnTheGrid) {
    Run();
    g_seen.clear();
    SetTimer(window, 9, 100, nullptr);
    device.now = 350;  // three periods passed without the loop running
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    device.run_timers_until = 400;
    Run();
    EXPECT_EQ(g_seen.size(), 1u);  // the next tick at 400, not a backlog
    EXPECT_EQ(g_seen[0].at, 400u);
}

TEST_F(MessageLoopTest, KillTimerStopsTicksAndResettingReplaces) {
    Run();
    g_seen.clear();
    SetTimer(window, 4, 100, nullptr);
    device.now = 50;
    SetTimer(window, 4, 200, nullptr);  // replaces: next tick at 250
    device.run_timers_until = 260;
    Run();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].at, 250u);

    EXPECT_TRUE(KillTimer(window, 4));
    EXPECT_FALSE(KillTimer(window, 4));
    g_seen.clear();
    device.idle_calls.clear();
    Run();
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(device.idle_calls, (std::vector<std::optional<uint64_t>>{std::nullopt}));

    // The handset hands the period on unchanged: no 10 ms floor, no 2^31-1 ms ceiling.
    // Only 0 becomes 1 ms, so that time can move on.
    const struct {
        UINT period;
        uint64_t next;
    } periods[] = {{1, 1}, {3, 3}, {0, 1}, {0xFFFFFFFFu, 0xFFFFFFFFull}};
    for (const auto& p : periods) {
        SCOPED_TRACE(p.period);
        device.idle_calls.clear();
        SetTimer(window, 5, p.period, nullptr);
        device.run_timers_until = device.now;
        Run();
        ASSERT_FALSE(device.idle_calls.empty());
        EXPECT_EQ(device.idle_calls.back(), std::optional<uint64_t>(p.next));
    }
    KillTimer(window, 5);
}

std::vector<std::pair<HWND, UINT_PTR>> g_callbacks;
void CALLBACK TimerCallback(HWND h, UINT, UINT_PTR id, DWORD) { g_callbacks.push_back({h, id}); }

TEST_F(MessageLoopTest, TimerCallbacksRunInsteadOfTheWindowProcedure) {
    Run();
    g_seen.clear();
    g_callbacks.clear();
    SetTimer(window, 7, 100, TimerCallback);
    const UINT_PTR thread_a = SetTimer(nullptr, 0, 100, TimerCallback);
    const UINT_PTR thread_b = SetTimer(nullptr, 0, 100, TimerCallback);
    EXPECT_NE(thread_a, 0u);
    EXPECT_NE(thread_a, thread_b);
    device.run_timers_until = 100;
    Run();
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(g_callbacks, (std::vector<std::pair<HWND, UINT_PTR>>{{window, 7}, {nullptr, thread_a},
                                                                    {nullptr, thread_b}}));
    // A made-up timer message with a code address is not followed.
    MSG forged{window, WM_TIMER, 7, reinterpret_cast<LPARAM>(&g_seen), 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&forged), 0);
    EXPECT_EQ(g_callbacks.size(), 3u);
    EXPECT_TRUE(KillTimer(nullptr, thread_a));
    EXPECT_EQ(LiveResources(), "timer=1");  // timers of host windows are not the program's
}

TEST_F(MessageLoopTest, ThreadMessagesAndSendMessage) {
    EXPECT_TRUE(PostMessageW(nullptr, WM_APP, 1, 2));
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(DispatchMessageW(nullptr), 0);
    g_seen.clear();
    SendMessageW(window, WM_APP + 1, 3, 4);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_APP + 1}));
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
    EXPECT_FALSE(TranslateMessage(&msg));
}

// Without a device of its own the null device serves: its timers run on real time, and
// with no timer and no descriptor left the loop ends instead of waiting for ever.
TEST_F(MessageLoopTest, WithoutADeviceTheLoopEndsInsteadOfWaitingForever) {
    host::AttachDevice(nullptr);
    SetTimer(window, 1, 1, nullptr);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));  // the pending paint
    DispatchMessageW(&msg);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    KillTimer(window, 1);
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
}

}  // namespace
}  // namespace wm_test
