// host/wm: composition: the screen and each top-level window as the user sees them,
// and the listing of the window tree.
#include <algorithm>
#include <cstring>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/core/text.h"
#include "host/gdi/raster.h"
#include "host/core/screen.h"
#include "host/wm/window_manager.h"
#include "host/wm/window_state.h"

namespace host::wm {
namespace raster = host::gdi::raster;
namespace detail {
namespace {

// Draws a window and then its visible descendants onto the screen surface, limited to the given
// clip rectangle in screen coordinates; each child gets its parent's clip narrowed to the parent's
// own rectangle.
void ComposeInto(const raster::Surface& screen, const Window& w, int64_t x, int64_t y,
                 int64_t clip_left, int64_t clip_top, int64_t clip_right, int64_t clip_bottom) {
    // The clip becomes the overlap of the incoming clip and this window; e.g. a window at x=-20 of
    // width 100 under clip 0..50 keeps columns 0..50.
    clip_left = std::max(clip_left, x);
    clip_top = std::max(clip_top, y);
    clip_right = std::min(clip_right, x + w.width);
    clip_bottom = std::min(clip_bottom, y + w.height);
    // No overlap means neither the window nor any descendant can show, so the subtree is skipped.
    if (clip_left >= clip_right || clip_top >= clip_bottom) return;
    raster::Surface view = screen;
    // The view starts at the clipped corner, so the blit offset x - clip_left is zero or negative;
    // in the example above it is -20, dropping the window's hidden left columns.
    view.pixels = &screen.At(static_cast<int>(clip_left), static_cast<int>(clip_top));
    view.width = static_cast<int>(clip_right - clip_left);
    view.height = static_cast<int>(clip_bottom - clip_top);
    raster::Surface source = raster::Whole(*w.surface);
    raster::Blit(view, x - clip_left, y - clip_top, w.width, w.height, source, 0, 0);
    // Children are walked from the back of the list, so the first child is drawn last and ends up
    // on top.
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        const Window* c = Find(*it);
        // Stale handles and hidden children are skipped along with their whole subtree.
        if (!c || !(c->style & WS_VISIBLE)) continue;
        ComposeInto(screen, *c, x + c->x, y + c->y, clip_left, clip_top, clip_right, clip_bottom);
    }
}

// Appends the window and then its descendants depth-first in list order, with depth counting
// levels below the top-level window; hidden windows are listed too.
void AppendTree(const Window& w, int depth, std::vector<WindowInfo>& out) {
    WindowInfo info;
    info.handle = w.handle;
    info.host_owned = w.host_owned;
    info.class_name = w.class_name;
    info.title = w.title;
    int64_t x, y;
    ScreenOrigin(w, x, y);
    // Screen coordinates are 64-bit and are clamped to fit the RECT fields.
    info.screen_rect = RECT{ClampLong(x), ClampLong(y), ClampLong(x + w.width), ClampLong(y + w.height)};
    info.visible = (w.style & WS_VISIBLE) != 0;
    info.depth = depth;
    out.push_back(std::move(info));
    for (HWND c : w.children)
        if (const Window* cw = Find(c)) AppendTree(*cw, depth + 1, out);
}

}  // namespace
}  // namespace detail

using namespace detail;

// Top-level windows come in their list order, each followed by its descendants; handles that no
// longer resolve are left out.
std::vector<WindowInfo> WindowTree() {
    std::vector<WindowInfo> out;
    for (HWND h : S().top_level)
        if (const Window* w = Find(h)) AppendTree(*w, 0, out);
    return out;
}

host::Image ComposeScreen() {
    const ScreenSize size = host::ScreenMetrics();
    // A negative or oversized screen metric is clamped to 0..kMaxWindowSide before the image is
    // allocated.
    const int width = std::clamp(size.width, 0, kMaxWindowSide);
    const int height = std::clamp(size.height, 0, kMaxWindowSide);
    host::Image screen(width, height, kDesktopColor);
    const raster::Surface surface = raster::Whole(screen);
    // A zero-sized screen is returned as is, without drawing.
    if (surface.empty()) return screen;
    const auto& list = S().top_level;
    // Reverse walk, as for children: the first top-level window is drawn last and lies on top.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Window* w = Find(*it);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        ComposeInto(surface, *w, w->x, w->y, 0, 0, width, height);
    }
    return screen;
}

host::Image ComposeWindow(HWND window) {
    const Window* w = Find(window);
    if (!w) return host::Image();
    // The window is drawn at origin 0,0, ignoring its own position, and is drawn even when it is
    // not visible; only hidden children are left out.
    host::Image image(w->width, w->height, kClassBackground);
    const raster::Surface surface = raster::Whole(image);
    if (surface.empty()) return image;
    ComposeInto(surface, *w, 0, 0, 0, 0, w->width, w->height);
    return image;
}

// Gives only the window's own surface, without its children; an unknown handle gives an empty
// image.
host::Image WindowPixels(HWND window) {
    const Window* w = Find(window);
    return w ? *w->surface : host::Image();
}


}  // namespace host::wm
