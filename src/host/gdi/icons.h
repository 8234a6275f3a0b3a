// host/gdi: what the shell asks of GDI for the icons it shows: an icon's picture, and a
// picture drawn on a context.
#pragma once

#include <optional>

#include "host/core/image.h"
#include "platform/platform.h"

namespace host::gdi {

// The picture of a live icon of CreateIconIndirect, its transparent pixels holding
// host::kTransparentPixel; none for anything else.
std::optional<host::Image> IconPicture(HICON icon);

// Draws `picture` with its top left at (x, y) on the context's surface, clipped to it,
// leaving transparent pixels alone; false for an unknown context.
bool DrawPicture(HDC dc, int x, int y, const host::Image& picture);

}  // namespace host::gdi
