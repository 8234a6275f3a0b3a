// host/core: the current display and the null display's answers.
#include "host/core/display.h"

namespace host {
namespace {

Display* g_display = nullptr;

Display& NullDisplay() {
    // Answers every box at once with DefaultAnswer while no display is attached.
    static Display display;
    return display;
}

}  // namespace

void Display::ShowMessageBox(const MessageBoxRequest& box) { AnswerMessageBox(box.id, DefaultAnswer(box.type)); }

void AttachDisplay(Display* display) { g_display = display; }

Display& CurrentDisplay() { return g_display ? *g_display : NullDisplay(); }

bool HasDisplay() { return g_display != nullptr; }

// MB_OK is 0 in the low nibble, so any other button set has a second button. Example:
// MB_OKCANCEL|MB_DEFBUTTON2 gives Cancel; MB_OK|MB_DEFBUTTON2 gives Ok.
BoxAnswer DefaultAnswer(unsigned type) {
    const bool has_second = (type & 0x0F) != MB_OK;
    return (has_second && (type & 0xF00) == MB_DEFBUTTON2) ? BoxAnswer::Cancel : BoxAnswer::Ok;
}

}  // namespace host
