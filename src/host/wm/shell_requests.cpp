// host/wm: the few window-manager calls a shell's icons ask for: registered message
// numbers, the foreground window and the cursor's place.
#include <map>
#include <string>

#include "host/core/resources.h"
#include "host/wm/window_manager.h"
#include "host/wm/window_state.h"

namespace host::wm {
namespace {

// Registered messages take numbers from 0xC000 up, one per name, names compared without
// regard to ASCII case, as Windows does.
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

struct ShellRequests {
    ShellRequests() {
        RegisterResetHook([this] {
            messages.clear();
            cursor = POINT{0, 0};
            foreground = nullptr;
        });
    }
    std::map<std::u16string, UINT> messages;
    POINT cursor{0, 0};
    HWND foreground = nullptr;
};

ShellRequests& R() {
    static ShellRequests requests;
    return requests;
}

std::u16string Folded(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return folded;
}

}  // namespace

void SetCursorPosition(POINT point) { R().cursor = point; }

HWND ForegroundWindow() { return R().foreground && IsWindow(R().foreground) ? R().foreground : nullptr; }

UINT RegisteredMessage(std::u16string_view name) { return RegisterWindowMessageW(std::u16string(name).c_str()); }

}  // namespace host::wm

UINT RegisterWindowMessageW(LPCWSTR lpString) {
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& messages = host::wm::R().messages;
    const std::u16string key = host::wm::Folded(lpString);
    if (auto found = messages.find(key); found != messages.end()) return found->second;
    const UINT next = host::wm::kFirstRegisteredMessage + static_cast<UINT>(messages.size());
    if (next > host::wm::kLastRegisteredMessage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    messages.emplace(key, next);
    return next;
}

BOOL SetForegroundWindow(HWND hWnd) {
    if (!host::wm::detail::Checked(hWnd)) return FALSE;
    host::wm::R().foreground = hWnd;
    return TRUE;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpPoint = host::wm::R().cursor;
    return TRUE;
}
