// host/wm: the dialog manager: dialogs from in-memory templates and the window
// procedure every dialog shares.
#include <algorithm>
#include <cstring>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/core/text.h"
#include "host/wm/window_manager.h"
#include "host/wm/window_state.h"

namespace host::wm::detail {
namespace {

// The dialog manager: the window procedure of every dialog. A non-zero answer of the
// dialog procedure means handled (for WM_INITDIALOG it only speaks about the focus);
// zero leaves the message to the default handling.
LRESULT CALLBACK DialogManagerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = Find(h);
    DLGPROC dialog_proc = w ? w->dialog_proc : nullptr;
    if (dialog_proc) {
        const INT_PTR result = dialog_proc(h, msg, wp, lp);
        if (result != 0) return result;
    }
    // The dialog procedure may have destroyed the window; DefWindowProcW then does nothing.
    return DefWindowProcW(h, msg, wp, lp);
}


// Reads a string of a dialog template; `p` moves past its terminator.
std::u16string ReadTemplateString(const BYTE*& p) {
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
}  // namespace host::wm::detail

using namespace host::wm::detail;
using host::wm::detail::Find;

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
    std::memcpy(first_words, p, sizeof first_words);
    // The extended template (version 1, signature 0xFFFF) and templates with controls are
    // not served: this dialog manager makes windows without controls.
    if ((first_words[0] == 1 && first_words[1] == 0xFFFF) || header.cdit != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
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
    Send(h, WM_INITDIALOG, 0, dwInitParam);
    if (!Find(h)) return nullptr;  // the dialog procedure destroyed it
    if (header.style & WS_VISIBLE) host::wm::detail::SetVisible(h, true);
    return h;
}
