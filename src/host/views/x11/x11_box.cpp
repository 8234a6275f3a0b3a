// views/x11: a message box as a small X11 dialog: its caption as the title, its picture
// drawn by the views' shared box renderer, answered by a click, Enter or Escape.
#include "host/views/x11/x11_box.h"

#include "host/core/utf.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace host::views::x11 {
namespace {

// A COLORREF (0x00BBGGRR) as a pixel of a TrueColor visual.
unsigned long Pack(const Visual* visual, uint32_t colour) {
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    unsigned long pixel = 0;
    for (int i = 0; i < 3; ++i) {
        if (!masks[i]) continue;
        const int shift = __builtin_ctzl(masks[i]);
        const unsigned long top = masks[i] >> shift;
        pixel |= ((((colour >> (8 * i)) & 0xFF) * top + 127) / 255) << shift;
    }
    return pixel;
}

}  // namespace

std::string Utf8(std::u16string_view text) { return host::Utf16ToUtf8(text); }

Atoms::Atoms(::Display* d)
    : wm_protocols(XInternAtom(d, "WM_PROTOCOLS", False)),
      wm_delete_window(XInternAtom(d, "WM_DELETE_WINDOW", False)),
      net_wm_name(XInternAtom(d, "_NET_WM_NAME", False)),
      utf8_string(XInternAtom(d, "UTF8_STRING", False)),
      net_wm_window_type(XInternAtom(d, "_NET_WM_WINDOW_TYPE", False)),
      net_wm_window_type_dock(XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False)),
      net_wm_window_type_dialog(XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False)),
      net_wm_state(XInternAtom(d, "_NET_WM_STATE", False)),
      net_wm_state_above(XInternAtom(d, "_NET_WM_STATE_ABOVE", False)),
      net_wm_state_sticky(XInternAtom(d, "_NET_WM_STATE_STICKY", False)),
      net_wm_state_skip_taskbar(XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False)),
      net_wm_state_skip_pager(XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)),
      net_wm_desktop(XInternAtom(d, "_NET_WM_DESKTOP", False)),
      net_wm_pid(XInternAtom(d, "_NET_WM_PID", False)),
      motif_wm_hints(XInternAtom(d, "_MOTIF_WM_HINTS", False)) {}

void SetTitle(::Display* display, const Atoms& atoms, ::Window window, const std::string& title) {
    // WM_NAME is Latin-1 by definition; window managers that read it take the UTF-8
    // name from _NET_WM_NAME, so the same bytes do for the ASCII titles of the meters.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XChangeProperty(display, window, atoms.net_wm_name, atoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

BoxWindow::BoxWindow(::Display* display, const Atoms& atoms, box::BoxFont& font, const MessageBoxRequest& request,
                     int screen_width, int screen_height)
    : display_(display), delete_window_(atoms.wm_delete_window), picture_(request, font) {
    const int width = picture_.width(), height = picture_.height();
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display_, screen);
    attributes.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    const int left = std::max(0, (screen_width - width) / 2);
    const int top = std::max(0, (screen_height - height) / 2);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWEventMask, &attributes);

    SetTitle(display_, atoms, window_, Utf8(request.caption));
    char res_name[] = "vantlow";
    char res_class[] = "Vantlow";
    XClassHint class_hint{res_name, res_class};
    XSetClassHint(display_, window_, &class_hint);
    XSizeHints size{};
    // Centred: a window manager's frame grows around the box, not down and right of it.
    size.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    size.win_gravity = CenterGravity;
    size.x = left;
    size.y = top;
    size.width = size.min_width = size.max_width = width;
    size.height = size.min_height = size.max_height = height;
    XSetWMNormalHints(display_, window_, &size);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display_, window_, &hints);
    Atom protocols[] = {atoms.wm_delete_window};
    XSetWMProtocols(display_, window_, protocols, 1);
    // A dialog: above the meters (which are kept above other windows themselves), out of
    // the task list and the pager, and only moved or closed: a frame with a title and a
    // close button, without minimise and maximise.
    XChangeProperty(display_, window_, atoms.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms.net_wm_window_type_dialog), 1);
    const Atom state[] = {atoms.net_wm_state_above, atoms.net_wm_state_skip_taskbar, atoms.net_wm_state_skip_pager};
    XChangeProperty(display_, window_, atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 3);
    enum : long { kFunctionsField = 1, kDecorationsField = 2 };
    enum : long { kMove = 4, kClose = 32 };
    enum : long { kBorder = 2, kTitle = 8, kMenu = 16 };
    const long motif[5] = {kFunctionsField | kDecorationsField, kMove | kClose, kBorder | kTitle | kMenu, 0, 0};
    XChangeProperty(display_, window_, atoms.motif_wm_hints, atoms.motif_wm_hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display_, window_, atoms.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    background_ = XCreatePixmap(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                static_cast<unsigned>(DefaultDepth(display_, screen)));
    Show();
    XMapRaised(display_, window_);
}

BoxWindow::~BoxWindow() {
    if (window_) XDestroyWindow(display_, window_);
    if (background_) XFreePixmap(display_, background_);
}

// Puts the box's picture into its pixmap, which is the window's background: the server
// shows it on every exposure, and a change shows without a blank frame in between.
void BoxWindow::Show() {
    if (picture_.version() == shown_version_) return;
    shown_version_ = picture_.version();
    const int screen = DefaultScreen(display_);
    Visual* visual = DefaultVisual(display_, screen);
    const host::Image& pixels = picture_.picture();
    XImage* image = XCreateImage(display_, visual, static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(pixels.width), static_cast<unsigned>(pixels.height), 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line) * pixels.height, 1));
    if (image->data) {
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) XPutPixel(image, x, y, Pack(visual, pixels.At(x, y)));
        GC gc = XCreateGC(display_, background_, 0, nullptr);
        XPutImage(display_, background_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(pixels.width),
                  static_cast<unsigned>(pixels.height));
        XFreeGC(display_, gc);
    }
    XDestroyImage(image);  // frees the pixel memory too
    XSetWindowBackgroundPixmap(display_, window_, background_);
    XClearWindow(display_, window_);
}

std::optional<BoxAnswer> BoxWindow::Handle(const XEvent& event) {
    std::optional<BoxAnswer> answer;
    switch (event.type) {
        case MapNotify:
            // The box takes the keyboard, so Enter and Escape reach it without a click.
            XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
            return std::nullopt;
        case KeyPress: {
            XKeyEvent key = event.xkey;
            box::BoxKey meaning = box::BoxKey::Other;
            switch (XLookupKeysym(&key, 0)) {
                case XK_Return:
                case XK_KP_Enter:
                case XK_space: meaning = box::BoxKey::Press; break;
                case XK_Escape: meaning = box::BoxKey::Escape; break;
                case XK_Tab:
                case XK_Right: meaning = box::BoxKey::Next; break;
                case XK_ISO_Left_Tab:
                case XK_Left: meaning = box::BoxKey::Previous; break;
                default: break;
            }
            answer = picture_.Key(meaning);
            break;
        }
        case ButtonPress:
            if (event.xbutton.button == Button1) picture_.Press(event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1) answer = picture_.Release(event.xbutton.x, event.xbutton.y);
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == delete_window_) return picture_.EscapeAnswer();
            return std::nullopt;
        default: return std::nullopt;
    }
    if (!answer) Show();
    return answer;
}

}  // namespace host::views::x11
