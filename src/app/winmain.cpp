// app: the process entry: single instance, taskbar, meters, message loop and teardown.
#include "window/meter_registry.h"
#include "app/startup.h"
#include "settings/settings.h"
#include "window/caption.h"
#include "window/meter_titles.h"
#include "window/notification_area.h"

// Destroys the meter windows that exist, the last created first, so that nothing of
// theirs (timer, graph, notifications) outlives a start that cannot go on.
static void DestroyMeterWindows() {
    MeterWindow** slots[3] = {&ndisMeter, &rasMeter, &cpuMeter};
    for (int i = 0; i < 3; ++i) {
        MeterWindow* meter = *slots[i];
        if (meter != NULL && meter->hwnd != NULL && meter->hwnd != METER_WINDOW_BEING_CREATED &&
            IsWindow(meter->hwnd))
            DestroyWindow(meter->hwnd);
    }
}

static void DeleteMeters() {
    MeterWindow** slots[3] = {&cpuMeter, &rasMeter, &ndisMeter};
    for (int i = 0; i < 3; ++i) {
        if (*slots[i] != NULL) {
            delete *slots[i];
            *slots[i] = NULL;
        }
    }
}

// Puts one new meter in its slot and the registry, fills and validates it and creates
// its window on the window created last. FALSE only when the meter could not be
// allocated. A meter without a window parents nothing: the next one goes on the last
// window that exists.
template <class Meter>
static BOOL StartMeter(Meter* meter, MeterWindow** slot, UINT iconId, LPCWSTR title,
                       HINSTANCE instance, LONG childMode, HWND* lastWindow, HWND* window) {
    *window = NULL;
    if (meter == NULL) return FALSE;
    // Registered before its window exists: the creation message finds it through the
    // registry.
    *slot = meter;
    meterRegistry.Append(slot);
    CopySettings(meter);
    meter->iconId = iconId;
    if (notificationArea.active) {
        // On a PC the graph is the icon's picture, drawn at the small-icon size.
        meter->width = notificationArea.iconWidth;
        meter->height = notificationArea.iconHeight;
    }
    meter->ValidateSettings();
    *window = meter->CreateMeterWindow(instance, *lastWindow, title, MeterDialogProc, childMode);
    if (*window != NULL) *lastWindow = *window;
    return TRUE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // A second start is the off switch: it closes the running copy and ends.
    HANDLE mutex = CreateMutexW(NULL, FALSE, TEXT("Vantlow_Mutex"));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxW(NULL, TEXT("Exit...\n\n") VANTLOW_CAPTION TEXT("\nProgrammed by Quelp"),
                    VANTLOW_CAPTION, MB_OK);
        // The first top-level window is the desktop's first child, on the handset and on
        // desktop Windows alike (which refuses a null window here).
        HWND running = FindWindowInTree(GetWindow(GetDesktopWindow(), GW_CHILD),
                                        PLATFORM_DIALOG_CLASS, CPU_METER_TITLE);
        if (running != NULL) PostMessageW(running, WM_CLOSE, 0, 0);
        // The system would close it at exit; closing it here keeps the count of live
        // handles honest.
        if (mutex != NULL) CloseHandle(mutex);
        return 0;
    }

    HWND taskbar = FindWindowW(TEXT("HHTaskBar"), NULL);
    if (taskbar == NULL) taskbar = FindWindowW(TEXT("Tray"), NULL);
    if (taskbar == NULL) {
        // A PC's taskbar: the meters become icons of its notification area.
        taskbar = FindWindowW(TEXT("Shell_TrayWnd"), NULL);
        // Only a taskbar shown on the desktop is a PC's: where no shell runs, Wine may keep
        // a hidden, empty one for its own use.
        if (taskbar != NULL && !IsWindowVisible(taskbar)) taskbar = NULL;
        if (taskbar != NULL) StartNotificationArea();
    }
    if (taskbar == NULL) {
        MessageBoxW(NULL, TEXT("Couldn't find HHTaskBar or Tray, so exit."), VANTLOW_CAPTION,
                    MB_OK);
        if (mutex != NULL) CloseHandle(mutex);
        return 0;
    }

    LoadSettings(instance);

    // Child mode hangs the meters in the handset's taskbar; a PC's belongs to another
    // process and shows the meters as icons, so its windows stay the program's own.
    LONG childMode = notificationArea.active ? 0 : Settings.FixATOKProblem;
    if (childMode != 0) {
        // In child mode the meters never see the screen-reset broadcast themselves; the
        // hook in front of the taskbar passes it on.
        savedTaskbarProc = (WNDPROC)GetWindowLongPtrW(taskbar, GWLP_WNDPROC);
        if (SetWindowLongPtrW(taskbar, GWLP_WNDPROC, (LONG_PTR)TaskbarHookProc) == 0)
            savedTaskbarProc = NULL;
    }

    // Any meter that cannot be allocated, or a CPU meter without a window (nothing could
    // ever end the loop, since a second start looks for that window), ends the program.
    HWND lastWindow = notificationArea.active ? NULL : taskbar;
    HWND cpuWindow = NULL;
    BOOL startable = StartMeter(new CpuMeter, &cpuMeter, 1, CPU_METER_TITLE, instance,
                                childMode, &lastWindow, &cpuWindow) &&
                     cpuWindow != NULL;
    // Only the CPU meter shows at once: the two-bar step shows the others when they have
    // data.
    if (startable) cpuMeter->ShowMeter(TRUE);

    HWND window = NULL;
    if (startable && Settings.RAS_Enable != 0)
        startable = StartMeter(new RasMeter, &rasMeter, 2, RAS_METER_TITLE, instance, childMode,
                               &lastWindow, &window);
    if (startable && Settings.NDIS_Enable != 0)
        startable = StartMeter(new NdisMeter, &ndisMeter, 3, NDIS_METER_TITLE, instance,
                               childMode, &lastWindow, &window);

    if (startable) {
        MSG message;
        while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
    } else {
        DestroyMeterWindows();
    }

    if (savedTaskbarProc != NULL) {
        SetWindowLongPtrW(taskbar, GWLP_WNDPROC, (LONG_PTR)savedTaskbarProc);
        savedTaskbarProc = NULL;
    }
    if (mutex != NULL) CloseHandle(mutex);
    // The icons of the windows that still exist leave the area with the program.
    RemoveNotifyIcons();
    DeleteMeters();
    meterRegistry.Clear();
    notificationArea.active = FALSE;
    return 0;
}
