// window: the meter window base class: one small taskbar window bound to one meter object.
#ifndef VANTLOW_WINDOW_METER_WINDOW_H
#define VANTLOW_WINDOW_METER_WINDOW_H

#include "platform/platform.h"

// The value of `hwnd` while the meter's window is being created: the creation message
// binds the window to the one meter that holds it.
#define METER_WINDOW_BEING_CREATED ((HWND)(LONG_PTR)-1)

class MeterWindow {
public:
    MeterWindow();

    // Handlers return non-zero when they took the message; 0 hands it to the default
    // window procedure.
    virtual LONG OnInitDialog(HWND window);
    virtual LONG OnDestroy(HWND window);
    virtual LONG OnPaint(HWND window);
    virtual LONG OnEraseBackground(HDC context);
    virtual LONG OnTimer(HWND window, WPARAM timerId);
    virtual LONG OnClick(HWND window, POINT point);
    // Frees the object only: the window and its timer belong to the window's lifetime.
    virtual ~MeterWindow();

    // Meters live in LocalAlloc memory, so a failed allocation yields null as on the
    // handset instead of throwing.
    static void* operator new(size_t size) PLATFORM_NOTHROW;
    static void operator delete(void* block);

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateMeterWindow(HINSTANCE instance, HWND parent, LPCWSTR title,
                           DLGPROC dialogProcedure, LONG childFlag);
    void PlaceWindow(HWND window);
    // Brings size and both positions into range for the screen (window/geometry.cpp).
    void ValidateSettings();

    // Shows or hides the meter: its window on the handset, its icon on a PC, where a
    // returning icon takes its place again before the icons of the meters after it.
    void ShowMeter(BOOL show);
    // On a PC: the icon's new picture and figures after a tick drew (NIM_MODIFY only).
    void RefreshNotifyIcon();
    // Puts the icon in the area; FALSE when the shell refused it.
    BOOL AddNotifyIcon();
    // Takes the icon out of the area, when it is there.
    void RemoveNotifyIcon();
    // An event of the meter's icon: a left click shows the tap box, a right click the menu.
    LRESULT OnNotifyIconEvent(HWND window, WPARAM wParam, LPARAM lParam);

    // The meter's picture as a new icon at its current size (the caller destroys it), or
    // null. The base has no picture.
    virtual HICON CreateMeterIcon();
    // The icon's tooltip: the meter's current figures, at most `units` with the
    // terminator. The base has none.
    virtual void DescribeFigures(WCHAR* text, int units);
    // The small-icon size changed: the picture is made again at that size.
    virtual void OnIconSizeChanged();

    HWND hwnd;
    LONG width;
    LONG height;
    LONG top;
    LONG left;
    LONG topHorizontal;
    LONG leftHorizontal;
    LONG timerInterval;
    LONG timerId;
    // The icon's id in the notification area (1, 2, 3 for CPU, RAS, NDIS).
    UINT iconId;
    // The meter is to be seen (its icon stays out of a shell that restarts otherwise).
    BOOL meterShown;
    // The icon is in the area now, with `icon` as its picture.
    BOOL iconShown;
    HICON icon;
    // The popup menu's entry that opens the tap box.
    LPCWSTR boxMenuEntry;

private:
    // Sends one NOTIFYICONDATA message about this meter's icon.
    BOOL SendNotifyIcon(DWORD action, HICON picture);
    void ShowIconMenu(HWND window, POINT anchor);

    MeterWindow(const MeterWindow&);
    MeterWindow& operator=(const MeterWindow&);
};

#endif  // VANTLOW_WINDOW_METER_WINDOW_H
