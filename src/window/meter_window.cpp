// window: MeterWindow's default handlers, message dispatch, window creation and placement.
#include "window/meter_window.h"

#include "window/meter_registry.h"
#include "base/wrapping.h"
#include "window/notification_area.h"

MeterWindow::MeterWindow()
    : hwnd(NULL),
      width(0),
      height(0),
      top(0),
      left(0),
      topHorizontal(0),
      leftHorizontal(0),
      timerInterval(0),
      timerId(0),
      iconId(0),
      meterShown(FALSE),
      iconShown(FALSE),
      icon(NULL),
      boxMenuEntry(TEXT("Figures...")) {}

MeterWindow::~MeterWindow() {}

void* MeterWindow::operator new(size_t size) PLATFORM_NOTHROW {
    return LocalAlloc(LMEM_FIXED, size);
}

void MeterWindow::operator delete(void* block) {
    if (block != NULL) LocalFree(block);
}

LONG MeterWindow::OnInitDialog(HWND window) {
    PlaceWindow(window);
    return 1;
}

LONG MeterWindow::OnDestroy(HWND) { return 0; }

LONG MeterWindow::OnPaint(HWND) { return 0; }

LONG MeterWindow::OnEraseBackground(HDC) { return 0; }

LONG MeterWindow::OnTimer(HWND, WPARAM) { return 0; }

LONG MeterWindow::OnClick(HWND, POINT) { return 0; }

// A 16-bit word of a message parameter as the signed coordinate it carries.
static LONG SignExtend16(WORD word) {
    LONG value = (LONG)word;
    if (value >= 0x8000) value -= 0x10000;
    return value;
}

LRESULT MeterWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (notificationArea.active) {
        // A PC's shell talks to the meters' windows; the handset's never does.
        if (message == NOTIFY_ICON_MESSAGE) return OnNotifyIconEvent(window, wParam, lParam);
        if (message == notificationArea.taskbarCreatedMessage && message != 0) {
            // Every top-level window hears it: the first meter puts all icons back, so
            // that they come in their order.
            if (meterRegistry.MeterAt(0) == this) RestoreNotifyIcons();
            return 0;
        }
        if (message == WM_SETTINGCHANGE || message == WM_DISPLAYCHANGE ||
            message == WM_DPICHANGED)
            ResizeNotifyIcons();
        if (message == WM_DESTROY) RemoveNotifyIcon();
    }
    switch (message) {
        case WM_DESTROY:
            if (OnDestroy(window) != 0) return 1;
            break;
        case WM_PAINT:
            if (OnPaint(window) != 0) return 1;
            break;
        case WM_ERASEBKGND:
            if (OnEraseBackground((HDC)wParam) != 0) return 1;
            break;
        case WM_SETTINGCHANGE:
            // The screen turned or changed size: move, and let the default see it too.
            if (wParam == SETTINGCHANGE_RESET) PlaceWindow(window);
            break;
        case WM_INITDIALOG:
            hwnd = window;
            // 0 tells the dialog manager not to set the focus: meters never take it.
            if (OnInitDialog(window) != 0) return 0;
            break;
        case WM_TIMER:
            if (OnTimer(window, wParam) != 0) return 1;
            break;
        case WM_LBUTTONDOWN: {
            POINT point;
            point.x = SignExtend16(LOWORD(lParam));
            point.y = SignExtend16(HIWORD(lParam));
            if (OnClick(window, point) != 0) return 1;
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Where `window` stands on a landscape screen, as far as a meter inside it is concerned.
// A meter window in child mode stands at its landscape pair inside its parent. The
// taskbar is left out: it stands at the screen's origin either way up, so a meter on it
// keeps its landscape pair in screen coordinates.
static void LandscapeOrigin(HWND window, LONG* x, LONG* y) {
    *x = 0;
    *y = 0;
    // Meters nest at most three deep; the bound only guards against a cycle.
    for (int depth = 0; window != NULL && depth < 8; ++depth) {
        MeterWindow* meter = meterRegistry.FindByWindow(window);
        if (meter == NULL) return;
        *x = WrapAdd(*x, meter->leftHorizontal);
        *y = WrapAdd(*y, meter->topHorizontal);
        window = GetParent(window);
    }
}

HWND MeterWindow::CreateMeterWindow(HINSTANCE instance, HWND parent, LPCWSTR title,
                                    DLGPROC dialogProcedure, LONG childFlag) {
    DWORD style;
    if (childFlag != 0) {
        // A child window is placed in its parent's coordinates: re-base the portrait pair.
        RECT parentRect;
        parentRect.left = 0;
        parentRect.top = 0;
        parentRect.right = 0;
        parentRect.bottom = 0;
        if (GetWindowRect(parent, &parentRect)) {
            left = WrapSub(left, parentRect.left);
            top = WrapSub(top, parentRect.top);
        }
        // A meter whose parent is another meter has its landscape pair re-based on that
        // meter's landscape place, so that it stays in place when the screen turns.
        LONG parentX = 0;
        LONG parentY = 0;
        LandscapeOrigin(parent, &parentX, &parentY);
        leftHorizontal = WrapSub(leftHorizontal, parentX);
        topHorizontal = WrapSub(topHorizontal, parentY);
        style = WS_CHILD;
    } else {
        style = WS_POPUP;
    }

    // A dialog template with no items: no frame, no font, no title, hidden, at (0, 0)
    // with size 0 x 0 until OnInitDialog places it.
    union {
        DLGTEMPLATE header;
        DWORD words[9];
    } dialogTemplate;
    for (int i = 0; i < 9; ++i) dialogTemplate.words[i] = 0;
    dialogTemplate.header.style = style;
    dialogTemplate.header.dwExtendedStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

    hwnd = METER_WINDOW_BEING_CREATED;
    hwnd = CreateDialogIndirectParamW(instance, &dialogTemplate.header, parent, dialogProcedure,
                                      0);
    if (hwnd != NULL) SetWindowTextW(hwnd, title);
    return hwnd;
}

void MeterWindow::PlaceWindow(HWND window) {
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (screenWidth < screenHeight)
        MoveWindow(window, left, top, width, height, FALSE);
    else
        MoveWindow(window, leftHorizontal, topHorizontal, width, height, FALSE);
}
