// host/window: what the GDI asks of the window manager beyond the Win32 calls.
#pragma once

#include "host/gdi/image.h"
#include "platform/platform.h"

namespace host::wm::detail {

// The pixels of a live window, or null. Valid until the next call that can create,
// resize or destroy windows.
gdi::Image* WindowImage(HWND window);

// Drawing through a window context ended: the window's pixels may have changed.
void WindowDrawn(HWND window);

}  // namespace host::wm::detail
