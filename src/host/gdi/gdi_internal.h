// host/gdi: what the window manager asks of the GDI beyond the Win32 calls.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace host::gdi::detail {

// A context on the window's pixels for BeginPaint; null when it cannot be made.
HDC CreatePaintDC(HWND window);
// Ends a context of CreatePaintDC made for `window`; false for any other context.
bool ReleasePaintDC(HWND window, HDC dc);
// Fills all of the context's surface with `colour`; false for an unknown context.
bool FillWholeSurface(HDC dc, uint32_t colour);

}  // namespace host::gdi::detail
