// host/core: the screen size the platform reports (GetSystemMetrics). The shell sets it
// when it starts and when the screen turns; the window manager and the system calls
// read it.
#pragma once

namespace host {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// SM_CXSCREEN and SM_CYSCREEN. Setting it changes the figures only; the shell's
// ChangeScreen also tells the windows. ResetHost sets 0x0.
ScreenSize ScreenMetrics();
void SetScreenMetrics(ScreenSize screen);

}  // namespace host
