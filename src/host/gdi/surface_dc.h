// host/gdi: contexts on a window's surface, which the window layer makes for GetDC and
// BeginPaint. GDI draws on the pixels it is handed and never sees a window.
#pragma once

#include <cstdint>
#include <memory>

#include "host/core/image.h"
#include "platform/platform.h"

namespace host::gdi {

// The pixels a window context draws on. The window layer keeps them for the window's
// life, resizes them in place and empties them when the window goes, so a context that
// outlives its window draws nothing.
using WindowSurface = std::shared_ptr<Image>;

enum class SurfaceUse : uint8_t {
    Window,  // GetDC: ended by ReleaseDC
    Paint,   // BeginPaint: ended by EndPaint
};

// A context on `surface` (null: a screen-compatible context without pixels) made for
// `owner`, which GDI keeps only to match the release; null when it cannot be made.
HDC CreateSurfaceDC(SurfaceUse use, HWND owner, WindowSurface surface);
// Ends a context of CreateSurfaceDC made with this use for `owner`; false for any other
// context, which stays.
bool ReleaseSurfaceDC(SurfaceUse use, HWND owner, HDC dc);
// Fills all of the context's surface with `colour`; false for an unknown context.
bool FillWholeSurface(HDC dc, uint32_t colour);

}  // namespace host::gdi
