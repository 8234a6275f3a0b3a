// tests/lib: runs windows through timer ticks on real time and counts, round by round of the
// one wait, the frames a live view presented: a tick should cost one wake, and a wake
// that follows painting one frame, however many windows were painted how many times.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/core/wait.h"
#include "host/views/live_view.h"
#include "platform/platform.h"

namespace wake_count {

struct Counts {
    int ticks = 0;
    int rounds = 0;                   // BeforeWait rounds of the one wait
    uint64_t frames = 0;              // frames the view presented
    int rounds_with_several_frames = 0;
    int painted_rounds_without_frame = 0;  // a tick painted, and the wait came with no frame
};

// Added last, so it sees each round after the view's BeforeWait has run.
class RoundCounter final : public host::WaitSource {
public:
    explicit RoundCounter(const host::views::LiveView& view) : view_(view), last_frames_(view.FramesPresented()) {}
    void BeforeWait() override {
        ++counts.rounds;
        const uint64_t frames = view_.FramesPresented();
        if (frames - last_frames_ > 1) ++counts.rounds_with_several_frames;
        if (ticked_ && frames == last_frames_) ++counts.painted_rounds_without_frame;
        counts.frames += frames - last_frames_;
        last_frames_ = frames;
        ticked_ = false;
    }
    void Ticked() {
        ++counts.ticks;
        ticked_ = true;
    }
    Counts counts;

private:
    const host::views::LiveView& view_;
    uint64_t last_frames_;
    bool ticked_ = false;
};

struct Run {
    RoundCounter* counter = nullptr;
    int ticks_left = 0;
    std::function<void(int tick)> tick;
};
inline Run g_run;

inline void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    g_run.counter->Ticked();
    g_run.tick(g_run.counter->counts.ticks);
    if (--g_run.ticks_left == 0) PostQuitMessage(0);
}

// Runs the message loop for `ticks` ticks of a timer `period_ms` apart; `tick` (given the
// tick's number from 1) paints what it likes. The view must be the attached one.
inline Counts RunTicks(const host::views::LiveView& view, int ticks, UINT period_ms, std::function<void(int)> tick) {
    RoundCounter counter(view);
    host::AddWaitSource(&counter);
    g_run = Run{&counter, ticks, std::move(tick)};
    const UINT_PTR timer = SetTimer(nullptr, 0, period_ms, OnTick);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    KillTimer(nullptr, timer);
    host::RemoveWaitSource(&counter);
    g_run = Run{};
    return counter.counts;
}

// Paints every window, and then every window again: a tick that draws more than once.
inline void PaintTwice(const std::vector<HWND>& windows) {
    for (int pass = 0; pass < 2; ++pass)
        for (HWND window : windows) {
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
}

}  // namespace wake_count
