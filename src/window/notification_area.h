// window: the meters as icons in the notification area of a PC's taskbar: the area's
// process-wide state, and the icons' messages routed to their meters.
#ifndef VANTLOW_WINDOW_NOTIFICATION_AREA_H
#define VANTLOW_WINDOW_NOTIFICATION_AREA_H

#include "platform/platform.h"

// The message every meter icon's events come with, to the meter's own window.
#define NOTIFY_ICON_MESSAGE (WM_APP + 1)

// Command ids of an icon's popup menu.
enum NotifyIconCommand { NotifyIconShowBox = 1, NotifyIconExit = 2 };

struct NotificationArea {
    // The taskbar is a PC's: the meters are icons, their windows never show.
    BOOL active;
    // The shell took NOTIFYICON_VERSION_4: an event comes in LOWORD(lParam), the icon id
    // in HIWORD(lParam) and the anchor point in wParam. Otherwise the older form: the id
    // in wParam and the event in lParam.
    BOOL versionFour;
    // What the shell sends every top-level window when it (re)starts: the icons it
    // showed are gone.
    UINT taskbarCreatedMessage;
    // The small-icon size the icons are drawn at, as the system reports it now.
    LONG iconWidth;
    LONG iconHeight;
};

extern NotificationArea notificationArea;

// Whether `taskbar` is a PC's taskbar (class "Shell_TrayWnd").
BOOL IsPcTaskbar(HWND taskbar);
// Makes the meters icons: reads the small-icon size and registers the shell's restart
// message.
void StartNotificationArea();
// Reads the small-icon size again; TRUE when it changed.
BOOL ReadNotifyIconSize();
// The meters' icons back in a restarted shell, in their order.
void RestoreNotifyIcons();
// Every meter redrawn at a new small-icon size, when it changed.
void ResizeNotifyIcons();
// Every icon taken out of the area (teardown).
void RemoveNotifyIcons();

#endif  // VANTLOW_WINDOW_NOTIFICATION_AREA_H
