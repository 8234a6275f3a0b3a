// window: the notification area's state, the small-icon size, and the icons of all
// meters put back, resized or taken out together.
#include "window/notification_area.h"

#include "window/meter_registry.h"

// The handset's headers know nothing of per-monitor scaling; the message's value is the
// desktop's.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

NotificationArea notificationArea = {FALSE, FALSE, 0, 16, 16};

BOOL IsPcTaskbar(HWND taskbar) {
    WCHAR className[32];
    className[0] = 0;
    if (taskbar == NULL || GetClassNameW(taskbar, className, 32) == 0) return FALSE;
    return wcscmp(className, TEXT("Shell_TrayWnd")) == 0;
}

// The size the system asks small icons to be, 16 at 100 % and more at higher scales. A
// system that answers nothing sensible gets the usual 16.
static LONG SmallIconSide(int metric) {
    int side = GetSystemMetrics(metric);
    if (side < 1 || side > 256) side = 16;
    return (LONG)side;
}

BOOL ReadNotifyIconSize() {
    LONG width = SmallIconSide(SM_CXSMICON);
    LONG height = SmallIconSide(SM_CYSMICON);
    BOOL changed = width != notificationArea.iconWidth || height != notificationArea.iconHeight;
    notificationArea.iconWidth = width;
    notificationArea.iconHeight = height;
    return changed;
}

void StartNotificationArea() {
    notificationArea.active = TRUE;
    notificationArea.versionFour = FALSE;
    notificationArea.taskbarCreatedMessage = RegisterWindowMessageW(TEXT("TaskbarCreated"));
    ReadNotifyIconSize();
}

void RestoreNotifyIcons() {
    // The shell puts each new icon before the others: the last meter's comes first.
    int count = 0;
    while (count < MeterRegistry::Capacity && meterRegistry.MeterAt(count) != NULL) ++count;
    for (int i = count - 1; i >= 0; --i) {
        MeterWindow* meter = meterRegistry.MeterAt(i);
        // The shell that showed them is gone, and its icons with it.
        meter->iconShown = FALSE;
        if (meter->meterShown) meter->AddNotifyIcon();
    }
}

void ResizeNotifyIcons() {
    if (!ReadNotifyIconSize()) return;
    for (int i = 0; i < MeterRegistry::Capacity; ++i) {
        MeterWindow* meter = meterRegistry.MeterAt(i);
        if (meter == NULL) break;
        meter->OnIconSizeChanged();
        meter->RefreshNotifyIcon();
    }
}

void RemoveNotifyIcons() {
    for (int i = 0; i < MeterRegistry::Capacity; ++i) {
        MeterWindow* meter = meterRegistry.MeterAt(i);
        if (meter == NULL) break;
        meter->RemoveNotifyIcon();
    }
}
