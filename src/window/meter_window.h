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

    HWND hwnd;
    LONG width;
    LONG height;
    LONG top;
    LONG left;
    LONG topHorizontal;
    LONG leftHorizontal;
    LONG timerInterval;
    LONG timerId;

private:
    MeterWindow(const MeterWindow&);
    MeterWindow& operator=(const MeterWindow&);
};

#endif  // VANTLOW_WINDOW_METER_WINDOW_H
