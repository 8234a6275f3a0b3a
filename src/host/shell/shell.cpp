// host/shell: screen figures, the taskbar, the screen-reset broadcast and taps.
#include "host/shell/shell.h"

#include <algorithm>
#include <vector>

#include "host/shell/shell_values.h"
#include "host/system/host_registry.h"
#include "host/wm/window_manager.h"

namespace host::shell {
namespace {

LRESULT CALLBACK TaskbarProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto fill = [window](HDC dc) {
        RECT client{};
        GetClientRect(window, &client);
        SetBkColor(dc, Shell::kTaskbarColor);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    };
    switch (message) {
        case WM_ERASEBKGND:
            fill(reinterpret_cast<HDC>(wparam));
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(window, &ps);
            if (dc) fill(dc);
            EndPaint(window, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

bool Tap(int x, int y) {
    HWND target = wm::WindowAtPoint(x, y);
    if (!target) return false;
    RECT place{};
    GetWindowRect(target, &place);
    const LPARAM point = MAKELPARAM(static_cast<WORD>(int64_t{x} - place.left),
                                    static_cast<WORD>(int64_t{y} - place.top));
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(target, WM_LBUTTONUP, 0, point);
    return true;
}

void BroadcastScreenReset() { wm::SendToAllTopLevel(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0); }

Shell::Shell(ScreenSize screen, TaskbarKind taskbar) {
    SetScreenMetrics(screen);
    for (const char16_t* key : kConnectionCountKeys)
        registry::SetDword(HKEY_LOCAL_MACHINE, key, kConnectionCountValue, 0);
    if (taskbar != TaskbarKind::None) {
        const char16_t* class_name = taskbar == TaskbarKind::Tray ? u"Tray" : u"HHTaskBar";
        taskbar_ = wm::CreateHostWindow(class_name, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, screen.width,
                                        TaskbarHeight(screen), nullptr, TaskbarProc);
        if (taskbar_) {
            InvalidateRect(taskbar_, nullptr, TRUE);
            UpdateWindow(taskbar_);
        }
    }
}

// The taskbar stays up until the host is reset: a program that hooked it and did not
// put its procedure back must not be called after it ended.
Shell::~Shell() = default;

void Shell::ChangeScreen(ScreenSize screen) {
    SetScreenMetrics(screen);
    if (taskbar_ && IsWindow(taskbar_)) {
        MoveWindow(taskbar_, 0, 0, screen.width, TaskbarHeight(screen), TRUE);
        InvalidateRect(taskbar_, nullptr, TRUE);
        UpdateWindow(taskbar_);
    }
    BroadcastScreenReset();
}

bool Shell::TaskbarProcedureIntact() const {
    if (taskbar_ == nullptr || !IsWindow(taskbar_)) return true;
    return GetWindowLongPtrW(taskbar_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(TaskbarProc);
}

int Shell::TaskbarHeight(ScreenSize screen) { return shell::TaskbarHeight(screen.width, screen.height); }

}  // namespace host::shell
