// host/window: the window tree, window properties, dialogs, DefWindowProcW and the
// host-side window API (tree listing, hit testing, taps, screen composition).
#include "host/window/window_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/core/text.h"
#include "host/gdi/gdi_internal.h"
#include "host/gdi/raster.h"
#include "host/window/window_internal.h"
#include "host/window/window_state.h"

namespace host::wm {
namespace raster = host::gdi::raster;
namespace detail {

namespace {
// The code these calls leave in the last error when the index is one they do not serve, including
// GWL_WNDPROC asked through the 32-bit GetWindowLongW and SetWindowLongW.
constexpr DWORD kErrorInvalidIndex = 1413;
constexpr DWORD kErrorTopLevelChild = 1406;  // a WS_CHILD window needs a parent
}  // namespace

// The state registers its reset hook when it is built, so a host reset empties the window table,
// the top-level z-order, the posted messages and the timers, and clears the quit request, all in
// one step.
State::State() {
    host::RegisterResetHook([] { S().Reset(); });
}

void State::Reset() {
    windows.Clear();
    top_level.clear();
    posted.clear();
    quit_requested = false;
    quit_code = 0;
    timers.clear();
}

// A function-local static: the state and its reset hook come into being on the first call,
// whatever order the static objects of other files start in.
State& S() {
    static State state;
    return state;
}

// Null for a handle the table does not hold, so a caller may pass a handle that has since died and
// test the result.
gdi::Image* WindowImage(HWND window) {
    Window* w = Find(window);
    return w ? &w->pixels : nullptr;
}

// The rectangle is first clipped to the client area; an empty or off-window result changes
// nothing. A pending area grows to the bounding box of the old and new areas, e.g. {0,0,10,10}
// then {20,5,30,15} gives {0,0,30,15}. An erase request stays set until a paint clears it.
void Invalidate(Window& w, const RECT& r, bool erase) {
    RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, w.width),
           std::min<LONG>(r.bottom, w.height)};
    if (c.left >= c.right || c.top >= c.bottom) return;
    if (w.needs_paint) {
        w.update.left = std::min(w.update.left, c.left);
        w.update.top = std::min(w.update.top, c.top);
        w.update.right = std::max(w.update.right, c.right);
        w.update.bottom = std::max(w.update.bottom, c.bottom);
    } else {
        w.update = c;
        w.needs_paint = true;
    }
    w.needs_erase = w.needs_erase || erase;
}

void InvalidateAll(Window& w, bool erase) { Invalidate(w, RECT{0, 0, w.width, w.height}, erase); }

// Visible only when the window and every ancestor have WS_VISIBLE and the top of the chain is
// still in the tree; a parent handle that no longer resolves ends the walk with false.
bool VisibleChain(const Window& w) {
    const Window* cur = &w;
    while (cur) {
        if (!(cur->style & WS_VISIBLE)) return false;
        if (!cur->parent) return cur->in_tree;
        cur = Find(cur->parent);
    }
    return false;
}

// Messages go straight to the window procedure with no queue. An unknown handle sets
// ERROR_INVALID_WINDOW_HANDLE and answers 0; a window without a procedure also answers 0.
LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = Find(h);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDPROC proc = w->proc;
    return proc ? proc(h, msg, wp, lp) : 0;
}

// When paint_count is the same after WM_PAINT as before it, the pending paint and erase are
// cleared here, so a procedure that answered without painting is not sent WM_PAINT for the same
// area again.
LRESULT SendPaint(HWND h) {
    Window* w = Find(h);
    if (!w) return 0;
    const uint64_t before = w->paint_count;
    const LRESULT result = Send(h, WM_PAINT, 0, 0);
    // Looked up again: the procedure may have destroyed the window or changed the table while it
    // ran.
    w = Find(h);
    if (w && w->paint_count == before) {
        w->needs_paint = false;
        w->needs_erase = false;
    }
    return result;
}

namespace {

// ----------------------------------------------------------------------------------
// Tree helpers
// ----------------------------------------------------------------------------------

std::vector<HWND>* SiblingList(const Window& w) {
    // A window taken out of the tree, because its parent was removed first, belongs to no sibling
    // list; a top-level window's siblings are the top-level z-order list.
    if (!w.in_tree) return nullptr;
    if (w.parent) {
        Window* p = Find(w.parent);
        return p ? &p->children : nullptr;
    }
    return &S().top_level;
}

// Follows parent links up; a parent that no longer resolves ends the walk at the last live window.
// Null only when h itself is unknown.
HWND TopLevelAncestor(HWND h) {
    Window* w = Find(h);
    while (w && w->parent) {
        Window* p = Find(w->parent);
        if (!p) break;
        h = w->parent;
        w = p;
    }
    return w ? h : nullptr;
}

// Screen position of the window's top-left corner, summed over its ancestors.
void ScreenOrigin(const Window& w, int64_t& x, int64_t& y) {
    x = w.x;
    y = w.y;
    // Each ancestor's x and y are relative to its own parent, so adding them all gives screen
    // coordinates; e.g. a child at (5,3) in a parent at (100,40) has its corner at (105,43).
    for (const Window* p = Find(w.parent); p; p = Find(p->parent)) {
        x += p->x;
        y += p->y;
    }
}

// Screen sums are kept in 64 bits and clamped into LONG, so a window placed far off gives an edge
// at INT32_MAX instead of a wrapped value.
LONG ClampLong(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Sides stay within 0..kMaxWindowSide: a negative size becomes 0, and no pixel image grows past
// the limit.
int ClampSide(int v) { return std::clamp(v, 0, kMaxWindowSide); }

// A child goes to the front of its parent's children, the top of its siblings. A top-level window
// that is not topmost goes below the run of topmost windows at the front of the list; a topmost
// one goes to the very front.
void InsertInZOrder(Window& w) {
    if (w.parent) {
        Find(w.parent)->children.insert(Find(w.parent)->children.begin(), w.handle);
        return;
    }
    auto& list = S().top_level;
    auto pos = list.begin();
    if (!(w.ex_style & WS_EX_TOPMOST)) {
        // Below the last topmost window.
        while (pos != list.end()) {
            Window* other = Find(*pos);
            if (!other || !(other->ex_style & WS_EX_TOPMOST)) break;
            ++pos;
        }
    }
    list.insert(pos, w.handle);
}

// Copies at most max - 1 units and a terminator; returns the units copied.
int CopyText(std::u16string_view text, LPWSTR buffer, int max) {
    // A null buffer or a non-positive max copies nothing, not even a terminator. Otherwise text
    // longer than max - 1 is cut: max 4 with u"meter" writes u"met" and returns 3.
    if (!buffer || max <= 0) return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// The creation parameters shared by host windows and dialogs. host_owned windows are left out of
// the resource counts that program windows are counted in.
struct CreateArgs {
    std::u16string_view class_name;
    std::u16string_view title;
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    WNDPROC proc = nullptr;
    DLGPROC dialog_proc = nullptr;
    bool host_owned = false;
};

// Makes the window, hidden: the callers send the creation message and then show it.
HWND MakeWindow(const CreateArgs& a) {
    // With WS_CHILD the given handle becomes the parent; without it the handle becomes the owner
    // and the window is top-level, so its x and y are screen coordinates and no ancestor offset is
    // added.
    HWND parent = nullptr, owner = nullptr;
    if (a.parent) {
        Window* p = Find(a.parent);
        if (!p || p->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (a.style & WS_CHILD) {
            parent = a.parent;
        } else {
            // An owner is always a top-level window: a child given as owner stands for
            // its top-level ancestor.
            owner = TopLevelAncestor(a.parent);
            Window* o = Find(owner);
            if (!o || o->destroying) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
    } else if (a.style & WS_CHILD) {
        SetLastError(kErrorTopLevelChild);
        return nullptr;
    }

    Window w;
    w.class_name = a.class_name;
    w.title = a.title;
    // WS_VISIBLE is taken off: the window starts hidden whatever the style asks, and the callers
    // show it after the creation message, so no paint is asked for before WM_CREATE or
    // WM_INITDIALOG has run.
    w.style = a.style & ~static_cast<DWORD>(WS_VISIBLE);
    w.ex_style = a.ex_style;
    w.proc = a.proc;
    w.dialog_proc = a.dialog_proc;
    w.parent = parent;
    w.owner = owner;
    w.x = a.x;
    w.y = a.y;
    w.width = ClampSide(a.width);
    w.height = ClampSide(a.height);
    // The pixel buffer takes the clamped size and starts in the class background colour.
    w.pixels = gdi::Image(w.width, w.height, kClassBackground);
    w.host_owned = a.host_owned;
    // Add answers 0 when the table takes no more windows; such a window is never put in the
    // z-order.
    const uintptr_t handle = S().windows.Add(std::move(w));
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The handle is written back into the stored window, since the window was moved into the table
    // before its handle existed.
    Window* raw = S().windows.Find(handle);
    raw->handle = ToHwnd(handle);
    InsertInZOrder(*raw);
    if (!raw->host_owned) host::CountAcquired(host::ResourceKind::Window);
    return raw->handle;
}

// Showing invalidates the whole window with erase, so the next paint redraws all of it; hiding
// leaves the update area as it was. A call that changes nothing does nothing.
void SetVisible(HWND h, bool visible) {
    Window* w = Find(h);
    if (!w) return;
    const bool was = (w->style & WS_VISIBLE) != 0;
    if (visible == was) return;
    if (visible) {
        w->style |= WS_VISIBLE;
        InvalidateAll(*w, true);
    } else {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    }
}

// Takes a dead window out of every list and frees it.
void RemoveWindow(HWND h) {
    Window* w = Find(h);
    if (!w) return;
    ForgetWindow(h);
    // Out of its sibling list first, so no z-order walk meets the handle once the window is freed.
    if (auto* list = SiblingList(*w)) std::erase(*list, h);
    // Descendants still being destroyed further up the stack lose their place in the tree.
    for (HWND c : w->children)
        if (Window* cw = Find(c)) {
            cw->parent = nullptr;
            cw->in_tree = false;
        }
    // Every window in the table is scanned, not only the top-level ones, so no owner field keeps
    // the freed handle.
    S().windows.ForEach([h](uintptr_t, Window& other) {
        if (other.owner == h) other.owner = nullptr;
    });
    // Read before Remove frees the window.
    const bool counted = !w->host_owned;
    S().windows.Remove(Raw(h));
    if (counted) host::CountReleased(host::ResourceKind::Window);
}

// Owned windows are always top-level, since MakeWindow gives an owner only to windows without
// WS_CHILD, so only the top-level list is searched. Windows already being destroyed are skipped,
// which lets the loop in DestroyTree end.
HWND FirstOwnedLiving(HWND owner) {
    for (HWND t : S().top_level)
        if (Window* w = Find(t); w && w->owner == owner && !w->destroying) return t;
    return nullptr;
}

// Children already being destroyed are skipped, so DestroyTree's loop moves on to the next child.
HWND FirstChildLiving(HWND parent) {
    Window* p = Find(parent);
    if (!p) return nullptr;
    for (HWND c : p->children)
        if (Window* w = Find(c); w && !w->destroying) return c;
    return nullptr;
}

// Owned windows go first, then the window gets WM_DESTROY while its children still
// exist, then the children go (parent before descendants), then WM_NCDESTROY.
void DestroyTree(HWND h) {
    Window* w = Find(h);
    if (!w || w->destroying) return;
    // Set before any message goes out: a handler that destroys this window again, or reaches it
    // through an owner or parent, returns at once.
    w->destroying = true;
    while (HWND owned = FirstOwnedLiving(h)) DestroyTree(owned);
    Send(h, WM_DESTROY, 0, 0);
    while (HWND child = FirstChildLiving(h)) DestroyTree(child);
    Send(h, WM_NCDESTROY, 0, 0);
    RemoveWindow(h);
}

// The dialog manager: the window procedure of every dialog. A non-zero answer of the
// dialog procedure means handled (for WM_INITDIALOG it only speaks about the focus);
// zero leaves the message to the default handling.
LRESULT CALLBACK DialogManagerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Looked up on each message, since the dialog procedure of an earlier message may have
    // destroyed its own window.
    Window* w = Find(h);
    DLGPROC dialog_proc = w ? w->dialog_proc : nullptr;
    if (dialog_proc) {
        const INT_PTR result = dialog_proc(h, msg, wp, lp);
        if (result != 0) return result;
    }
    // The dialog procedure may have destroyed the window; DefWindowProcW then does nothing.
    return DefWindowProcW(h, msg, wp, lp);
}

void ComposeWindow(const raster::Surface& screen, const Window& w, int64_t x, int64_t y,
                   int64_t clip_left, int64_t clip_top, int64_t clip_right, int64_t clip_bottom) {
    // The clip is narrowed to this window's rectangle and the narrowed clip goes on to its
    // children, so a child never draws outside any of its ancestors. An empty result draws
    // nothing, and nothing below it.
    clip_left = std::max(clip_left, x);
    clip_top = std::max(clip_top, y);
    clip_right = std::min(clip_right, x + w.width);
    clip_bottom = std::min(clip_bottom, y + w.height);
    if (clip_left >= clip_right || clip_top >= clip_bottom) return;
    // A sub-surface whose origin is the clip's top-left corner; the blit offset x - clip_left is
    // then zero or negative and the blit draws only the part inside the clip.
    raster::Surface view = screen;
    view.pixels = &screen.At(static_cast<int>(clip_left), static_cast<int>(clip_top));
    view.width = static_cast<int>(clip_right - clip_left);
    view.height = static_cast<int>(clip_bottom - clip_top);
    raster::Surface source = raster::Whole(const_cast<gdi::Image&>(w.pixels));
    raster::Blit(view, x - clip_left, y - clip_top, w.width, w.height, source, 0, 0);
    // Children are drawn from the back of the list forward, so the front child, where
    // InsertInZOrder puts a new child, ends on top. Hidden children are skipped with everything
    // inside them.
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        const Window* c = Find(*it);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        ComposeWindow(screen, *c, x + c->x, y + c->y, clip_left, clip_top, clip_right, clip_bottom);
    }
}

// Pre-order, depth first: a window comes before its children, front child first. visible reports
// the window's own flag only, not its ancestors'.
void AppendTree(const Window& w, int depth, std::vector<WindowInfo>& out) {
    WindowInfo info;
    info.class_name = w.class_name;
    info.title = w.title;
    int64_t x, y;
    ScreenOrigin(w, x, y);
    info.screen_rect = RECT{ClampLong(x), ClampLong(y), ClampLong(x + w.width), ClampLong(y + w.height)};
    info.visible = (w.style & WS_VISIBLE) != 0;
    info.depth = depth;
    out.push_back(std::move(info));
    for (HWND c : w.children)
        if (const Window* cw = Find(c)) AppendTree(*cw, depth + 1, out);
}

// The list is searched front to back, so the frontmost visible window under the point wins, and
// inside it a visible child under the point wins over the window itself, recursively. Right and
// bottom edges are exclusive: a window 10 wide at x 0 takes columns 0 to 9.
HWND HitTest(const std::vector<HWND>& list, int64_t px, int64_t py, int64_t ox, int64_t oy) {
    for (HWND h : list) {
        const Window* w = Find(h);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        const int64_t x = ox + w->x, y = oy + w->y;
        if (px < x || py < y || px >= x + w->width || py >= y + w->height) continue;
        if (HWND inner = HitTest(w->children, px, py, x, y)) return inner;
        return h;
    }
    return nullptr;
}

// Reads a string of a dialog template; `p` moves past its terminator.
std::u16string ReadTemplateString(const BYTE*& p) {
    // Units are copied through memcpy, so p need not be aligned for a WORD; the returned string
    // leaves out the terminator.
    std::u16string s;
    for (;;) {
        WORD unit;
        std::memcpy(&unit, p, sizeof unit);
        p += sizeof unit;
        if (unit == 0) return s;
        s.push_back(static_cast<char16_t>(unit));
    }
}

}  // namespace
}  // namespace detail

// --------------------------------------------------------------------------------------
// Host-side API
// --------------------------------------------------------------------------------------

using namespace detail;

// Host windows are left out of the resource counts. WM_CREATE gets a CREATESTRUCTW carrying the
// clamped size; an answer of -1 destroys the window and the call returns null.
HWND CreateHostWindow(std::u16string_view class_name, std::u16string_view title, DWORD style,
                      DWORD ex_style, int x, int y, int width, int height, HWND parent, WNDPROC proc) {
    CreateArgs a;
    a.class_name = class_name;
    a.title = title;
    a.style = style;
    a.ex_style = ex_style;
    a.x = x;
    a.y = y;
    a.width = width;
    a.height = height;
    a.parent = parent;
    a.proc = proc;
    a.host_owned = true;
    HWND h = MakeWindow(a);
    if (!h) return nullptr;
    // Copies give the CREATESTRUCTW's strings a terminator, which a u16string_view need not have,
    // and keep them alive through the WM_CREATE call.
    std::u16string class_copy(class_name), title_copy(title);
    CREATESTRUCTW cs{};
    cs.hwndParent = parent;
    cs.cx = Find(h)->width;
    cs.cy = Find(h)->height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title_copy.c_str();
    cs.lpszClass = class_copy.c_str();
    cs.dwExStyle = ex_style;
    if (Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    // The procedure may have destroyed the window while handling WM_CREATE.
    if (!Find(h)) return nullptr;
    if (style & WS_VISIBLE) SetVisible(h, true);
    return h;
}

std::vector<WindowInfo> WindowTree() {
    std::vector<WindowInfo> out;
    // Front top-level window first, each followed by its whole subtree.
    for (HWND h : S().top_level)
        if (const Window* w = Find(h)) AppendTree(*w, 0, out);
    return out;
}

// Top-level windows are at screen coordinates, so the search starts from origin (0,0).
HWND WindowAtPoint(int x, int y) { return HitTest(S().top_level, x, y, 0, 0); }

bool Tap(int x, int y) {
    HWND target = WindowAtPoint(x, y);
    if (!target) return false;
    int64_t ox, oy;
    ScreenOrigin(*Find(target), ox, oy);
    // The point is made client-relative; e.g. a tap at (130,50) on a window whose corner is at
    // (100,40) carries (30,10). The hit test keeps it inside the window, so neither value is
    // negative.
    const LPARAM point = MAKELPARAM(static_cast<WORD>(x - ox), static_cast<WORD>(y - oy));
    // Posted, not sent: the procedure sees the press and the release when the message loop next
    // takes them, after Tap has returned.
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(target, WM_LBUTTONUP, 0, point);
    return true;
}

void SendToAllTopLevel(UINT message, WPARAM wparam, LPARAM lparam) {
    const std::vector<HWND> targets = S().top_level;  // procedures may create or destroy windows
    // Each handle is checked again, since an earlier procedure may have destroyed it.
    for (HWND h : targets)
        if (Find(h)) Send(h, message, wparam, lparam);
}

gdi::Image ComposeScreen() {
    // Without a device there is no screen size, and the result is an empty image.
    if (!host::HasDevice()) return gdi::Image();
    const ScreenSize size = host::CurrentDevice().Screen();
    const int width = std::clamp(size.width, 0, kMaxWindowSide);
    const int height = std::clamp(size.height, 0, kMaxWindowSide);
    gdi::Image screen(width, height, kDesktopColor);
    const raster::Surface surface = raster::Whole(screen);
    if (surface.empty()) return screen;
    const auto& list = S().top_level;
    // Top-level windows are drawn from the back of the list forward, so the front window ends on
    // top of the desktop colour.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Window* w = Find(*it);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        ComposeWindow(surface, *w, w->x, w->y, 0, 0, width, height);
    }
    return screen;
}

gdi::Image WindowPixels(HWND window) {
    const Window* w = Find(window);
    // A copy of the pixels, so the caller keeps it across later calls that resize or destroy the
    // window; an unknown handle gives an empty image.
    return w ? w->pixels : gdi::Image();
}

std::size_t PendingMessageCount() { return S().posted.size(); }

}  // namespace host::wm

// ------------------------------------------------------------------------------------------
// Win32: windows
// ------------------------------------------------------------------------------------------

using namespace host::wm::detail;
using host::wm::detail::Find;

namespace {

// Every Win32 entry point that takes a window handle goes through here, so an unknown handle
// always leaves ERROR_INVALID_WINDOW_HANDLE.
Window* Checked(HWND h) {
    Window* w = Find(h);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

}  // namespace

// Only top-level windows are searched, front first, and the first match is returned. Both names
// compare without ASCII case, and a null name matches any window.
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    for (HWND h : S().top_level) {
        const Window* w = Find(h);
        if (!w) continue;
        if (lpClassName && !host::EqualsIgnoreAsciiCase(w->class_name, lpClassName)) continue;
        if (lpWindowName && !host::EqualsIgnoreAsciiCase(w->title, lpWindowName)) continue;
        return h;
    }
    return nullptr;
}

// The desktop stands behind every top-level window: its first child is the first of
// them. It is no window of the tree, so nothing else accepts its handle.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(uintptr_t{0x10}); }

HWND GetWindow(HWND hWnd, UINT uCmd) {
    // Null or the desktop with GW_CHILD gives the frontmost top-level window; the desktop handle
    // with any other command fails as an unknown window.
    if ((!hWnd || hWnd == GetDesktopWindow()) && uCmd == GW_CHILD) return S().top_level.empty() ? nullptr : S().top_level.front();
    Window* w = Checked(hWnd);
    if (!w) return nullptr;
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER) return w->owner;
    const std::vector<HWND>* list = host::wm::detail::SiblingList(*w);
    // GW_CHILD and GW_OWNER are answered above; commands numbered past GW_CHILD are refused here.
    if (uCmd > GW_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A window out of the tree has no siblings and gets null.
    if (!list || list->empty()) return nullptr;
    auto pos = std::find(list->begin(), list->end(), hWnd);
    switch (uCmd) {
        case GW_HWNDFIRST: return list->front();
        case GW_HWNDLAST: return list->back();
        // NEXT moves toward the back of the z-order and PREV toward the front; the last window has
        // no next and the first has no previous.
        case GW_HWNDNEXT: return (pos == list->end() || pos + 1 == list->end()) ? nullptr : *(pos + 1);
        case GW_HWNDPREV: return (pos == list->end() || pos == list->begin()) ? nullptr : *(pos - 1);
        default: return nullptr;
    }
}

HWND GetParent(HWND hWnd) {
    Window* w = Checked(hWnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent;
    // A child's parent is its parent; a top-level window answers its owner only when it is
    // WS_POPUP, else null.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    Window* w = Checked(hWnd);
    if (!w) return 0;
    // Unlike GetWindowTextW, a missing or empty buffer is an error here.
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return host::wm::detail::CopyText(w->class_name, lpClassName, nMaxCount);
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    Window* w = Checked(hWnd);
    if (!w) {
        // An unknown handle still leaves an empty string in a buffer with room for one.
        host::wm::detail::CopyText(u"", lpString, nMaxCount);
        return 0;
    }
    // The title is read directly; no WM_GETTEXT goes to the window.
    return host::wm::detail::CopyText(w->title, lpString, nMaxCount);
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!Checked(hWnd)) return FALSE;
    // As on Windows the window hears of it; DefWindowProcW stores the text.
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Checked(hWnd);
    if (!w || !lpRect) return FALSE;
    int64_t x, y;
    host::wm::detail::ScreenOrigin(*w, x, y);
    using host::wm::detail::ClampLong;
    *lpRect = RECT{ClampLong(x), ClampLong(y), ClampLong(x + w->width), ClampLong(y + w->height)};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Checked(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    Window* w = Checked(hWnd);
    if (!w) return FALSE;
    const int width = host::wm::detail::ClampSide(nWidth);
    const int height = host::wm::detail::ClampSide(nHeight);
    // x and y are stored as given: parent-relative for a child, screen coordinates for a top-level
    // window.
    w->x = X;
    w->y = Y;
    if (width != w->width || height != w->height) {
        // The picture keeps what still fits; new pixels start as the class background.
        host::gdi::Image resized(width, height, kClassBackground);
        // The overlap of old and new sizes is kept at the top-left; e.g. 100x50 resized to 80x60
        // keeps an 80x50 block, and the 10 new rows start as background.
        const int keep_w = std::min(width, w->width), keep_h = std::min(height, w->height);
        for (int row = 0; keep_w > 0 && row < keep_h; ++row)
            std::copy_n(&w->pixels.At(0, row), keep_w, &resized.At(0, row));
        const int old_w = w->width, old_h = w->height;
        w->pixels = std::move(resized);
        w->width = width;
        w->height = height;
        if (w->needs_paint) {  // the part to repaint shrinks with the window
            w->update.right = std::min<LONG>(w->update.right, width);
            w->update.bottom = std::min<LONG>(w->update.bottom, height);
            if (w->update.left >= w->update.right || w->update.top >= w->update.bottom) {
                w->needs_paint = false;
                w->needs_erase = false;
            }
        }
        // Only the newly uncovered strips are invalidated: 100x50 to 120x50 marks columns 100 to
        // 120 of every row. When both sides grow, Invalidate merges the two strips into one
        // bounding box.
        if (width > old_w) Invalidate(*w, RECT{old_w, 0, width, height}, true);
        if (height > old_h) Invalidate(*w, RECT{0, old_h, width, height}, true);
    }
    // bRepaint marks the whole window whether or not its size changed.
    if (bRepaint) InvalidateAll(*w, true);
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = Checked(hWnd);
    if (!w) return FALSE;
    const BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE)
        host::wm::detail::SetVisible(hWnd, false);
    else if (nCmdShow > SW_HIDE && nCmdShow <= 11)  // every show command up to SW_FORCEMINIMIZE
        host::wm::detail::SetVisible(hWnd, true);
    // The answer is the visibility before the call; a command outside the range changes nothing.
    return was_visible;
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd) {
    const Window* w = Find(hWnd);
    // Visible needs every ancestor visible too, not just the window's own flag.
    return (w && VisibleChain(*w)) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = Checked(hWnd);
    if (!w) return FALSE;
    // A window already on its way out (a WM_DESTROY handler destroying it again) is left
    // to the call that is destroying it.
    if (!w->destroying) host::wm::detail::DestroyTree(hWnd);
    return TRUE;
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    if (nIndex == GWL_WNDPROC) {
        // A procedure address does not fit 32 bits on this host, as on 64-bit Windows.
        if (Checked(hWnd)) SetLastError(kErrorInvalidIndex);
        return 0;
    }
    // Other indexes go through the pointer-sized call and come back cut to 32 bits.
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex == GWL_WNDPROC) {
        if (Checked(hWnd)) SetLastError(kErrorInvalidIndex);
        return 0;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    Window* w = Checked(hWnd);
    if (!w) return 0;
    switch (nIndex) {
        // Style values go through LONG, so a style with the top bit set comes back sign-extended.
        case GWL_STYLE: return static_cast<LONG>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG>(w->ex_style);
        case GWL_ID: return w->id;
        case GWL_USERDATA: return w->user_data;
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        default: SetLastError(host::wm::detail::kErrorInvalidIndex); return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    Window* w = Checked(hWnd);
    if (!w) return 0;
    LONG_PTR previous = 0;
    switch (nIndex) {
        case GWL_STYLE: {
            previous = static_cast<LONG>(w->style);
            const bool was_visible = (w->style & WS_VISIBLE) != 0;
            w->style = static_cast<DWORD>(dwNewLong);
            // Setting WS_VISIBLE through the style invalidates the whole window as showing does;
            // clearing it hides without further work.
            if (!was_visible && (w->style & WS_VISIBLE)) InvalidateAll(*w, true);
            return previous;
        }
        case GWL_EXSTYLE:
            previous = static_cast<LONG>(w->ex_style);
            w->ex_style = static_cast<DWORD>(dwNewLong);
            return previous;
        case GWL_ID:
            previous = w->id;
            w->id = static_cast<LONG>(dwNewLong);
            return previous;
        case GWL_USERDATA:
            previous = w->user_data;
            w->user_data = dwNewLong;
            return previous;
        case GWLP_WNDPROC:
            if (dwNewLong == 0) {  // a window without a procedure could not take a message
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            previous = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
            return previous;
        default: SetLastError(host::wm::detail::kErrorInvalidIndex); return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null procedure answers 0 without calling anything.
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hWnd);
    if (!w) return 0;
    switch (Msg) {
        // WM_CLOSE destroys the window; a procedure that handles it itself keeps the window.
        case WM_CLOSE: DestroyWindow(hWnd); return 0;
        case WM_ERASEBKGND:
            // The DC comes in wParam; the answer is 1 only when the fill took place.
            return host::gdi::detail::FillWholeSurface(reinterpret_cast<HDC>(wParam), kClassBackground) ? 1 : 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint with nothing drawn between them, so the pending update is
            // dealt with and WM_PAINT is not sent again for it.
            if (BeginPaint(hWnd, &ps)) EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_SETTEXT: {
            const LPCWSTR text = reinterpret_cast<LPCWSTR>(lParam);
            // A null text stores an empty title.
            w->title = text ? std::u16string(text) : std::u16string();
            return TRUE;
        }
        case WM_GETTEXT:
            // wParam is the buffer size in units, clamped to INT32_MAX before CopyText, which
            // writes at most wParam - 1 units and a terminator.
            return host::wm::detail::CopyText(w->title, reinterpret_cast<LPWSTR>(lParam),
                                              static_cast<int>(std::min<WPARAM>(wParam, INT32_MAX)));
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->title.size());
        default: return 0;
    }
}

HWND CreateDialogIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!lpTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (hWndParent && !Checked(hWndParent)) return nullptr;
    // Byte-wise reads: a template only has to be aligned on 16 bits.
    const BYTE* p = reinterpret_cast<const BYTE*>(lpTemplate);
    DLGTEMPLATE header;
    std::memcpy(&header, p, sizeof header);
    WORD first_words[2];
    // The first two words are read as WORDs as well: an extended template starts with version 1
    // and signature 0xFFFF in the place of a plain template's style.
    std::memcpy(first_words, p, sizeof first_words);
    // The extended template (version 1, signature 0xFFFF) and templates with controls are
    // not served: this dialog manager makes windows without controls.
    if ((first_words[0] == 1 && first_words[1] == 0xFFFF) || header.cdit != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // After the header come the menu and class words; zero in each means none.
    p += sizeof header;
    WORD menu, window_class;
    std::memcpy(&menu, p, sizeof menu);
    p += sizeof menu;
    std::memcpy(&window_class, p, sizeof window_class);
    p += sizeof window_class;
    if (menu != 0 || window_class != 0) {  // menus and private dialog classes do not exist here
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // The title string follows the class word; p then points past its terminator.
    const std::u16string title = host::wm::detail::ReadTemplateString(p);

    host::wm::detail::CreateArgs a;
    a.class_name = u"Dialog";
    a.title = title;
    a.style = header.style;
    a.ex_style = header.dwExtendedStyle;
    // Dialog units are taken as pixels.
    a.x = header.x;
    a.y = header.y;
    a.width = header.cx;
    a.height = header.cy;
    a.parent = hWndParent;
    a.proc = host::wm::detail::DialogManagerProc;
    a.dialog_proc = lpDialogFunc;
    HWND h = host::wm::detail::MakeWindow(a);
    if (!h) return nullptr;
    // dwInitParam reaches the dialog procedure as lParam of WM_INITDIALOG; the answer is not used,
    // since there are no controls to focus.
    Send(h, WM_INITDIALOG, 0, dwInitParam);
    if (!Find(h)) return nullptr;  // the dialog procedure destroyed it
    // Shown only after WM_INITDIALOG, as on Windows, and only when the template asks for it.
    if (header.style & WS_VISIBLE) host::wm::detail::SetVisible(h, true);
    return h;
}

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // An owner handle is optional, but one that is given must be a live window.
    if (hWnd && !Checked(hWnd)) return 0;
    if (!host::HasDevice()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // A null caption shows as u"Error" and a null text as an empty text.
    const std::u16string_view caption = lpCaption ? std::u16string_view(lpCaption) : std::u16string_view(u"Error");
    const std::u16string_view text = lpText ? std::u16string_view(lpText) : std::u16string_view();
    const host::BoxAnswer answer = host::CurrentDevice().MessageBox(caption, text, uType);
    // The low four bits of uType choose the button set the answer is mapped through.
    const UINT buttons = uType & 0x0F;
    const bool ok = answer == host::BoxAnswer::Ok;
    // MB_OK always answers IDOK; MB_YESNO maps Ok to IDYES and anything else to IDNO; every other
    // set maps Ok to IDOK and anything else to IDCANCEL, so MB_OKCANCEL with a cancel answer gives
    // IDCANCEL.
    switch (buttons) {
        case MB_OK: return IDOK;  // a box with one button has no other answer
        case MB_YESNO: return ok ? IDYES : IDNO;
        default: return ok ? IDOK : IDCANCEL;
    }
}
