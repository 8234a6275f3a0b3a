// host/wm: DefWindowProcW, the default handling of every message.
#include <algorithm>
#include <cstring>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/core/text.h"
#include "host/wm/window_manager.h"
#include "host/gdi/surface_dc.h"
#include "host/wm/window_state.h"

using namespace host::wm::detail;
using host::wm::detail::Find;

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null procedure is answered with 0 instead of being called.
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hWnd);
    // Messages for unknown handles are answered with 0.
    if (!w) return 0;
    switch (Msg) {
        case WM_CLOSE: DestroyWindow(hWnd); return 0;
        case WM_ERASEBKGND:
            // wParam carries the device context; answering 1 only when the fill succeeded tells
            // the caller the background was erased.
            return host::gdi::FillWholeSurface(reinterpret_cast<HDC>(wParam), kClassBackground) ? 1 : 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Nothing is drawn; EndPaint is called only when BeginPaint succeeded.
            if (BeginPaint(hWnd, &ps)) EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_SETTEXT: {
            const LPCWSTR text = reinterpret_cast<LPCWSTR>(lParam);
            // A null lParam clears the title instead of being read.
            w->title = text ? std::u16string(text) : std::u16string();
            NotifyTitleChanged(hWnd);
            return TRUE;
        }
        case WM_GETTEXT:
            return host::wm::detail::CopyText(w->title, reinterpret_cast<LPWSTR>(lParam),
                                              static_cast<int>(std::min<WPARAM>(wParam, INT32_MAX)));
        // The length is in UTF-16 code units and excludes the terminator.
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->title.size());
        default: return 0;
    }
}
