// host/shell: screen figures, the taskbar, the screen-reset broadcast and taps.
#include "host/shell/shell.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/shell/shell_values.h"
#include "host/system/host_registry.h"
#include "host/wm/window_manager.h"

namespace host::shell {
namespace {

// The class name that marks a PC's taskbar. IsPcTaskbar compares a window's class against it, and
// CreateTaskbar gives it to the taskbar of TaskbarKind::Pc.
constexpr char16_t kPcTaskbarClass[] = u"Shell_TrayWnd";

// TaskbarProc is a free function with no Shell to ask, so it reads the kind back from the window's
// class. 32 units hold "Shell_TrayWnd" with its terminator.
bool IsPcTaskbar(HWND window) {
    WCHAR name[32] = {};
    GetClassNameW(window, name, 32);
    return std::u16string_view(name) == kPcTaskbarClass;
}

// Erasing and painting both fill the whole client area with the taskbar colour. Only a PC's
// taskbar draws the notification icons on top, sized from the client rectangle.
LRESULT CALLBACK TaskbarProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto fill = [window](HDC dc) {
        RECT client{};
        GetClientRect(window, &client);
        const bool pc = IsPcTaskbar(window);
        SetBkColor(dc, pc ? Shell::kPcTaskbarColor : Shell::kTaskbarColor);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
        if (pc) PaintNotificationIcons(dc, client.right, client.bottom);
    };
    switch (message) {
        case WM_ERASEBKGND:
            fill(reinterpret_cast<HDC>(wparam));
            // Nonzero tells the caller the background is already erased.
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
    // The point is measured from the window's rectangle. The sums are done in 64 bits and then cut
    // to 16 bits each, so a tap at (100, 300) on a window placed at (0, 26) posts (100, 274).
    const LPARAM point = MAKELPARAM(static_cast<WORD>(int64_t{x} - place.left),
                                    static_cast<WORD>(int64_t{y} - place.top));
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(target, WM_LBUTTONUP, 0, point);
    return true;
}

void BroadcastScreenReset() { wm::SendToAllTopLevel(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0); }

Shell::Shell(ScreenSize screen, TaskbarKind taskbar) : kind_(taskbar) {
    SetScreenMetrics(screen);
    // Each connection count starts at 0 under HKEY_LOCAL_MACHINE.
    for (const char16_t* key : kConnectionCountKeys)
        registry::SetDword(HKEY_LOCAL_MACHINE, key, kConnectionCountValue, 0);
    CreateTaskbar();
}

// The taskbar stays up until the host is reset: a program that hooked it and did not
// put its procedure back must not be called after it ended. The notification area ends
// with the shell.
Shell::~Shell() {
    if (kind_ == TaskbarKind::Pc) CloseNotificationArea();
}

RECT Shell::TaskbarPlace(ScreenSize screen) const {
    if (kind_ == TaskbarKind::Pc) {
        // A PC's taskbar runs along the bottom. With 16-pixel small icons its height is 40, so on
        // an 800x600 screen it takes {0, 560, 800, 600}; other kinds sit at the top.
        const int height = PcTaskbarHeight(SmallIconSide());
        return RECT{0, screen.height - height, screen.width, screen.height};
    }
    return RECT{0, 0, screen.width, TaskbarHeight(screen)};
}

void Shell::CreateTaskbar() {
    if (kind_ == TaskbarKind::None) return;
    const char16_t* class_name = kind_ == TaskbarKind::Tray ? u"Tray"
                                 : kind_ == TaskbarKind::Pc ? kPcTaskbarClass
                                                            : u"HHTaskBar";
    const RECT place = TaskbarPlace(ScreenMetrics());
    taskbar_ = wm::CreateHostWindow(class_name, u"", WS_POPUP | WS_VISIBLE, 0, place.left, place.top,
                                    place.right - place.left, place.bottom - place.top, nullptr, TaskbarProc);
    // If the window could not be made, the notification area stays closed and Shell_NotifyIconW
    // keeps failing.
    if (!taskbar_) return;
    if (kind_ == TaskbarKind::Pc) OpenNotificationArea(taskbar_);
    InvalidateRect(taskbar_, nullptr, TRUE);
    UpdateWindow(taskbar_);
}

void Shell::ChangeScreen(ScreenSize screen) {
    SetScreenMetrics(screen);
    if (taskbar_ && IsWindow(taskbar_)) {
        const RECT place = TaskbarPlace(screen);
        MoveWindow(taskbar_, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        InvalidateRect(taskbar_, nullptr, TRUE);
        UpdateWindow(taskbar_);
    }
    BroadcastScreenReset();
}

void Shell::RestartTaskbar() {
    if (kind_ != TaskbarKind::Pc) return;
    // The old area closes first, so the view hears that its icons are gone. CreateTaskbar then
    // reopens an empty area, and only after that is TaskbarCreated sent, so programs that add
    // their icons again on hearing it find an open area.
    CloseNotificationArea();
    if (taskbar_ && IsWindow(taskbar_)) DestroyWindow(taskbar_);
    taskbar_ = nullptr;
    CreateTaskbar();
    wm::SendToAllTopLevel(wm::RegisteredMessage(u"TaskbarCreated"), 0, 0);
}

void Shell::ChangeSmallIconSide(int side) {
    // The new side must be set before TaskbarPlace runs, since a PC's taskbar height is taken from
    // SmallIconSide.
    SetSmallIconSide(side);
    if (taskbar_ && IsWindow(taskbar_)) {
        const RECT place = TaskbarPlace(ScreenMetrics());
        MoveWindow(taskbar_, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        InvalidateRect(taskbar_, nullptr, TRUE);
        UpdateWindow(taskbar_);
    }
    wm::SendToAllTopLevel(WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
}

bool Shell::TaskbarProcedureIntact() const {
    // A missing or destroyed taskbar counts as intact; otherwise the window's current procedure
    // must still be TaskbarProc.
    if (taskbar_ == nullptr || !IsWindow(taskbar_)) return true;
    return GetWindowLongPtrW(taskbar_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(TaskbarProc);
}

int Shell::TaskbarHeight(ScreenSize screen) { return shell::TaskbarHeight(screen.width, screen.height); }

}  // namespace host::shell
