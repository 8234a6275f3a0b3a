// app: the process entry: single instance, taskbar, meters, message loop and teardown.
#include "window/meter_registry.h"
#include "app/startup.h"
#include "settings/settings.h"
#include "window/caption.h"

void CopySettings(CpuMeter* meter) {
    meter->left = Settings.WindowLeft;
    meter->top = Settings.WindowTop;
    meter->leftHorizontal = Settings.WindowLeftHorizontal;
    meter->topHorizontal = Settings.WindowTopHorizontal;
    meter->width = Settings.WindowWidth;
    meter->height = Settings.WindowHeight;
    meter->barWidth = Settings.BarWidth;
    meter->timerInterval = Settings.TimerInterval;
    meter->timerId = 123;
    meter->colorBG = (COLORREF)Settings.ColorBG;
    meter->barColors[0] = (COLORREF)Settings.ColorBar0;
    meter->barColors[1] = (COLORREF)Settings.ColorBar50;
    meter->barColors[2] = (COLORREF)Settings.ColorBar100;
    meter->gradation = Settings.Gradation;
    meter->fillBar = Settings.FillBar;
    meter->plot = Settings.PlotFreeMemory;
    meter->plotColor = (COLORREF)Settings.ColorFreeMemory;
    meter->freeMemoryMin = Settings.FreeMemoryMin;
    meter->freeMemoryMax = Settings.FreeMemoryMax;
}

// The settings of one connection meter: its group's keys without the group's prefix (the
// RAS instance of the list only names them here).
#define CONNECTION_FIELD(prefix, name, value, radix) LONG name;
struct ConnectionSettings {
    SETTINGS_CONNECTION_KEYS(CONNECTION_FIELD, RAS_)
};
#undef CONNECTION_FIELD

// The group of settings whose keys begin with `prefix`.
#define CONNECTION_VALUE(prefix, name, value, radix) values.name = Settings.prefix##name;
static ConnectionSettings RasSettings() {
    ConnectionSettings values;
    SETTINGS_CONNECTION_KEYS(CONNECTION_VALUE, RAS_)
    return values;
}

static ConnectionSettings NdisSettings() {
    ConnectionSettings values;
    SETTINGS_CONNECTION_KEYS(CONNECTION_VALUE, NDIS_)
    return values;
}
#undef CONNECTION_VALUE

static void CopyConnectionSettings(DualGraphMeter* meter, const ConnectionSettings& values,
                                   LONG timerId) {
    meter->left = values.WindowLeft;
    meter->top = values.WindowTop;
    meter->leftHorizontal = values.WindowLeftHorizontal;
    meter->topHorizontal = values.WindowTopHorizontal;
    meter->width = values.WindowWidth;
    meter->height = values.WindowHeight;
    meter->barWidth = values.BarWidth;
    meter->timerInterval = values.TimerInterval;
    meter->timerId = timerId;
    meter->colorBG = (COLORREF)values.ColorBG;
    meter->barColors[0] = (COLORREF)values.ColorBarTransmitted;
    meter->barColors[1] = (COLORREF)values.ColorBarReceived;
    meter->barColors[2] = 0;
    // The two-bar step uses neither; these pick the small level table over a strip.
    meter->gradation = 0;
    meter->fillBar = 0;
    meter->plot = values.PlotRFStrength;
    meter->plotColor = (COLORREF)values.ColorRFStrength;
    meter->transmittedMax = values.TransmittedMax;
    meter->receivedMax = values.ReceivedMax;
}

void CopySettings(RasMeter* meter) { CopyConnectionSettings(meter, RasSettings(), 124); }

void CopySettings(NdisMeter* meter) { CopyConnectionSettings(meter, NdisSettings(), 125); }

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
static BOOL StartMeter(Meter* meter, MeterWindow** slot, LPCWSTR title, HINSTANCE instance,
                       LONG childMode, HWND* lastWindow, HWND* window) {
    *window = NULL;
    if (meter == NULL) return FALSE;
    // Registered before its window exists: the creation message finds it through the
    // registry.
    *slot = meter;
    meterRegistry.Append(slot);
    CopySettings(meter);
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
                                        PLATFORM_DIALOG_CLASS, TEXT("Vantlow"));
        if (running != NULL) PostMessageW(running, WM_CLOSE, 0, 0);
        // The system would close it at exit; closing it here keeps the count of live
        // handles honest.
        if (mutex != NULL) CloseHandle(mutex);
        return 0;
    }

    HWND taskbar = FindWindowW(TEXT("HHTaskBar"), NULL);
    if (taskbar == NULL) taskbar = FindWindowW(TEXT("Tray"), NULL);
    if (taskbar == NULL) {
        MessageBoxW(NULL, TEXT("Couldn't find HHTaskBar or Tray, so exit."), VANTLOW_CAPTION,
                    MB_OK);
        if (mutex != NULL) CloseHandle(mutex);
        return 0;
    }

    LoadSettings(instance);

    LONG childMode = Settings.FixATOKProblem;
    if (childMode != 0) {
        // In child mode the meters never see the screen-reset broadcast themselves; the
        // hook in front of the taskbar passes it on.
        savedTaskbarProc = (WNDPROC)GetWindowLongPtrW(taskbar, GWLP_WNDPROC);
        if (SetWindowLongPtrW(taskbar, GWLP_WNDPROC, (LONG_PTR)TaskbarHookProc) == 0)
            savedTaskbarProc = NULL;
    }

    // Any meter that cannot be allocated, or a CPU meter without a window (nothing could
    // ever end the loop, since a second start looks for that window), ends the program.
    HWND lastWindow = taskbar;
    HWND cpuWindow = NULL;
    BOOL startable = StartMeter(new CpuMeter, &cpuMeter, TEXT("Vantlow"), instance, childMode,
                                &lastWindow, &cpuWindow) &&
                     cpuWindow != NULL;
    // Only the CPU meter shows at once: the two-bar step shows the others when they have
    // data.
    if (startable) ShowWindow(cpuWindow, SW_SHOW);

    HWND window = NULL;
    if (startable && Settings.RAS_Enable != 0)
        startable = StartMeter(new RasMeter, &rasMeter, TEXT("Vantlow_RAS"), instance, childMode,
                               &lastWindow, &window);
    if (startable && Settings.NDIS_Enable != 0)
        startable = StartMeter(new NdisMeter, &ndisMeter, TEXT("Vantlow_NDIS"), instance,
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
    DeleteMeters();
    meterRegistry.Clear();
    return 0;
}
