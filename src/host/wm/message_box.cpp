// host/wm: modal message boxes. The view shows a box and answers it later; until
// then the box runs a message loop of its own, so timers fire and windows keep painting.
#include <algorithm>
#include <optional>
#include <vector>

#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/wm/window_state.h"

namespace host {
namespace {

struct PendingBox {
    uint64_t id = 0;
    std::optional<BoxAnswer> answer;
    bool waiting = false;  // the box's own loop runs: an answer must wake it
};

struct Boxes {
    Boxes() {
        RegisterResetHook([this] {
            open.clear();
            next_id = 1;
        });
    }
    std::vector<PendingBox> open;  // innermost last: a box's loop may open another box
    uint64_t next_id = 1;
};

Boxes& B() {
    static Boxes boxes;
    return boxes;
}

PendingBox* FindBox(uint64_t id) {
    for (PendingBox& box : B().open)
        if (box.id == id) return &box;
    return nullptr;
}

}  // namespace

void AnswerMessageBox(uint64_t id, BoxAnswer answer) {
    PendingBox* box = FindBox(id);
    if (!box || box->answer) return;
    box->answer = answer;
    // An answer from the user's input arrives inside the wait; the box's loop looks at it
    // when GetMessageW hands it a message, so an empty one ends the wait now.
    if (box->waiting) PostMessageW(nullptr, WM_NULL, 0, 0);
}

}  // namespace host

using host::wm::detail::Checked;

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    if (hWnd && !Checked(hWnd)) return 0;
    host::MessageBoxRequest request;
    request.id = host::B().next_id++;
    request.owner = hWnd;
    request.caption = lpCaption ? std::u16string(lpCaption) : std::u16string(u"Error");
    request.text = lpText ? std::u16string(lpText) : std::u16string();
    request.type = uType;
    host::B().open.push_back({request.id, std::nullopt});
    host::CurrentView().ShowMessageBox(request);
    if (host::PendingBox* box = host::FindBox(request.id)) box->waiting = true;

    host::BoxAnswer answer = host::BoxAnswer::Cancel;
    for (;;) {
        if (const host::PendingBox* box = host::FindBox(request.id); box && box->answer) {
            answer = *box->answer;
            break;
        }
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // The loop was asked to end: the box goes away unanswered and the quit goes on
            // to the loop that called it.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            host::CurrentView().CloseMessageBox(request.id);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::erase_if(host::B().open, [&](const host::PendingBox& box) { return box.id == request.id; });

    const UINT buttons = uType & 0x0F;
    const bool ok = answer == host::BoxAnswer::Ok;
    switch (buttons) {
        case MB_OK: return IDOK;  // a box with one button has no other answer
        case MB_YESNO: return ok ? IDYES : IDNO;
        default: return ok ? IDOK : IDCANCEL;
    }
}
