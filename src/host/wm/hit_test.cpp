// host/wm: hit testing: the window under a screen point.
#include <algorithm>
#include <cstring>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/core/text.h"
#include "host/wm/window_manager.h"
#include "host/wm/window_state.h"

namespace host::wm {
namespace detail {
namespace {

// Scans the list front to back and takes the first visible window whose half-open box holds the
// point; ox, oy are the parent's screen origin, summed in 64 bits. A hidden window hides its
// children too.
HWND HitTest(const std::vector<HWND>& list, int64_t px, int64_t py, int64_t ox, int64_t oy) {
    for (HWND h : list) {
        const Window* w = Find(h);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        const int64_t x = ox + w->x, y = oy + w->y;
        if (px < x || py < y || px >= x + w->width || py >= y + w->height) continue;
        // A child under the point wins over its parent, so the deepest one comes back.
        if (HWND inner = HitTest(w->children, px, py, x, y)) return inner;
        return h;
    }
    return nullptr;
}

}  // namespace
}  // namespace detail

using namespace detail;

HWND WindowAtPoint(int x, int y) { return HitTest(S().top_level, x, y, 0, 0); }

}  // namespace host::wm
