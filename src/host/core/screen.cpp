// host/core: the screen size the platform reports.
#include "host/core/screen.h"

#include "host/core/resources.h"

namespace host {
namespace {

ScreenSize g_screen;
int g_small_icon_side = kDefaultSmallIconSide;

// A file-scope object whose constructor runs at static initialization and registers a hook that
// puts both figures back to where they start: a 0x0 screen and kDefaultSmallIconSide.
struct ResetScreen {
    ResetScreen() {
        RegisterResetHook([] {
            g_screen = ScreenSize{};
            g_small_icon_side = kDefaultSmallIconSide;
        });
    }
} g_reset_screen;

}  // namespace

// Returns a copy, so a caller's later change to it never reaches the stored size.
ScreenSize ScreenMetrics() { return g_screen; }

void SetScreenMetrics(ScreenSize screen) { g_screen = screen; }

int SmallIconSide() { return g_small_icon_side; }

void SetSmallIconSide(int side) { g_small_icon_side = side; }

}  // namespace host
