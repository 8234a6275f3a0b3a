// host/core: the screen size the platform reports.
#include "host/core/screen.h"

#include "host/core/resources.h"

namespace host {
namespace {

ScreenSize g_screen;

struct ResetScreen {
    ResetScreen() {
        RegisterResetHook([] { g_screen = ScreenSize{}; });
    }
} g_reset_screen;

}  // namespace

ScreenSize ScreenMetrics() { return g_screen; }

void SetScreenMetrics(ScreenSize screen) { g_screen = screen; }

}  // namespace host
