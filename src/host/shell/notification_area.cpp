// host/shell: Shell_NotifyIconW and the notification area's icons, their place, their
// picture on the taskbar and their clicks.
//
// As on a PC: NIM_ADD puts an icon before (left of) the others, as the shell of Windows
// and Wine's do, and fails for an icon already
// there (the owner window and id name it); NIM_MODIFY and NIM_DELETE fail for an icon
// that is not; NIM_SETVERSION takes versions up to NOTIFYICON_VERSION_4 and only from a
// record large enough to hold uVersion. The tooltip is cut at the record's room for it
// (64 units in the oldest form, 128 after). Every call fails while no PC taskbar is up,
// as on the handset, whose shell shows the meters as windows.
#include "host/shell/notification_area.h"

#include <algorithm>
#include <cstddef>

#include "host/core/resources.h"
#include "host/core/screen.h"
#include "host/gdi/icons.h"
#include "host/wm/window_manager.h"

namespace host::shell {
namespace {

constexpr int kIconMargin = 4;  // on each side of an icon in its cell
constexpr int kAreaEndMargin = 8;

struct AreaIcon {
    NotificationIcon shown;
    UINT callback = 0;
    bool has_callback = false;
    UINT version = 0;
};

struct Area {
    Area() {
        RegisterResetHook([this] {
            taskbar = nullptr;
            icons.clear();
        });
    }
    HWND taskbar = nullptr;  // null while closed
    std::vector<AreaIcon> icons;
};

Area& A() {
    static Area area;
    return area;
}

std::vector<AreaIcon>::iterator FindIcon(HWND owner, UINT id) {
    return std::find_if(A().icons.begin(), A().icons.end(),
                        [&](const AreaIcon& icon) { return icon.shown.owner == owner && icon.shown.id == id; });
}

// The icons changed: the taskbar shows them now, and the view hears of it.
void Changed() {
    if (A().taskbar && IsWindow(A().taskbar)) {
        InvalidateRect(A().taskbar, nullptr, TRUE);
        UpdateWindow(A().taskbar);
    }
    CurrentView().NotificationIconsChanged(NotificationIcons());
}

// The room a record of this size has for its tooltip, in units with the terminator; 0
// when it is smaller than the oldest form.
std::size_t TipRoom(DWORD size) {
    if (size >= offsetof(NOTIFYICONDATAW, dwState)) return 128;
    if (size >= offsetof(NOTIFYICONDATAW, szTip) + 64 * sizeof(WCHAR)) return 64;
    return 0;
}

// What the record's flags say, into the icon. False when the picture is no icon.
bool Apply(const NOTIFYICONDATAW& data, std::size_t tip_room, AreaIcon& icon) {
    if (data.uFlags & NIF_ICON) {
        auto picture = gdi::IconPicture(data.hIcon);
        if (!picture) return false;
        icon.shown.picture = std::move(*picture);
    }
    if (data.uFlags & NIF_MESSAGE) {
        icon.callback = data.uCallbackMessage;
        icon.has_callback = true;
    }
    if (data.uFlags & NIF_TIP) {
        std::size_t length = 0;
        while (length + 1 < tip_room && data.szTip[length] != 0) ++length;
        icon.shown.tooltip.assign(data.szTip, length);
    }
    return true;
}

POINT Centre(const RECT& place) { return POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2}; }

}  // namespace

void OpenNotificationArea(HWND taskbar) {
    A().taskbar = taskbar;
    A().icons.clear();
}

void CloseNotificationArea() {
    const bool had_icons = !A().icons.empty();
    A().taskbar = nullptr;
    A().icons.clear();
    if (had_icons) CurrentView().NotificationIconsChanged({});
}

std::vector<NotificationIcon> NotificationIcons() {
    std::vector<NotificationIcon> icons;
    icons.reserve(A().icons.size());
    for (const AreaIcon& icon : A().icons) icons.push_back(icon.shown);
    return icons;
}

RECT NotificationIconPlace(std::size_t index) {
    RECT taskbar{};
    if (A().taskbar) GetWindowRect(A().taskbar, &taskbar);
    const int side = SmallIconSide();
    const int cell = side + 2 * kIconMargin;
    const int count = static_cast<int>(A().icons.size());
    const int left = taskbar.right - kAreaEndMargin - count * cell + static_cast<int>(index) * cell + kIconMargin;
    const int top = taskbar.top + (taskbar.bottom - taskbar.top - side) / 2;
    return RECT{left, top, left + side, top + side};
}

void PaintNotificationIcons(HDC dc, int taskbar_width, int taskbar_height) {
    const int side = SmallIconSide();
    const int cell = side + 2 * kIconMargin;
    const int count = static_cast<int>(A().icons.size());
    for (int i = 0; i < count; ++i) {
        const int x = taskbar_width - kAreaEndMargin - (count - i) * cell + kIconMargin;
        gdi::DrawPicture(dc, x, (taskbar_height - side) / 2, A().icons[static_cast<std::size_t>(i)].shown.picture);
    }
}

bool ClickNotificationIconById(uint32_t id, IconClick click) {
    for (std::size_t i = 0; i < A().icons.size(); ++i) {
        const AreaIcon& icon = A().icons[i];
        if (icon.shown.id != id) continue;
        const POINT at = Centre(NotificationIconPlace(i));
        wm::SetCursorPosition(at);
        if (!icon.has_callback || !IsWindow(icon.shown.owner)) return true;
        const UINT events[2][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT},
                                   {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}};
        const auto& sent = events[click == IconClick::Left ? 0 : 1];
        // Version 4 adds the selection (or the menu) after the buttons, and carries the
        // point and the id; older versions carry the id and the mouse message alone.
        const bool version4 = icon.version >= NOTIFYICON_VERSION_4;
        for (int n = 0; n < (version4 ? 3 : 2); ++n) {
            const WPARAM wparam = version4 ? static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(at.x, at.y))) : icon.shown.id;
            const LPARAM lparam = version4 ? MAKELPARAM(sent[n], icon.shown.id) : static_cast<LPARAM>(sent[n]);
            PostMessageW(icon.shown.owner, icon.callback, wparam, lparam);
        }
        return true;
    }
    return false;
}

}  // namespace host::shell

namespace host {

bool ClickNotificationIcon(HWND owner, uint32_t id, IconClick click) {
    auto& icons = shell::A().icons;
    const bool found = std::any_of(icons.begin(), icons.end(), [&](const shell::AreaIcon& icon) {
        return icon.shown.owner == owner && icon.shown.id == id;
    });
    return found && shell::ClickNotificationIconById(id, click);
}

}  // namespace host

BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData) {
    using namespace host::shell;
    if (!A().taskbar || !lpData) return FALSE;
    const std::size_t tip_room = TipRoom(lpData->cbSize);
    if (tip_room == 0) return FALSE;
    const NOTIFYICONDATAW& data = *lpData;
    auto icon = FindIcon(data.hWnd, data.uID);
    const bool known = icon != A().icons.end();
    switch (dwMessage) {
        case NIM_ADD: {
            if (known || !IsWindow(data.hWnd)) return FALSE;
            AreaIcon added;
            added.shown.owner = data.hWnd;
            added.shown.id = data.uID;
            if (!Apply(data, tip_room, added)) return FALSE;
            A().icons.insert(A().icons.begin(), std::move(added));
            Changed();
            return TRUE;
        }
        case NIM_MODIFY: {
            if (!known) return FALSE;
            AreaIcon changed = *icon;
            if (!Apply(data, tip_room, changed)) return FALSE;
            *icon = std::move(changed);
            Changed();
            return TRUE;
        }
        case NIM_DELETE:
            if (!known) return FALSE;
            A().icons.erase(icon);
            Changed();
            return TRUE;
        case NIM_SETVERSION:
            if (!known || data.cbSize < offsetof(NOTIFYICONDATAW, szInfoTitle) || data.uVersion > NOTIFYICON_VERSION_4)
                return FALSE;
            icon->version = data.uVersion;
            return TRUE;
        default:
            return FALSE;
    }
}
