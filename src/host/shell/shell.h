// host/shell: the handset's shell as a host part of its own, used by every device. It
// sets the screen size GetSystemMetrics reports, keeps the shell's registry values, puts
// up the taskbar window, broadcasts the screen reset when the screen turns, and turns
// a tap at a screen point into mouse messages for the window under it. As a PC's shell
// its taskbar ("Shell_TrayWnd", across the bottom) holds the notification area.
#pragma once

#include "host/core/screen.h"
#include "host/shell/notification_area.h"
#include "platform/platform.h"

namespace host::shell {

enum class TaskbarKind { HHTaskBar, Tray, Pc, None };

// A tap at a screen point: posts WM_LBUTTONDOWN and then WM_LBUTTONUP to the topmost
// visible window there, with the point in its client coordinates. False when no window
// is there.
bool Tap(int x, int y);

// Sends WM_SETTINGCHANGE with SETTINGCHANGE_RESET to every top-level window, top first,
// as the shell does when the screen turns.
void BroadcastScreenReset();

class Shell {
public:
    static constexpr uint32_t kTaskbarColor = 0x00602010;  // dark navy, 0x00BBGGRR
    static constexpr uint32_t kPcTaskbarColor = 0x00302820;  // a PC's dark grey

    // Starts the shell: sets the screen size, creates the connection-count registry
    // values (0 until a device reports connections) and puts up the taskbar.
    Shell(ScreenSize screen, TaskbarKind taskbar);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // The screen turned or was resized: new GetSystemMetrics figures, the taskbar across
    // the new width, then the screen-reset broadcast to every top-level window.
    void ChangeScreen(ScreenSize screen);

    // A PC's shell only: the shell ends and starts again, its taskbar a new window with
    // an empty notification area, and "TaskbarCreated" goes to every top-level window.
    void RestartTaskbar();
    // A PC's display scale changed: small icons have this side from now on, the taskbar
    // fits them, and every top-level window hears of it (WM_SETTINGCHANGE).
    void ChangeSmallIconSide(int side);

    HWND Taskbar() const { return taskbar_; }
    // False when the taskbar's window procedure is no longer its own: a program that
    // hooked it did not put it back.
    bool TaskbarProcedureIntact() const;
    static int TaskbarHeight(ScreenSize screen);

private:
    void CreateTaskbar();
    RECT TaskbarPlace(ScreenSize screen) const;

    TaskbarKind kind_;
    HWND taskbar_ = nullptr;
};

}  // namespace host::shell
