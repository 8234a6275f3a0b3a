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
#include <vector>

#include "host/core/image.h"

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

// A popup menu waiting for the user's pick (TrackPopupMenu). The view answers it with
// AnswerPopupMenu(id, command), 0 when the menu was dismissed.
struct PopupMenuEntry {
    unsigned command = 0;
    std::u16string text;
    bool grayed = false;
};
struct PopupMenuRequest {
    uint64_t id = 0;  // never 0
    HWND owner = nullptr;
    POINT anchor{0, 0};  // screen point the menu opens at
    std::vector<PopupMenuEntry> entries;  // separators left out
};

// One icon of the notification area of a PC's taskbar, as the shell shows it: whose it
// is (the owner window and the id it chose), the tooltip, and the picture at the size
// the program drew it (transparent pixels hold host::kTransparentPixel).
struct NotificationIcon {
    HWND owner = nullptr;
    uint32_t id = 0;
    std::u16string tooltip;  // lines separated by '\n'
    Image picture;
};

enum class IconClick { Left, Right };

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

    // Shows a popup menu. The default dismisses it at once.
    virtual void ShowPopupMenu(const PopupMenuRequest& menu);
    // The menu ended without this view's answer (the loop was asked to quit).
    virtual void ClosePopupMenu(uint64_t id) { (void)id; }

    // The icons of the notification area changed (one was added, removed, or got a new
    // picture or tooltip): `icons` is the whole area, in its order. A view that shows
    // them (a PNG taskbar, a panel's tray) keeps what it needs; a click on one goes back
    // through ClickNotificationIcon. Only a PC's shell has the area.
    virtual void NotificationIconsChanged(const std::vector<NotificationIcon>& icons) { (void)icons; }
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

// The user's pick in a menu shown with ShowPopupMenu: an entry's command, or 0 for none.
// Unknown or answered ids are ignored. Runs on the program's thread.
void AnswerPopupMenu(uint64_t id, unsigned command);

// A click on an icon of the notification area, as the user would make it: the shell sends
// the owner the icon's callback messages. False when the area has no such icon.
bool ClickNotificationIcon(HWND owner, uint32_t id, IconClick click);

}  // namespace host
