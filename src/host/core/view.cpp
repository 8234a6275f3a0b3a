// host/core: the current view and the null view's answers.
#include "host/core/view.h"

namespace host {
namespace {

View* g_view = nullptr;

View& NullView() {
    // Made on first use and never attached, it keeps View's defaults: boxes are answered at once
    // and menus dismissed.
    static View view;
    return view;
}

}  // namespace

void View::ShowMessageBox(const MessageBoxRequest& box) { AnswerMessageBox(box.id, DefaultAnswer(box.type)); }

void View::ShowPopupMenu(const PopupMenuRequest& menu) { AnswerPopupMenu(menu.id, 0); }

void AttachView(View* view) { g_view = view; }

View& CurrentView() { return g_view ? *g_view : NullView(); }

bool HasView() { return g_view != nullptr; }

BoxAnswer DefaultAnswer(unsigned type) {
    // MB_OK is the one type with a single button; MB_OKCANCEL | MB_DEFBUTTON2 gives Cancel, MB_OK
    // | MB_DEFBUTTON2 gives Ok.
    const bool has_second = (type & 0x0F) != MB_OK;
    return (has_second && (type & 0xF00) == MB_DEFBUTTON2) ? BoxAnswer::Cancel : BoxAnswer::Ok;
}

}  // namespace host
