// host/wm: the window tree: window records, z-order, creation, visibility,
// destruction, and what the view is told about top-level windows.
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
constexpr DWORD kErrorTopLevelChild = 1406;  // a WS_CHILD window needs a parent
}  // namespace

// The hook resets the single state that S returns; since S builds it on first use, the hook is
// registered once, when something first asks for the state.
State::State() {
    host::RegisterResetHook([] { S().Reset(); });
}

// The serial counters and next_thread_timer_id are left alone, so creation order stays comparable
// across resets and no serial is handed out twice.
void State::Reset() {
    windows.Clear();
    top_level.clear();
    posted.clear();
    quit_requested = false;
    quit_code = 0;
    timers.clear();
}

// A function-local static, built on the first call.
State& S() {
    static State state;
    return state;
}

void Invalidate(Window& w, const RECT& r, bool erase) {
    // The rectangle is clipped to the client area first; a rectangle that ends up empty, such as
    // {-10, -10, 0, 5}, changes nothing, including the erase flag.
    RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, w.width),
           std::min<LONG>(r.bottom, w.height)};
    if (c.left >= c.right || c.top >= c.bottom) return;
    // Updates merge into one bounding box, not a region: {0,0,10,10} plus {20,20,30,30} gives
    // {0,0,30,30}. The erase flag stays set until the window is validated.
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

bool VisibleChain(const Window& w) {
    // A top-level window counts only while it is in the tree; if a parent handle no longer
    // resolves, cur becomes null and the answer is false.
    const Window* cur = &w;
    while (cur) {
        if (!(cur->style & WS_VISIBLE)) return false;
        if (!cur->parent) return cur->in_tree;
        cur = Find(cur->parent);
    }
    return false;
}

LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = Find(h);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A missing window sets ERROR_INVALID_WINDOW_HANDLE and returns 0; a window without a
    // procedure returns 0 and sets no error.
    WNDPROC proc = w->proc;
    return proc ? proc(h, msg, wp, lp) : 0;
}

LRESULT SendPaint(HWND h) {
    Window* w = Find(h);
    if (!w) return 0;
    const uint64_t before = w->paint_count;
    const LRESULT result = Send(h, WM_PAINT, 0, 0);
    // Looked up again because the procedure may have destroyed the window, after which the earlier
    // pointer must not be used.
    w = Find(h);
    if (w && w->paint_count == before) {
        w->needs_paint = false;
        w->needs_erase = false;
    }
    return result;
}

std::vector<HWND>* SiblingList(const Window& w) {
    // Null for a window that lost its place in the tree or whose parent handle no longer resolves.
    if (!w.in_tree) return nullptr;
    if (w.parent) {
        Window* p = Find(w.parent);
        return p ? &p->children : nullptr;
    }
    return &S().top_level;
}

HWND TopLevelAncestor(HWND h) {
    // Stops at the highest ancestor that still resolves, so the result is null only when h itself
    // is no window. Unlike TopLevelInTree, it does not look at in_tree.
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
    for (const Window* p = Find(w.parent); p; p = Find(p->parent)) {
        x += p->x;
        y += p->y;
    }
}

LONG ClampLong(int64_t v) {
    // Saturates, for example 3,000,000,000 becomes 2147483647.
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A side of -5 becomes 0 and one of 5000 becomes 4096.
int ClampSide(int v) { return std::clamp(v, 0, kMaxWindowSide); }

Window* Checked(HWND h) {
    Window* w = Find(h);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

namespace {

// The top-level window of a window in the tree, or null for a window that lost its place.
Window* TopLevelInTree(HWND h) {
    // A parent handle that fails to resolve ends the walk with null, so a broken chain reports
    // nothing.
    Window* w = Find(h);
    while (w && w->parent) w = Find(w->parent);
    return (w && w->in_tree) ? w : nullptr;
}

void InsertInZOrder(Window& w) {
    // MakeWindow has already checked that the parent exists. A new child goes on top of its
    // siblings.
    if (w.parent) {
        Find(w.parent)->children.insert(Find(w.parent)->children.begin(), w.handle);
        return;
    }
    auto& list = S().top_level;
    auto pos = list.begin();
    // A topmost window goes to the very front. Any other window goes just after the leading run of
    // topmost windows, so [T1 topmost, T2 topmost, N1] becomes [T1, T2, new, N1].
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


}  // namespace

// Makes the window, hidden: the callers send the creation message and then show it.
HWND MakeWindow(const CreateArgs& a) {
    HWND parent = nullptr, owner = nullptr;
    // With WS_CHILD the given window becomes the parent; without it, the given window's top-level
    // ancestor becomes the owner. A window that is being destroyed cannot take either role.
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
    // The window starts hidden. The callers show it only after the creation message, and that
    // showing also invalidates it.
    w.style = a.style & ~static_cast<DWORD>(WS_VISIBLE);
    w.ex_style = a.ex_style;
    w.proc = a.proc;
    w.dialog_proc = a.dialog_proc;
    w.parent = parent;
    w.owner = owner;
    w.x = a.x;
    w.y = a.y;
    // The sides are clamped before the picture is made, which bounds it to 4096 by 4096 pixels.
    w.width = ClampSide(a.width);
    w.height = ClampSide(a.height);
    w.surface = std::make_shared<Image>(w.width, w.height, kClassBackground);
    w.host_owned = a.host_owned;
    // The increment comes first, so the first window gets serial 1.
    w.serial = ++S().window_serial;
    const uintptr_t handle = S().windows.Add(std::move(w));
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The table assigns the handle, so the record learns it only after Add.
    Window* raw = S().windows.Find(handle);
    raw->handle = ToHwnd(handle);
    InsertInZOrder(*raw);
    // Only program windows count as acquired; RemoveWindow releases under the same test.
    if (!raw->host_owned) host::CountAcquired(host::ResourceKind::Window);
    if (!raw->parent) host::CurrentView().WindowCreated(raw->handle);
    return raw->handle;
}

void SetVisible(HWND h, bool visible) {
    Window* w = Find(h);
    if (!w) return;
    const bool was = (w->style & WS_VISIBLE) != 0;
    // An unchanged state returns early, so the view hears no repeated notice. Showing repaints the
    // whole window with erase.
    if (visible == was) return;
    if (visible) {
        w->style |= WS_VISIBLE;
        InvalidateAll(*w, true);
    } else {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    }
    NotifyShown(h, visible);
}


void NotifyPainted(HWND h) {
    // A window whose chain to a top-level window in the tree is broken tells the view nothing.
    if (Window* top = TopLevelInTree(h)) host::CurrentView().WindowPainted(top->handle);
}

void NotifyMoved(HWND h) {
    Window* w = Find(h);
    if (!w) return;
    // A hidden child that moves tells nothing, since VisibleChain is false for it.
    if (!w->parent && w->in_tree)
        host::CurrentView().WindowMoved(h);
    else if (VisibleChain(*w))
        NotifyPainted(h);  // a child moved: its top-level window looks different
}

void NotifyTitleChanged(HWND h) {
    Window* w = Find(h);
    if (w && !w->parent && w->in_tree) host::CurrentView().WindowTitleChanged(h);
}

void NotifyShown(HWND h, bool visible) {
    Window* w = Find(h);
    if (!w) return;
    // Showing a child tells the view nothing here.
    if (!w->parent && w->in_tree)
        host::CurrentView().WindowShown(h, visible);
    else if (!visible)
        NotifyPainted(h);  // a hidden child leaves its parent's picture
}

namespace {

// Takes a dead window out of every list and frees it.
void RemoveWindow(HWND h) {
    Window* w = Find(h);
    if (!w) return;
    // The view is told while the window is still a top-level window in the tree. The window then
    // leaves its sibling list before its children are cut loose.
    if (!w->parent && w->in_tree) host::CurrentView().WindowDestroyed(h);
    ForgetWindow(h);
    if (auto* list = SiblingList(*w)) std::erase(*list, h);
    // Descendants still being destroyed further up the stack lose their place in the tree.
    for (HWND c : w->children)
        if (Window* cw = Find(c)) {
            // With no parent and in_tree false, SiblingList gives null for the child, and it is
            // neither a child nor a top-level window.
            cw->parent = nullptr;
            cw->in_tree = false;
        }
    S().windows.ForEach([h](uintptr_t, Window& other) {
        if (other.owner == h) other.owner = nullptr;
    });
    // Read before Remove, since w cannot be used after the record is freed.
    const bool counted = !w->host_owned;
    // A context still open on the window draws on nothing from here on.
    *w->surface = Image();
    S().windows.Remove(Raw(h));
    if (counted) host::CountReleased(host::ResourceKind::Window);
}

HWND FirstOwnedLiving(HWND owner) {
    // Only top-level windows are scanned, because only they get owners. Dying windows are skipped,
    // so DestroyTree's loops always move on.
    for (HWND t : S().top_level)
        if (Window* w = Find(t); w && w->owner == owner && !w->destroying) return t;
    return nullptr;
}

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
    // The flag is set first so that a nested DestroyWindow or DestroyTree on this window returns
    // at once. Each loop searches again after every destruction because procedures may change the
    // lists.
    if (!w || w->destroying) return;
    w->destroying = true;
    while (HWND owned = FirstOwnedLiving(h)) DestroyTree(owned);
    Send(h, WM_DESTROY, 0, 0);
    while (HWND child = FirstChildLiving(h)) DestroyTree(child);
    Send(h, WM_NCDESTROY, 0, 0);
    RemoveWindow(h);
}


}  // namespace
}  // namespace detail

using namespace detail;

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
    // Host windows are not counted as program resources.
    a.host_owned = true;
    HWND h = MakeWindow(a);
    if (!h) return nullptr;
    // Copied because a string_view need not end in a terminator, while the CREATESTRUCTW names
    // must.
    std::u16string class_copy(class_name), title_copy(title);
    CREATESTRUCTW cs{};
    cs.hwndParent = parent;
    // The sizes reported are the clamped ones.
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
    // The WM_CREATE handler may have destroyed the window itself.
    if (!Find(h)) return nullptr;
    if (style & WS_VISIBLE) SetVisible(h, true);
    return h;
}

void SendToAllTopLevel(UINT message, WPARAM wparam, LPARAM lparam) {
    const std::vector<HWND> targets = S().top_level;  // procedures may create or destroy windows
    for (HWND h : targets)
        if (Find(h)) Send(h, message, wparam, lparam);
}

HWND ProgramMainWindow() {
    // The earliest-created program window that is not dying wins, by smallest serial.
    HWND best = nullptr;
    uint64_t best_serial = 0;
    detail::S().windows.ForEach([&](uintptr_t, const detail::Window& w) {
        if (w.host_owned || w.destroying) return;
        if (!best || w.serial < best_serial) {
            best = w.handle;
            best_serial = w.serial;
        }
    });
    return best;
}

bool CloseProgram() {
    HWND main_window = ProgramMainWindow();
    // False when there is no such window or the post fails; EndProgram then posts a quit with code
    // 0.
    return main_window && PostMessageW(main_window, WM_CLOSE, 0, 0);
}

void EndProgram() {
    if (!CloseProgram()) PostQuitMessage(0);
}

}  // namespace host::wm

using namespace host::wm::detail;
using host::wm::detail::Find;

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    // Only top-level windows are searched, top of the z-order first. A null argument matches
    // anything, and names compare ignoring ASCII case only.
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
    // For the desktop, or for a null handle, GW_CHILD gives the topmost top-level window.
    if ((!hWnd || hWnd == GetDesktopWindow()) && uCmd == GW_CHILD)
        return S().top_level.empty() ? nullptr : S().top_level.front();
    Window* w = Checked(hWnd);
    if (!w) return nullptr;
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER) return w->owner;
    const std::vector<HWND>* list = host::wm::detail::SiblingList(*w);
    // GW_CHILD and GW_OWNER were answered above, so every command past GW_CHILD is unknown.
    if (uCmd > GW_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!list || list->empty()) return nullptr;
    auto pos = std::find(list->begin(), list->end(), hWnd);
    switch (uCmd) {
        case GW_HWNDFIRST: return list->front();
        case GW_HWNDLAST: return list->back();
        // Lists run top first, so NEXT is the window below. A window missing from its list gets
        // null.
        case GW_HWNDNEXT: return (pos == list->end() || pos + 1 == list->end()) ? nullptr : *(pos + 1);
        case GW_HWNDPREV: return (pos == list->end() || pos == list->begin()) ? nullptr : *(pos - 1);
        default: return nullptr;
    }
}

HWND GetParent(HWND hWnd) {
    Window* w = Checked(hWnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent;
    // A top-level window returns its owner only when it has WS_POPUP.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = Checked(hWnd);
    if (!w) return FALSE;
    const BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE)
        host::wm::detail::SetVisible(hWnd, false);
    else if (nCmdShow > SW_HIDE && nCmdShow <= 11)  // every show command up to SW_FORCEMINIMIZE
        host::wm::detail::SetVisible(hWnd, true);
    return was_visible;
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd) {
    const Window* w = Find(hWnd);
    return (w && VisibleChain(*w)) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = Checked(hWnd);
    if (!w) return FALSE;
    // A window already on its way out (a WM_DESTROY handler destroying it again) is left
    // to the call that is destroying it.
    if (!w->destroying) host::wm::detail::DestroyTree(hWnd);
    // This is TRUE even when an outer call is still destroying the window.
    return TRUE;
}
