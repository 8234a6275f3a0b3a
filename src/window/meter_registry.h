// window: process-wide routing state that takes a window's messages to its meter object.
#ifndef VANTLOW_WINDOW_METER_REGISTRY_H
#define VANTLOW_WINDOW_METER_REGISTRY_H

#include "window/meter_window.h"

// Holds the addresses of meter slots, never the meters: a slot emptied at teardown ends
// every scan at once, so no message reaches a deleted meter.
class MeterRegistry {
public:
    enum { Capacity = 3 };

    MeterRegistry();
    // Appends a slot at the append position. A slot that is already listed is not listed
    // twice, and nothing is written past the capacity (the last entry stays null and
    // ends the list).
    void Append(MeterWindow** slot);
    // Empties the list at teardown, with the slots, so that a later start in the same
    // process builds it afresh in its own order.
    void Clear();
    // The meter of entry `index` as a scan sees it: null for a null entry or an empty
    // slot, where every scan ends.
    MeterWindow* MeterAt(int index) const;
    // The first meter that the scan reaches whose window is `window`, or null.
    MeterWindow* FindByWindow(HWND window) const;

    MeterWindow** entries[Capacity + 1];
    int appendPosition;
};

extern MeterWindow* cpuMeter;
extern MeterWindow* rasMeter;
extern MeterWindow* ndisMeter;
extern MeterRegistry meterRegistry;
// The taskbar's own window procedure while the hook stands in front of it, else null.
extern WNDPROC savedTaskbarProc;

INT_PTR CALLBACK MeterDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TaskbarHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Depth-first pre-order search of `first`, its descendants and its later siblings for a
// window of exactly this class and title.
HWND FindWindowInTree(HWND first, LPCWSTR className, LPCWSTR title);

#endif  // VANTLOW_WINDOW_METER_REGISTRY_H
