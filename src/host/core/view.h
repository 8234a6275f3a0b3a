// host/core: the view interface: how the screen is shown (a PNG file, a terminal, an X
// display, a Wayland compositor). A view is told what a window manager's driver is told
// (top-level windows created, destroyed, moved, shown, hidden, painted), shows message
// boxes and hands the user's answer back later, and is a source of input through its
// descriptors (taps, keys and screen sizes go to the shell). What
// changed is presented once a wake, in BeforeWait, however many windows were painted.
// Every call has a null default, so a view serves only what it shows.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/wait.h"
#include "platform/platform.h"

namespace host {

enum class BoxAnswer { Ok, Cancel };

// A modal message box waiting for the user. The view answers it with
// AnswerMessageBox(id, ...), at once or from a later input event.
struct MessageBoxRequest {
    uint64_t id = 0;  // never 0
    HWND owner = nullptr;
    std::u16string caption;
    std::u16string text;  // lines separated by '\n'
    unsigned type = 0;    // MB_ flags: buttons in the low four bits, MB_DEFBUTTON2 ...
};

class View : public WaitSource {
public:
    // Top-level windows only, host-owned ones (the taskbar) included; the window manager
    // calls these after the change. host::wm::Describe tells a window's place, title and
    // visibility; host::wm::ComposeWindow gives its pixels with its children.
    virtual void WindowCreated(HWND window) { (void)window; }
    virtual void WindowDestroyed(HWND window) { (void)window; }
    // Its position or size changed.
    virtual void WindowMoved(HWND window) { (void)window; }
    virtual void WindowShown(HWND window, bool visible) {
        (void)window;
        (void)visible;
    }
    // Its title changed (SetWindowTextW).
    virtual void WindowTitleChanged(HWND window) { (void)window; }
    // Pixels of the window or of one of its children changed (a paint ended, a window
    // context was released, a child moved or was hidden). A view notes it here and
    // presents in BeforeWait, so a tick that paints several windows costs one frame.
    virtual void WindowPainted(HWND window) { (void)window; }

    // Shows a box. The default answers at once with the box's default button.
    virtual void ShowMessageBox(const MessageBoxRequest& box);
    // The box ended without this view's answer (the program's loop was asked to quit
    // while it waited): take it down.
    virtual void CloseMessageBox(uint64_t id) { (void)id; }
};

// The view the window manager tells; a null view when none is attached.
void AttachView(View* view);
View& CurrentView();
bool HasView();

// A view attached for this object's life; none once it ends.
class ViewAttachment {
public:
    explicit ViewAttachment(View& view) { AttachView(&view); }
    ~ViewAttachment() { AttachView(nullptr); }
    ViewAttachment(const ViewAttachment&) = delete;
    ViewAttachment& operator=(const ViewAttachment&) = delete;
};

// The user's answer to a box shown with ShowMessageBox. Unknown or answered ids are
// ignored. Runs on the program's thread (from a view's handler, or inside
// ShowMessageBox itself).
void AnswerMessageBox(uint64_t id, BoxAnswer answer);
// The answer of the box's default button: Cancel when MB_DEFBUTTON2 picks the second
// button of a box that has one, else Ok.
BoxAnswer DefaultAnswer(unsigned type);

}  // namespace host
