// window: a meter's icon in a PC's notification area: added, changed, removed in order,
// and its clicks turned into the tap box and the popup menu.
#include "window/meter_registry.h"
#include "base/bytes.h"
#include "window/notification_area.h"

HICON MeterWindow::CreateMeterIcon() { return NULL; }

void MeterWindow::DescribeFigures(WCHAR* text, int units) {
    if (units > 0) text[0] = 0;
}

void MeterWindow::OnIconSizeChanged() {}

BOOL MeterWindow::SendNotifyIcon(DWORD action, HICON picture) {
    NOTIFYICONDATAW data;
    ZeroBytes(&data, sizeof(data));
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = iconId;
    if (action == NIM_ADD || action == NIM_MODIFY) {
        data.uFlags = NIF_MESSAGE | NIF_TIP;
        data.uCallbackMessage = NOTIFY_ICON_MESSAGE;
        if (picture != NULL) {
            data.uFlags |= NIF_ICON;
            data.hIcon = picture;
        }
#if defined(NIF_SHOWTIP)
        // A shell that took version 4 shows the tooltip only when asked to.
        data.uFlags |= NIF_SHOWTIP;
#endif
        DescribeFigures(data.szTip, (int)(sizeof(data.szTip) / sizeof(data.szTip[0])));
    }
#if defined(NOTIFYICON_VERSION_4)
    if (action == NIM_SETVERSION) data.uVersion = NOTIFYICON_VERSION_4;
#endif
    return Shell_NotifyIconW(action, &data);
}

BOOL MeterWindow::AddNotifyIcon() {
    if (iconShown) return TRUE;
    HICON picture = CreateMeterIcon();
    if (!SendNotifyIcon(NIM_ADD, picture)) {
        if (picture != NULL) DestroyIcon(picture);
        return FALSE;
    }
    // The shell keeps a copy of the picture; ours goes when the next one comes.
    if (icon != NULL) DestroyIcon(icon);
    icon = picture;
    iconShown = TRUE;
#if defined(NOTIFYICON_VERSION_4)
    // Each icon is asked for the newer form; a shell without it keeps the older one.
    notificationArea.versionFour = SendNotifyIcon(NIM_SETVERSION, NULL);
#endif
    return TRUE;
}

void MeterWindow::RemoveNotifyIcon() {
    if (iconShown) SendNotifyIcon(NIM_DELETE, NULL);
    iconShown = FALSE;
    if (icon != NULL) {
        DestroyIcon(icon);
        icon = NULL;
    }
}

void MeterWindow::RefreshNotifyIcon() {
    if (!iconShown) return;
    HICON picture = CreateMeterIcon();
    if (picture == NULL) return;
    if (SendNotifyIcon(NIM_MODIFY, picture)) {
        if (icon != NULL) DestroyIcon(icon);
        icon = picture;
    } else {
        DestroyIcon(picture);
    }
}

void MeterWindow::ShowMeter(BOOL show) {
    meterShown = show;
    if (!notificationArea.active) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return;
    }
    if (!show) {
        RemoveNotifyIcon();
        return;
    }
    if (iconShown) return;
    // A PC's shell puts a new icon before (left of) the others: the icons of the meters
    // before this one go out and come back after it, last one first, so the order stays
    // CPU, RAS, NDIS.
    AddNotifyIcon();
    int index = 0;
    while (index < MeterRegistry::Capacity && meterRegistry.MeterAt(index) != NULL &&
           meterRegistry.MeterAt(index) != this) {
        ++index;
    }
    for (int i = index - 1; i >= 0; --i) {
        MeterWindow* meter = meterRegistry.MeterAt(i);
        if (!meter->iconShown) continue;
        meter->SendNotifyIcon(NIM_DELETE, NULL);
        meter->iconShown = FALSE;
        meter->AddNotifyIcon();
    }
}

LRESULT MeterWindow::OnNotifyIconEvent(HWND window, WPARAM wParam, LPARAM lParam) {
    UINT event;
    POINT anchor;
    if (notificationArea.versionFour) {
        event = LOWORD(lParam);
        anchor.x = (LONG)(SHORT)LOWORD(wParam);
        anchor.y = (LONG)(SHORT)HIWORD(wParam);
    } else {
        event = (UINT)lParam;
        anchor.x = 0;
        anchor.y = 0;
        GetCursorPos(&anchor);
    }
    // Version 4 follows the right button's release with WM_CONTEXTMENU: the menu opens
    // once, on that.
    UINT menuEvent = notificationArea.versionFour ? WM_CONTEXTMENU : WM_RBUTTONUP;
    if (event == WM_LBUTTONUP) {
        // The click made this program the one allowed to take the foreground: the box
        // comes up in front.
        SetForegroundWindow(window);
        POINT origin;
        origin.x = 0;
        origin.y = 0;
        OnClick(window, origin);
    } else if (event == menuEvent) {
        ShowIconMenu(window, anchor);
    }
    return 0;
}

void MeterWindow::ShowIconMenu(HWND window, POINT anchor) {
    HMENU menu = CreatePopupMenu();
    if (menu == NULL) return;
    AppendMenuW(menu, MF_STRING, NotifyIconShowBox, boxMenuEntry);
    AppendMenuW(menu, MF_STRING, NotifyIconExit, TEXT("Exit"));
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    int command = (int)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                                                TPM_BOTTOMALIGN,
                                      anchor.x, anchor.y, 0, window, NULL);
    // The documented way to let the menu go away when the program is not in front.
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (command == NotifyIconShowBox) {
        POINT origin;
        origin.x = 0;
        origin.y = 0;
        OnClick(window, origin);
    } else if (command == NotifyIconExit) {
        // As a second start ends the copy: its CPU meter's window closes.
        MeterWindow* first = meterRegistry.MeterAt(0);
        PostMessageW(first != NULL ? first->hwnd : window, WM_CLOSE, 0, 0);
    }
}
