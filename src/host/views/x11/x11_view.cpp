// views/x11: every visible meter as a real window on an X display.
#include "host/views/x11/x11_view.h"

namespace host::views {

std::unique_ptr<LiveView> OpenX11View(std::string& error) {
    error = "the X11 view is not built yet";
    return nullptr;
}

}  // namespace host::views
