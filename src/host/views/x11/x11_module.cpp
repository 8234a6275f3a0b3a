// views/x11: the entry of the X11 view built as a module of its own, so that the X
// libraries are loaded only by a program that shows its meters on an X display.
#include <cstdlib>
#include <string>

#include "host/views/view_module.h"
#include "host/views/x11/x11_scale.h"
#include "host/views/x11/x11_view.h"

VANTLOW_VIEW_MODULE_EXPORT const int VantlowViewModuleVersion = host::views::kViewModuleInterfaceVersion;

VANTLOW_VIEW_MODULE_EXPORT host::views::LiveView* VantlowOpenView(std::string* error) {
    return host::views::OpenX11View(*error).release();
}

// The display DISPLAY names is the one asked.
VANTLOW_VIEW_MODULE_EXPORT int VantlowDesktopScale(std::string* said) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return 0;
    return host::views::X11DesktopScale(name, *said).value_or(0);
}
