// host/wm: the window manager's own records, shared by its translation units.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/handle_table.h"
#include "host/core/image.h"
#include "host/gdi/surface_dc.h"
#include "platform/platform.h"

namespace host::wm::detail {

// Every window paints on white before its procedure draws anything.
constexpr uint32_t kClassBackground = 0x00FFFFFF;
// Largest width and height a window takes; larger requests are clamped. A window keeps
// its own picture, so this bounds the memory one window can ask for.
constexpr int kMaxWindowSide = 4096;

struct Window {
    HWND handle = nullptr;
    std::u16string class_name;
    std::u16string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG id = 0;
    LONG_PTR user_data = 0;
    WNDPROC proc = nullptr;
    DLGPROC dialog_proc = nullptr;  // dialogs: the procedure the dialog manager calls
    HWND parent = nullptr;          // child windows only
    HWND owner = nullptr;           // top-level windows only
    std::vector<HWND> children;     // z-order, top first
    int x = 0, y = 0;               // relative to the parent's client area, or the screen
    int width = 0, height = 0;
    gdi::WindowSurface surface;  // its own picture, never null while it lives
    bool host_owned = false;
    bool destroying = false;
    bool in_tree = true;            // false once a parent went away while this one was dying
    bool needs_paint = false;
    bool needs_erase = false;
    RECT update{};                  // the part to repaint, when needs_paint
    uint64_t paint_count = 0;       // BeginPaint calls, to see whether a WM_PAINT validated
    uint64_t serial = 0;            // creation order
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    uint64_t period = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
    uint64_t serial = 0;  // creation order breaks ties between timers due together
    bool counted = false;
};

struct State {
    State();
    void Reset();

    host::detail::HandleTable<Window> windows{host::detail::kWindowTag};
    std::vector<HWND> top_level;  // z-order, top first
    std::deque<MSG> posted;
    bool quit_requested = false;
    int quit_code = 0;
    std::vector<Timer> timers;
    UINT_PTR next_thread_timer_id = 0x7000;
    uint64_t timer_serial = 0;
    uint64_t window_serial = 0;
};

State& S();

inline uintptr_t Raw(HWND h) { return reinterpret_cast<uintptr_t>(h); }
inline HWND ToHwnd(uintptr_t v) { return reinterpret_cast<HWND>(v); }
inline Window* Find(HWND h) { return h ? S().windows.Find(Raw(h)) : nullptr; }

// Adds a rectangle (client coordinates) to the part to repaint, clipped to the window.
void Invalidate(Window& w, const RECT& r, bool erase);
void InvalidateAll(Window& w, bool erase);
// The window and all its ancestors carry WS_VISIBLE.
bool VisibleChain(const Window& w);
// Calls the window's current procedure.
LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Sends WM_PAINT; validates the window if the procedure never began a paint, so that a
// procedure that ignores WM_PAINT cannot make the loop spin.
LRESULT SendPaint(HWND h);
// Drops the queued messages and the timers of a window that is going away.
void ForgetWindow(HWND h);
uint64_t Now();

// Tree helpers (window_tree.cpp).
std::vector<HWND>* SiblingList(const Window& w);
HWND TopLevelAncestor(HWND h);
// Screen position of the window's top-left corner, summed over its ancestors.
void ScreenOrigin(const Window& w, int64_t& x, int64_t& y);
LONG ClampLong(int64_t v);
int ClampSide(int v);
// The window, or null with ERROR_INVALID_WINDOW_HANDLE.
Window* Checked(HWND h);

struct CreateArgs {
    std::u16string_view class_name;
    std::u16string_view title;
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    WNDPROC proc = nullptr;
    DLGPROC dialog_proc = nullptr;
    bool host_owned = false;
};
// Makes the window, hidden: the callers send the creation message and then show it.
HWND MakeWindow(const CreateArgs& a);
void SetVisible(HWND h, bool visible);

// Copies at most max - 1 units and a terminator; returns the units copied
// (window_properties.cpp).
int CopyText(std::u16string_view text, LPWSTR buffer, int max);

// What the view is told. Each takes any window and speaks of its top-level window
// when that is in the tree.
void NotifyPainted(HWND h);
void NotifyMoved(HWND h);
void NotifyShown(HWND h, bool visible);
void NotifyTitleChanged(HWND h);

}  // namespace host::wm::detail
