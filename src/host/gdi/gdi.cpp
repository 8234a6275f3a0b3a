// host/gdi: device contexts, pens, bitmaps and the drawing calls of the platform stand-in.
//
// Choices where Windows leaves room or where this stand-in is simpler:
// - Window contexts (GetDC, BeginPaint) draw on the window's own pixels, clipped to the
//   window. GetDC(NULL) gives a screen-compatible context that has no pixels: it makes
//   colour bitmaps, reads CLR_INVALID and draws nothing. Paint contexts are counted as
//   window contexts until EndPaint, so a missing EndPaint shows as a leak.
// - A memory context starts with a shared 1x1 monochrome stock bitmap, the black pen, the
//   white brush and a white background colour. A bitmap made compatible with a context
//   that holds a monochrome bitmap is monochrome: it stores black or white only (see
//   raster::ToMono for the rule), as the classic mistake of making the bitmap from the
//   fresh memory context shows on Windows.
// - CreateCompatibleBitmap gives null for a width or height of 0 or less, and for a bitmap
//   of more than 2^24 pixels or a side above 32767. A new bitmap is black.
// - Pens: every style but PS_NULL draws solid, and every width draws one pixel.
// - ExtTextOutW only fills (ETO_OPAQUE), an inverted rectangle as its ordered form;
//   glyphs of any text given are not drawn.
// - BitBlt knows SRCCOPY only; colour to monochrome follows raster::ToMono, monochrome to
//   colour copies black and white as they are.
// - DeleteObject refuses (FALSE, nothing deleted) an object selected into a context, a
//   stock object and anything that is not a live GDI object.
// - CreateIconIndirect copies a colour bitmap and a monochrome mask of the same size;
//   it refuses a bitmap still selected into a context (which Windows documents as not
//   allowed) and icons without a colour bitmap. An icon is no GDI object: DestroyIcon
//   frees it, DeleteObject and SelectObject refuse it.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "host/core/handle_table.h"
#include "host/core/resources.h"
#include "host/gdi/icons.h"
#include "host/gdi/raster.h"
#include "host/gdi/surface_dc.h"

namespace host::gdi {
namespace {

enum class DcKind : uint8_t { Window, Paint, Memory };

struct DeviceContext {
    DcKind kind = DcKind::Memory;
    HWND window = nullptr;       // window and paint contexts: the window it was made for
    WindowSurface surface;       // window and paint contexts: what they draw on
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    COLORREF background = 0x00FFFFFF;
    POINT position{0, 0};
};

enum class ObjectKind : uint8_t { Pen, Brush, Bitmap, Icon };

struct GdiObject {
    ObjectKind kind = ObjectKind::Pen;
    bool stock = false;
    int pen_style = PS_SOLID;
    COLORREF colour = 0;
    Image image;           // bitmaps; icons: the picture, transparent pixels marked
    bool mono = false;     // bitmaps
    HDC selected_in = nullptr;  // bitmaps: the one context that holds it
    int selections = 0;         // pens and brushes: contexts that hold it
};

constexpr int kStockCount = 9;  // WHITE_BRUSH (0) to NULL_PEN (8)
constexpr uintptr_t kDefaultBitmapIndex = 64;
constexpr int kMaxBitmapSide = 32767;
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 24;

uintptr_t StockHandle(uintptr_t index) {
    return (uintptr_t{host::detail::kStockObjectTag} << 56) | index;
}

struct Stock {
    std::array<GdiObject, kStockCount> objects;
    GdiObject default_bitmap;

    Stock() {
        const COLORREF brushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
        for (int i = 0; i <= 5; ++i) {
            objects[i].kind = ObjectKind::Brush;
            objects[i].colour = brushes[i];
        }
        objects[5].pen_style = PS_NULL;  // NULL_BRUSH
        const COLORREF pens[] = {0xFFFFFF, 0x000000, 0x000000};
        for (int i = 6; i <= 8; ++i) {
            objects[i].kind = ObjectKind::Pen;
            objects[i].colour = pens[i - 6];
        }
        objects[8].pen_style = PS_NULL;  // NULL_PEN
        for (auto& o : objects) o.stock = true;
        default_bitmap.kind = ObjectKind::Bitmap;
        default_bitmap.stock = true;
        default_bitmap.mono = true;
        default_bitmap.image = Image(1, 1, 0);
    }
};

struct GdiState {
    GdiState() {
        host::RegisterResetHook([] { State().Reset(); });
    }
    void Reset() {
        dcs.Clear();
        objects.Clear();
        stock.default_bitmap.image = Image(1, 1, 0);
    }
    static GdiState& State() {
        static GdiState state;
        return state;
    }

    // Contexts and pens come and go during painting; their records are reused.
    host::detail::HandleTable<DeviceContext> dcs{host::detail::kDcTag, 16};
    host::detail::HandleTable<GdiObject> objects{host::detail::kGdiObjectTag, 16};
    Stock stock;
};

GdiState& G() { return GdiState::State(); }

DeviceContext* FindDc(HDC h) { return h ? G().dcs.Find(reinterpret_cast<uintptr_t>(h)) : nullptr; }

GdiObject* FindObject(HGDIOBJ h) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if ((v >> 56) == host::detail::kStockObjectTag) {
        const uintptr_t index = v & ((uintptr_t{1} << 56) - 1);
        if (index < kStockCount) return &G().stock.objects[index];
        if (index == kDefaultBitmapIndex) return &G().stock.default_bitmap;
        return nullptr;
    }
    return h ? G().objects.Find(v) : nullptr;
}

raster::Surface SurfaceOf(const DeviceContext& dc) {
    if (dc.kind == DcKind::Memory) {
        GdiObject* bitmap = FindObject(dc.bitmap);
        return bitmap ? raster::Whole(bitmap->image, bitmap->mono) : raster::Surface{};
    }
    return dc.surface ? raster::Whole(*dc.surface) : raster::Surface{};
}

HDC AddDc(DcKind kind, HWND window, WindowSurface surface = nullptr) {
    DeviceContext dc;
    dc.kind = kind;
    dc.window = window;
    dc.surface = std::move(surface);
    dc.bitmap = kind == DcKind::Memory ? reinterpret_cast<HGDIOBJ>(StockHandle(kDefaultBitmapIndex)) : nullptr;
    dc.pen = reinterpret_cast<HGDIOBJ>(StockHandle(BLACK_PEN));
    dc.brush = reinterpret_cast<HGDIOBJ>(StockHandle(WHITE_BRUSH));
    const uintptr_t handle = G().dcs.Add(dc);
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    host::CountAcquired(kind == DcKind::Memory ? host::ResourceKind::MemoryDC : host::ResourceKind::WindowDC);
    return reinterpret_cast<HDC>(handle);
}

// Lets go of the context's objects and frees it.
void RemoveDc(HDC h) {
    DeviceContext* dc = FindDc(h);
    if (!dc) return;
    if (GdiObject* b = FindObject(dc->bitmap); b && !b->stock) b->selected_in = nullptr;
    for (HGDIOBJ held : {dc->pen, dc->brush})
        if (GdiObject* o = FindObject(held); o && !o->stock && o->selections > 0) --o->selections;
    const bool memory = dc->kind == DcKind::Memory;
    G().dcs.Remove(reinterpret_cast<uintptr_t>(h));
    host::CountReleased(memory ? host::ResourceKind::MemoryDC : host::ResourceKind::WindowDC);
}

HGDIOBJ AddObject(GdiObject object) {
    const uintptr_t handle = G().objects.Add(std::move(object));
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    host::CountAcquired(host::ResourceKind::GdiObject);
    return reinterpret_cast<HGDIOBJ>(handle);
}

// Swaps a pen or brush slot of a context; selection counts follow.
HGDIOBJ SwapShared(HGDIOBJ& slot, HGDIOBJ incoming, GdiObject& object) {
    HGDIOBJ previous = slot;
    if (previous == incoming) return previous;
    if (GdiObject* old = FindObject(previous); old && !old->stock && old->selections > 0) --old->selections;
    if (!object.stock) ++object.selections;
    slot = incoming;
    return previous;
}

DcKind KindOf(SurfaceUse use) { return use == SurfaceUse::Paint ? DcKind::Paint : DcKind::Window; }

}  // namespace

HDC CreateSurfaceDC(SurfaceUse use, HWND owner, WindowSurface surface) {
    return AddDc(KindOf(use), owner, std::move(surface));
}

bool ReleaseSurfaceDC(SurfaceUse use, HWND owner, HDC h) {
    DeviceContext* dc = FindDc(h);
    if (!dc || dc->kind != KindOf(use) || dc->window != owner) return false;
    RemoveDc(h);
    return true;
}

bool FillWholeSurface(HDC h, uint32_t colour) {
    DeviceContext* dc = FindDc(h);
    if (!dc) return false;
    const raster::Surface s = SurfaceOf(*dc);
    raster::Fill(s, 0, 0, s.width, s.height, colour);
    return true;
}

}  // namespace host::gdi

using namespace host::gdi;
namespace raster = host::gdi::raster;

namespace {

DeviceContext* CheckedDc(HDC h) {
    DeviceContext* dc = FindDc(h);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

}  // namespace

HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !CheckedDc(hdc)) return nullptr;
    return AddDc(DcKind::Memory, nullptr);
}

BOOL DeleteDC(HDC hdc) {
    DeviceContext* dc = CheckedDc(hdc);
    // Window contexts go back with ReleaseDC or EndPaint, never with DeleteDC.
    if (!dc || dc->kind != DcKind::Memory) return FALSE;
    RemoveDc(hdc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    DeviceContext* dc = CheckedDc(hdc);
    if (!dc) return nullptr;
    if (cx <= 0 || cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (cx > kMaxBitmapSide || cy > kMaxBitmapSide || int64_t{cx} * cy > kMaxBitmapPixels) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool mono = false;
    if (dc->kind == DcKind::Memory)
        if (GdiObject* held = FindObject(dc->bitmap)) mono = held->mono;
    GdiObject bitmap;
    bitmap.kind = ObjectKind::Bitmap;
    bitmap.mono = mono;
    bitmap.image = host::Image(cx, cy, 0);
    return reinterpret_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DeviceContext* dc = CheckedDc(hdc);
    GdiObject* object = FindObject(h);
    if (!dc) return nullptr;
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (object->kind) {
        case ObjectKind::Pen: return SwapShared(dc->pen, h, *object);
        case ObjectKind::Brush: return SwapShared(dc->brush, h, *object);
        case ObjectKind::Bitmap: {
            if (dc->kind != DcKind::Memory) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            HGDIOBJ previous = dc->bitmap;
            if (previous == h) return previous;
            // A bitmap lives in one context at a time.
            if (!object->stock && object->selected_in) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            if (GdiObject* old = FindObject(previous); old && !old->stock) old->selected_in = nullptr;
            if (!object->stock) object->selected_in = hdc;
            dc->bitmap = h;
            return previous;
        }
        case ObjectKind::Icon: break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ ho) {
    GdiObject* object = FindObject(ho);
    if (!object || object->stock || object->kind == ObjectKind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->selected_in || object->selections > 0) return FALSE;
    G().objects.Remove(reinterpret_cast<uintptr_t>(ho));
    host::CountReleased(host::ResourceKind::GdiObject);
    return TRUE;
}

HGDIOBJ GetStockObject(int i) {
    if (i < 0 || i >= kStockCount) return nullptr;
    return reinterpret_cast<HGDIOBJ>(StockHandle(static_cast<uintptr_t>(i)));
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DeviceContext* dc = CheckedDc(hdc);
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->background;
    dc->background = color;
    return previous;
}

COLORREF GetBkColor(HDC hdc) {
    DeviceContext* dc = CheckedDc(hdc);
    return dc ? dc->background : CLR_INVALID;
}

BOOL ExtTextOutW(HDC hdc, int, int, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT*) {
    DeviceContext* dc = CheckedDc(hdc);
    if (!dc) return FALSE;
    if (c > 0 && !lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((options & ETO_OPAQUE) && lprect) {
        // An inverted rectangle fills the same pixels as its ordered form.
        const int64_t left = std::min<int64_t>(lprect->left, lprect->right);
        const int64_t right = std::max<int64_t>(lprect->left, lprect->right);
        const int64_t top = std::min<int64_t>(lprect->top, lprect->bottom);
        const int64_t bottom = std::max<int64_t>(lprect->top, lprect->bottom);
        raster::Fill(SurfaceOf(*dc), left, top, right, bottom, dc->background);
    }
    return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    if (rop != SRCCOPY) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    DeviceContext* dst = CheckedDc(hdc);
    DeviceContext* src = CheckedDc(hdcSrc);
    if (!dst || !src) return FALSE;
    raster::Blit(SurfaceOf(*dst), x, y, cx, cy, SurfaceOf(*src), x1, y1);
    return TRUE;
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    constexpr int kInsideFrame = 6;  // the last of the cosmetic styles
    if (iStyle < PS_SOLID || iStyle > kInsideFrame || cWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObject pen;
    pen.kind = ObjectKind::Pen;
    pen.pen_style = iStyle;
    pen.colour = color;
    return reinterpret_cast<HPEN>(AddObject(std::move(pen)));
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    DeviceContext* dc = CheckedDc(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = CheckedDc(hdc);
    if (!dc) return FALSE;
    const GdiObject* pen = FindObject(dc->pen);
    if (pen && pen->pen_style != PS_NULL)
        raster::Line(SurfaceOf(*dc), dc->position.x, dc->position.y, x, y, pen->colour);
    dc->position = POINT{x, y};
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DeviceContext* dc = FindDc(hdc);
    if (!dc) return CLR_INVALID;
    const raster::Surface s = SurfaceOf(*dc);
    if (s.empty() || x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
    return s.At(x, y) & 0x00FFFFFF;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DeviceContext* dc = FindDc(hdc);
    if (!dc) return CLR_INVALID;
    const raster::Surface s = SurfaceOf(*dc);
    if (s.empty() || x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
    const uint32_t stored = raster::Stored(s, color);
    s.At(x, y) = stored;
    return stored;
}

HICON CreateIconIndirect(PICONINFO piconinfo) {
    if (!piconinfo || !piconinfo->fIcon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const GdiObject* color = FindObject(piconinfo->hbmColor);
    const GdiObject* mask = FindObject(piconinfo->hbmMask);
    const auto usable = [](const GdiObject* o) {
        return o && o->kind == ObjectKind::Bitmap && !o->stock && !o->selected_in;
    };
    if (!usable(color) || !usable(mask) || color->mono || !mask->mono ||
        color->image.width != mask->image.width || color->image.height != mask->image.height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObject icon;
    icon.kind = ObjectKind::Icon;
    icon.image = color->image;
    // Where the mask is white the screen shows through: a black colour pixel there is
    // transparent (a coloured one would invert the screen, which is drawn as its colour).
    for (std::size_t i = 0; i < icon.image.pixels.size(); ++i)
        if ((mask->image.pixels[i] & 0x00FFFFFF) != 0 && (icon.image.pixels[i] & 0x00FFFFFF) == 0)
            icon.image.pixels[i] = host::kTransparentPixel;
    const uintptr_t handle = G().objects.Add(std::move(icon));
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    host::CountAcquired(host::ResourceKind::Icon);
    return reinterpret_cast<HICON>(handle);
}

BOOL DestroyIcon(HICON hIcon) {
    const GdiObject* object = FindObject(reinterpret_cast<HGDIOBJ>(hIcon));
    if (!object || object->kind != ObjectKind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    G().objects.Remove(reinterpret_cast<uintptr_t>(hIcon));
    host::CountReleased(host::ResourceKind::Icon);
    return TRUE;
}

namespace host::gdi {

bool DrawPicture(HDC h, int x, int y, const host::Image& picture) {
    DeviceContext* dc = FindDc(h);
    if (!dc) return false;
    const raster::Surface s = SurfaceOf(*dc);
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column) {
            const uint32_t pixel = picture.At(column, row);
            if (pixel == host::kTransparentPixel) continue;
            const int64_t left = int64_t{x} + column;
            const int64_t top = int64_t{y} + row;
            raster::Fill(s, left, top, left + 1, top + 1, pixel);
        }
    return true;
}

std::optional<host::Image> IconPicture(HICON icon) {
    const GdiObject* object = FindObject(reinterpret_cast<HGDIOBJ>(icon));
    if (!object || object->kind != ObjectKind::Icon) return std::nullopt;
    return object->image;
}

}  // namespace host::gdi
