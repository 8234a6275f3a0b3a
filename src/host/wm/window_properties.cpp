// host/wm: window properties: class name, text, places, sizes, styles, ids, user
// data and procedures.
#include <algorithm>
#include <cstring>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/core/text.h"
#include "host/wm/window_manager.h"
#include "host/wm/window_state.h"

namespace host::wm {
namespace detail {
namespace {
// Set by the long-value calls for an index they do not serve.
constexpr DWORD kErrorInvalidIndex = 1413;
}  // namespace

// Copies at most max - 1 units and a terminator; returns the units copied.
int CopyText(std::u16string_view text, LPWSTR buffer, int max) {
    // A null buffer or a size of 0 or less gets nothing written; a size of 1 gets only the
    // terminator.
    if (!buffer || max <= 0) return 0;
    // With max already above 0, max - 1 cannot underflow: "Hello" with max 4 copies "Hel", writes
    // the terminator at index 3 and returns 3.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

}  // namespace detail

// The place, title and visibility of a window, as WindowTree lists it.
WindowInfo Describe(HWND window) {
    // A dead window leaves this default: null handle, no title, not visible, depth 0.
    WindowInfo info;
    const detail::Window* w = detail::Find(window);
    if (!w) return info;
    info.handle = window;
    info.class_name = w->class_name;
    info.title = w->title;
    int64_t x, y;
    detail::ScreenOrigin(*w, x, y);
    // The far corner is summed in 64 bits before ClampLong narrows each edge to LONG.
    info.screen_rect = RECT{detail::ClampLong(x), detail::ClampLong(y), detail::ClampLong(x + w->width),
                            detail::ClampLong(y + w->height)};
    info.visible = (w->style & WS_VISIBLE) != 0;
    info.host_owned = w->host_owned;
    return info;
}

}  // namespace host::wm

using namespace host::wm::detail;
using host::wm::detail::Find;

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    Window* w = Checked(hWnd);
    if (!w) return 0;
    // The window is valid here, yet a null or empty buffer still fails with
    // ERROR_INSUFFICIENT_BUFFER.
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return host::wm::detail::CopyText(w->class_name, lpClassName, nMaxCount);
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    Window* w = Checked(hWnd);
    if (!w) {
        // A bad handle still leaves an empty string in any buffer given, so callers never read
        // stale text.
        host::wm::detail::CopyText(u"", lpString, nMaxCount);
        return 0;
    }
    return host::wm::detail::CopyText(w->title, lpString, nMaxCount);
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    // Success is whatever the window procedure returns for WM_SETTEXT; the title is not written
    // here.
    if (!Checked(hWnd)) return FALSE;
    // As on Windows the window hears of it; DefWindowProcW stores the text.
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Checked(hWnd);
    if (!w || !lpRect) return FALSE;
    int64_t x, y;
    host::wm::detail::ScreenOrigin(*w, x, y);
    using host::wm::detail::ClampLong;
    *lpRect = RECT{ClampLong(x), ClampLong(y), ClampLong(x + w->width), ClampLong(y + w->height)};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Checked(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    Window* w = Checked(hWnd);
    if (!w) return FALSE;
    // Only the sizes pass through ClampSide; X and Y are stored as given.
    const int width = host::wm::detail::ClampSide(nWidth);
    const int height = host::wm::detail::ClampSide(nHeight);
    w->x = X;
    w->y = Y;
    if (width != w->width || height != w->height) {
        // The picture keeps what still fits; new pixels start as the class background.
        host::Image resized(width, height, kClassBackground);
        // Only the top-left overlap survives: 100x50 resized to 80x60 keeps 80 columns of 50 rows,
        // and rows 50 to 59 start as background.
        const int keep_w = std::min(width, w->width), keep_h = std::min(height, w->height);
        for (int row = 0; keep_w > 0 && row < keep_h; ++row)
            std::copy_n(&w->surface->At(0, row), keep_w, &resized.At(0, row));
        const int old_w = w->width, old_h = w->height;
        *w->surface = std::move(resized);  // in place: open contexts draw on the new size
        w->width = width;
        w->height = height;
        if (w->needs_paint) {  // the part to repaint shrinks with the window
            w->update.right = std::min<LONG>(w->update.right, width);
            w->update.bottom = std::min<LONG>(w->update.bottom, height);
            // A pending update box left empty by the shrink means nothing remains to paint, and
            // its erase is dropped with it.
            if (w->update.left >= w->update.right || w->update.top >= w->update.bottom) {
                w->needs_paint = false;
                w->needs_erase = false;
            }
        }
        // Only the strips the window grew by are marked for erase and paint: widening 80 to 100
        // marks columns 80 to 99.
        if (width > old_w) Invalidate(*w, RECT{old_w, 0, width, height}, true);
        if (height > old_h) Invalidate(*w, RECT{0, old_h, width, height}, true);
    }
    if (bRepaint) InvalidateAll(*w, true);
    // Observers hear of the move on every call, even when place and size are unchanged.
    NotifyMoved(hWnd);
    return TRUE;
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    // A procedure goes through the pointer-sized call only; the error is set only for a live
    // window.
    if (nIndex == GWL_WNDPROC) {
        // A procedure address does not fit 32 bits on this host, as on 64-bit Windows.
        if (Checked(hWnd)) SetLastError(kErrorInvalidIndex);
        return 0;
    }
    // Other indexes share the pointer-sized path, and its result is cut to 32 bits.
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex == GWL_WNDPROC) {
        if (Checked(hWnd)) SetLastError(kErrorInvalidIndex);
        return 0;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    Window* w = Checked(hWnd);
    if (!w) return 0;
    switch (nIndex) {
        // The style passes through LONG, so a set top bit comes back negative.
        case GWL_STYLE: return static_cast<LONG>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG>(w->ex_style);
        case GWL_ID: return w->id;
        case GWL_USERDATA: return w->user_data;
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        default: SetLastError(host::wm::detail::kErrorInvalidIndex); return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    Window* w = Checked(hWnd);
    if (!w) return 0;
    LONG_PTR previous = 0;
    switch (nIndex) {
        case GWL_STYLE: {
            previous = static_cast<LONG>(w->style);
            const bool was_visible = (w->style & WS_VISIBLE) != 0;
            w->style = static_cast<DWORD>(dwNewLong);
            const bool visible = (w->style & WS_VISIBLE) != 0;
            // Becoming visible marks the whole window for erase and paint; observers hear only
            // when visibility really changes.
            if (!was_visible && visible) InvalidateAll(*w, true);
            if (was_visible != visible) NotifyShown(hWnd, visible);
            return previous;
        }
        case GWL_EXSTYLE:
            previous = static_cast<LONG>(w->ex_style);
            w->ex_style = static_cast<DWORD>(dwNewLong);
            return previous;
        case GWL_ID:
            previous = w->id;
            w->id = static_cast<LONG>(dwNewLong);
            return previous;
        case GWL_USERDATA:
            previous = w->user_data;
            w->user_data = dwNewLong;
            return previous;
        case GWLP_WNDPROC:
            if (dwNewLong == 0) {  // a window without a procedure could not take a message
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            previous = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
            return previous;
        // Any other index leaves the window untouched and returns 0.
        default: SetLastError(host::wm::detail::kErrorInvalidIndex); return 0;
    }
}
