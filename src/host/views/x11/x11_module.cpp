// views/x11: the entry of the X11 view when it is built as a module of its own, so that
// the X libraries are loaded only by a program that shows its meters on an X display.
#include <string>

#include "host/views/x11/x11_view.h"

extern "C" __attribute__((visibility("default"))) host::views::LiveView* VantlowOpenX11View(std::string* error) {
    return host::views::OpenX11View(*error).release();
}
