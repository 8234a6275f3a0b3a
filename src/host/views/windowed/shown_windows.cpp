// host/views/windowed: the program windows a top-level window shows, and the windows
// noted for the next before-wait.
#include "host/views/windowed/shown_windows.h"

#include <algorithm>

#include "host/wm/window_manager.h"

namespace host::views {
namespace {

// The overlap of `a` and `b` is written to `out` even when empty; true only when it has width and
// height, so {0,0,10,10} and {5,5,20,20} give {5,5,10,10}, while rectangles that only touch give
// zero width and false.
bool Intersect(const RECT& a, const RECT& b, RECT& out) {
    out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

}  // namespace

std::vector<ShownWindow> WindowsShownFor(HWND top) {
    std::vector<ShownWindow> shown;
    const wm::WindowInfo info = wm::Describe(top);
    if (!info.handle || !info.visible) return shown;
    // A program window is shown whole and unclipped, without looking at the tree.
    if (!info.host_owned) {
        shown.push_back({top, info.screen_rect, info.title, info.class_name});
        return shown;
    }
    const std::vector<wm::WindowInfo> tree = wm::WindowTree();
    auto it = std::find_if(tree.begin(), tree.end(), [top](const wm::WindowInfo& w) { return w.handle == top; });
    if (it == tree.end()) return shown;
    // The entries after `top` are walked up to the next one of depth 0; only those of depth 1 are
    // kept.
    for (++it; it != tree.end() && it->depth > 0; ++it) {
        RECT clipped;
        if (it->depth == 1 && !it->host_owned && it->visible && Intersect(it->screen_rect, info.screen_rect, clipped))
            shown.push_back({it->handle, clipped, it->title, it->class_name});
    }
    return shown;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void NotedWindows::Note(HWND top, bool reconcile) {
    for (Noted& n : noted_) {
        if (n.top != top) continue;
        // A repeat note keeps its first place in the list, and `reconcile` can only turn from
        // false to true.
        n.reconcile = n.reconcile || reconcile;
        return;
    }
    noted_.push_back({top, reconcile});
}

void NotedWindows::Forget(HWND top) {
    std::erase_if(noted_, [top](const Noted& n) { return n.top == top; });
}

std::vector<NotedWindows::Noted> NotedWindows::Take() {
    std::vector<Noted> taken;
    // The swap leaves `noted_` empty for the next round.
    taken.swap(noted_);
    return taken;
}

}  // namespace host::views
