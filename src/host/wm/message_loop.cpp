// host/wm: the message queue, timers and painting: what GetMessageW hands out, and
// in which order.
#include <algorithm>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/core/wait.h"
#include "host/gdi/surface_dc.h"
#include "host/wm/window_manager.h"
#include "host/wm/window_state.h"

namespace host::wm::detail {

namespace {

// The handset hands a timer's period on unchanged (the desktop's 10 ms floor and 2^31-1 ms
// ceiling are not the handset's). Only 0 becomes 1 ms: on a virtual clock a period of 0
// would fire for ever at one moment and time could never move on.
constexpr uint64_t kTimerMinimum = 1;

DWORD TickNow() { return host::CurrentDevice().TickCount(); }

struct Filter {
    HWND hwnd;
    UINT min, max;

    bool Matches(HWND h, UINT msg) const {
        if (hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
            if (h) return false;  // thread messages only
        } else if (hwnd && hwnd != h) {
            return false;
        }
        return (min == 0 && max == 0) || (msg >= min && msg <= max);
    }
};

HWND FindPaintTarget(const std::vector<HWND>& list, const Filter& f) {
    for (HWND h : list) {
        const Window* w = Find(h);
        if (!w || !(w->style & WS_VISIBLE)) continue;  // hidden: nor its children paint
        if (w->needs_paint && f.Matches(h, WM_PAINT)) return h;
        if (HWND inner = FindPaintTarget(w->children, f)) return inner;
    }
    return nullptr;
}

Timer* FindTimer(HWND h, UINT_PTR id) {
    for (Timer& t : S().timers)
        if (t.hwnd == h && t.id == id) return &t;
    return nullptr;
}

// The due timer that fires first: earliest due time, then the older timer.
Timer* DueTimer(uint64_t now, const Filter& f) {
    Timer* best = nullptr;
    for (Timer& t : S().timers) {
        if (t.due > now || !f.Matches(t.hwnd, WM_TIMER)) continue;
        if (!best || t.due < best->due || (t.due == best->due && t.serial < best->serial)) best = &t;
    }
    return best;
}

void Fill(MSG* m, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    m->hwnd = h;
    m->message = msg;
    m->wParam = wp;
    m->lParam = lp;
    m->time = TickNow();
    m->pt = POINT{0, 0};
}

void EraseTimerAt(std::size_t index) {
    auto& timers = S().timers;
    if (timers[index].counted) host::CountReleased(host::ResourceKind::Timer);
    timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

uint64_t Now() { return host::CurrentDevice().Milliseconds(); }

void ForgetWindow(HWND h) {
    auto& posted = S().posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
                 posted.end());
    auto& timers = S().timers;
    for (std::size_t i = timers.size(); i-- > 0;)
        if (timers[i].hwnd == h) EraseTimerAt(i);
}

}  // namespace host::wm::detail

using namespace host::wm::detail;

// ------------------------------------------------------------------------------------------
// Win32: messages
// ------------------------------------------------------------------------------------------

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MSG m;
    Fill(&m, hWnd, Msg, wParam, lParam);
    S().posted.push_back(m);
    return TRUE;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return Send(hWnd, Msg, wParam, lParam);
}

void PostQuitMessage(int nExitCode) {
    S().quit_requested = true;
    S().quit_code = nExitCode;
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    const Filter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
    for (;;) {
        host::RunHostTasks();
        host::RunBeforeWaitIfOverdue();
        State& s = S();

        // Posted messages, oldest first.
        for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
            if (!filter.Matches(it->hwnd, it->message)) continue;
            *lpMsg = *it;
            s.posted.erase(it);
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        }

        // The quit request waits until the posted messages are gone.
        if (s.quit_requested) {
            s.quit_requested = false;
            Fill(lpMsg, nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<LONG_PTR>(s.quit_code)), 0);
            return FALSE;
        }

        // WM_PAINT stays available until the window is validated.
        if (HWND target = FindPaintTarget(s.top_level, filter)) {
            Fill(lpMsg, target, WM_PAINT, 0, 0);
            return TRUE;
        }

        // One WM_TIMER per due timer. Its next tick stays on the grid of periods counted
        // from SetTimer; ticks missed while the program was busy are not made up for.
        const uint64_t now = Now();
        if (Timer* t = DueTimer(now, filter)) {
            Fill(lpMsg, t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
            const uint64_t missed = (now - t->due) / t->period;
            t->due += (missed + 1) * t->period;
            return TRUE;
        }

        if (host::HasHostTasks()) continue;
        std::optional<uint64_t> next_timer;
        for (const Timer& t : s.timers)
            if (filter.Matches(t.hwnd, WM_TIMER) && (!next_timer || t.due - now < *next_timer))
                next_timer = t.due - now;
        if (!host::WaitForWork(next_timer)) {
            // Nothing could ever arrive: end the loop rather than spin.
            Fill(lpMsg, nullptr, WM_QUIT, 0, 0);
            return FALSE;
        }
    }
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        // The callback runs only if it still belongs to a live timer: lParam is not
        // trusted as a code address.
        Timer* t = FindTimer(lpMsg->hwnd, lpMsg->wParam);
        if (!t || reinterpret_cast<LPARAM>(t->proc) != lpMsg->lParam) return 0;
        TIMERPROC proc = t->proc;
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
        return 0;
    }
    if (!lpMsg->hwnd) return 0;
    if (!Find(lpMsg->hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (lpMsg->message == WM_PAINT) return SendPaint(lpMsg->hwnd);
    return Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

// ------------------------------------------------------------------------------------------
// Win32: timers
// ------------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    Window* w = nullptr;
    if (hWnd && !(w = Find(hWnd))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    State& s = S();
    const uint64_t period = std::max<uint64_t>(uElapse, kTimerMinimum);
    const uint64_t now = Now();
    Timer* t = FindTimer(hWnd, nIDEvent);
    if (!t) {
        UINT_PTR id = nIDEvent;
        if (!hWnd) {
            // A thread timer gets an id of its own unless it replaces one.
            do id = s.next_thread_timer_id++;
            while (id == 0 || FindTimer(nullptr, id));
        }
        Timer fresh;
        fresh.hwnd = hWnd;
        fresh.id = id;
        fresh.counted = !(w && w->host_owned);
        s.timers.push_back(fresh);
        t = &s.timers.back();
        if (t->counted) host::CountAcquired(host::ResourceKind::Timer);
    }
    t->period = period;
    t->due = now + period;
    t->proc = lpTimerFunc;
    t->serial = ++s.timer_serial;
    if (!hWnd) return t->id;
    return t->id != 0 ? t->id : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    if (hWnd && !Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto& timers = S().timers;
    for (std::size_t i = 0; i < timers.size(); ++i) {
        if (timers[i].hwnd == hWnd && timers[i].id == uIDEvent) {
            EraseTimerAt(i);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// ------------------------------------------------------------------------------------------
// Win32: painting
// ------------------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    if (!hWnd) {
        // Every window, as for the desktop.
        S().windows.ForEach([bErase](uintptr_t, Window& w) { InvalidateAll(w, bErase != FALSE); });
        return TRUE;
    }
    Window* w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (lpRect)
        Invalidate(*w, *lpRect, bErase != FALSE);
    else
        InvalidateAll(*w, bErase != FALSE);
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    Window* w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->needs_paint && VisibleChain(*w)) SendPaint(hWnd);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    Window* w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!lpPaint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc = host::gdi::CreateSurfaceDC(host::gdi::SurfaceUse::Paint, hWnd, w->surface);
    if (!dc) return nullptr;
    ++w->paint_count;
    const bool erase = w->needs_erase;
    const RECT update = w->needs_paint ? w->update : RECT{0, 0, 0, 0};
    w->needs_paint = false;
    w->needs_erase = false;
    BOOL not_erased = FALSE;
    if (erase) {
        not_erased = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 ? TRUE : FALSE;
        if (!Find(hWnd)) {  // destroyed while erasing
            host::gdi::ReleaseSurfaceDC(host::gdi::SurfaceUse::Paint, hWnd, dc);
            return nullptr;
        }
    }
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = dc;
    lpPaint->fErase = not_erased;
    lpPaint->rcPaint = update;
    return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (lpPaint && lpPaint->hdc && host::gdi::ReleaseSurfaceDC(host::gdi::SurfaceUse::Paint, hWnd, lpPaint->hdc))
        NotifyPainted(hWnd);
    return TRUE;
}

// GetDC(NULL) gives a screen-compatible context without pixels.
HDC GetDC(HWND hWnd) {
    host::gdi::WindowSurface surface;
    if (hWnd) {
        const Window* w = Find(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        surface = w->surface;
    }
    return host::gdi::CreateSurfaceDC(host::gdi::SurfaceUse::Window, hWnd, std::move(surface));
}

int ReleaseDC(HWND hWnd, HDC hDC) {
    if (!host::gdi::ReleaseSurfaceDC(host::gdi::SurfaceUse::Window, hWnd, hDC)) return 0;
    if (hWnd) NotifyPainted(hWnd);
    return 1;
}

std::size_t host::wm::PendingMessageCount() { return S().posted.size(); }

std::size_t host::wm::DispatchPostedToHostWindows() {
    std::size_t handed = 0;
    // A procedure may post again; each pass takes the first message for a host window.
    for (;;) {
        auto& posted = S().posted;
        auto it = std::find_if(posted.begin(), posted.end(), [](const MSG& m) {
            const Window* w = Find(m.hwnd);
            return w && w->host_owned;
        });
        if (it == posted.end()) return handed;
        const MSG m = *it;
        posted.erase(it);
        Send(m.hwnd, m.message, m.wParam, m.lParam);
        ++handed;
    }
}
