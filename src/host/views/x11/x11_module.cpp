// views/x11: the entry of the X11 view built as a module of its own, so that the X
// libraries are loaded only by a program that shows its meters on an X display.
#include <string>

#include "host/views/view_module.h"
#include "host/views/x11/x11_view.h"

VANTLOW_VIEW_MODULE_EXPORT const int VantlowViewModuleVersion = host::views::kViewModuleInterfaceVersion;

VANTLOW_VIEW_MODULE_EXPORT host::views::LiveView* VantlowOpenView(std::string* error) {
    return host::views::OpenX11View(*error).release();
}
