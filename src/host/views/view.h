// views: how the composed screen reaches the user. A view presents frames of the screen;
// the PNG file view writes one picture, and an X11 window or a terminal view can present
// a live screen behind the same interface without touching the window manager or GDI.
#pragma once

#include <string>

#include "host/gdi/image.h"

namespace host::views {

class View {
public:
    virtual ~View() = default;
    // Presents one frame of the screen. False, with a reason in `error`, when it could not.
    virtual bool Present(const gdi::Image& screen, std::string& error) = 0;
};

}  // namespace host::views
