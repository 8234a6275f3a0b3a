// host/wm: popup menus. The view shows a menu and answers it with the entry picked;
// until then TrackPopupMenu runs a message loop of its own, as a box does.
//
// Choices where this stand-in is simpler: menus hold strings and separators only (no
// submenus, bitmaps or checks); TrackPopupMenu without TPM_RETURNCMD posts WM_COMMAND to
// its window for a pick (TPM_NONOTIFY changes nothing else here).
#include <algorithm>
#include <optional>
#include <vector>

#include "host/core/handle_table.h"
#include "host/core/resources.h"
#include "host/core/view.h"
#include "host/wm/window_state.h"

namespace host {
namespace {

constexpr uint8_t kMenuTag = 0x4D;

struct Menu {
    std::vector<PopupMenuEntry> entries;
    bool tracking = false;
};

struct PendingMenu {
    uint64_t id = 0;
    std::optional<unsigned> command;
    bool waiting = false;
};

struct Menus {
    Menus() {
        RegisterResetHook([this] {
            table.Clear();
            open.clear();
            next_id = 1;
        });
    }
    detail::HandleTable<Menu> table{kMenuTag};
    std::vector<PendingMenu> open;  // innermost last
    uint64_t next_id = 1;
};

Menus& M() {
    static Menus menus;
    return menus;
}

Menu* FindMenu(HMENU menu) { return menu ? M().table.Find(reinterpret_cast<uintptr_t>(menu)) : nullptr; }

PendingMenu* FindPending(uint64_t id) {
    for (PendingMenu& menu : M().open)
        if (menu.id == id) return &menu;
    return nullptr;
}

// Waits in a message loop of its own until the view answers; 0 when the loop was asked
// to end first (the quit goes on to the loop that called).
unsigned WaitForPick(uint64_t id) {
    for (;;) {
        if (const PendingMenu* menu = FindPending(id); menu && menu->command) return *menu->command;
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            CurrentView().ClosePopupMenu(id);
            return 0;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

void AnswerPopupMenu(uint64_t id, unsigned command) {
    PendingMenu* menu = FindPending(id);
    if (!menu || menu->command) return;
    menu->command = command;
    if (menu->waiting) PostMessageW(nullptr, WM_NULL, 0, 0);
}

}  // namespace host

using host::wm::detail::Checked;

HMENU CreatePopupMenu() {
    const uintptr_t handle = host::M().table.Add(host::Menu{});
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    host::CountAcquired(host::ResourceKind::Menu);
    return reinterpret_cast<HMENU>(handle);
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    host::Menu* menu = host::FindMenu(hMenu);
    if (!menu) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (uFlags & MF_SEPARATOR) return TRUE;  // shown by no view: nothing to pick
    if (!lpNewItem || (uFlags & ~static_cast<UINT>(MF_GRAYED)) != MF_STRING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    menu->entries.push_back({static_cast<unsigned>(uIDNewItem & 0xFFFF), lpNewItem, (uFlags & MF_GRAYED) != 0});
    return TRUE;
}

BOOL DestroyMenu(HMENU hMenu) {
    host::Menu* menu = host::FindMenu(hMenu);
    if (!menu || menu->tracking) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    host::M().table.Remove(reinterpret_cast<uintptr_t>(hMenu));
    host::CountReleased(host::ResourceKind::Menu);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    host::Menu* menu = host::FindMenu(hMenu);
    if (!menu || !Checked(hWnd) || menu->tracking) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    host::PopupMenuRequest request;
    request.id = host::M().next_id++;
    request.owner = hWnd;
    request.anchor = POINT{x, y};
    request.entries = menu->entries;
    menu->tracking = true;
    host::M().open.push_back({request.id, std::nullopt, false});
    host::CurrentView().ShowPopupMenu(request);
    if (host::PendingMenu* pending = host::FindPending(request.id)) pending->waiting = true;
    unsigned command = host::WaitForPick(request.id);
    std::erase_if(host::M().open, [&](const host::PendingMenu& m) { return m.id == request.id; });
    // The menu may not be destroyed while it is shown, so it is still there.
    if (host::Menu* shown = host::FindMenu(hMenu)) shown->tracking = false;
    // Only an entry of the menu that can be picked counts.
    const bool offered = std::any_of(request.entries.begin(), request.entries.end(), [&](const auto& e) {
        return e.command == command && !e.grayed;
    });
    if (!offered) command = 0;
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(command);
    if (command != 0) PostMessageW(hWnd, WM_COMMAND, command, 0);
    return command != 0;
}
