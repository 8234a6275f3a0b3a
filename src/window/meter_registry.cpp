// window: meter slots, registry scan, shared dialog procedure, taskbar hook and window search.
#include "window/meter_registry.h"

MeterWindow* cpuMeter = NULL;
MeterWindow* rasMeter = NULL;
MeterWindow* ndisMeter = NULL;
MeterRegistry meterRegistry;
WNDPROC savedTaskbarProc = NULL;

MeterRegistry::MeterRegistry() : appendPosition(0) { Clear(); }

void MeterRegistry::Clear() {
    for (int i = 0; i <= Capacity; ++i) entries[i] = NULL;
    appendPosition = 0;
}

void MeterRegistry::Append(MeterWindow** slot) {
    if (slot == NULL) return;
    for (int i = 0; i < appendPosition; ++i)
        if (entries[i] == slot) return;
    if (appendPosition >= Capacity) return;
    entries[appendPosition] = slot;
    ++appendPosition;
}

MeterWindow* MeterRegistry::MeterAt(int index) const {
    if (index < 0 || index > Capacity || entries[index] == NULL) return NULL;
    // The slot is read anew on every scan.
    return *entries[index];
}

MeterWindow* MeterRegistry::FindByWindow(HWND window) const {
    for (int i = 0;; ++i) {
        MeterWindow* meter = MeterAt(i);
        if (meter == NULL) return NULL;
        if (meter->hwnd == window) return meter;
    }
}

INT_PTR CALLBACK MeterDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The creation message arrives before CreateDialogIndirectParamW has returned the
    // handle: it belongs to the one meter whose window is being created.
    HWND key = (message == WM_INITDIALOG) ? METER_WINDOW_BEING_CREATED : window;
    MeterWindow* meter = meterRegistry.FindByWindow(key);
    if (meter == NULL) return 0;
    return PlatformDialogResult(window, meter->HandleMessage(window, message, wParam, lParam));
}

LRESULT CALLBACK TaskbarHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // In child mode the meters are children of the taskbar and never see the screen-reset
    // broadcast themselves: pass it to each of them before the taskbar gets it.
    if (message == WM_SETTINGCHANGE && wParam == SETTINGCHANGE_RESET) {
        for (int i = 0;; ++i) {
            MeterWindow* meter = meterRegistry.MeterAt(i);
            if (meter == NULL) break;
            meter->HandleMessage(meter->hwnd, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, lParam);
        }
    }
    if (savedTaskbarProc == NULL) return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(savedTaskbarProc, window, message, wParam, lParam);
}

HWND FindWindowInTree(HWND first, LPCWSTR className, LPCWSTR title) {
    enum { BufferUnits = 256 };
    WCHAR buffer[BufferUnits];
    for (HWND window = first; window != NULL; window = GetWindow(window, GW_HWNDNEXT)) {
        // A failed query leaves an empty string, which matches no class or title.
        buffer[0] = 0;
        GetClassNameW(window, buffer, BufferUnits);
        buffer[BufferUnits - 1] = 0;
        if (wcsncmp(buffer, className, BufferUnits) == 0) {
            buffer[0] = 0;
            GetWindowTextW(window, buffer, BufferUnits);
            buffer[BufferUnits - 1] = 0;
            if (wcsncmp(buffer, title, BufferUnits) == 0) return window;
        }
        HWND child = GetWindow(window, GW_CHILD);
        if (child != NULL) {
            HWND found = FindWindowInTree(child, className, title);
            if (found != NULL) return found;
        }
    }
    return NULL;
}
