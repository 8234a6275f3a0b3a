// views/x11: a message box as a small X11 dialog: its caption as the title, its lines
// drawn anti-aliased with Xft, and its buttons, answered by a click, Enter or Escape.
#include "host/views/x11/x11_box.h"

#include "host/core/utf.h"

#include <unistd.h>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace host::views::x11 {
namespace {

constexpr int kPadding = 16;
constexpr int kButtonGap = 10;
constexpr int kMinButtonWidth = 80;
constexpr int kMinWidth = 220;

// 0xRRGGBB as an Xft colour.
struct Colour {
    Colour(::Display* display, unsigned rgb) : display_(display) {
        XRenderColor value{static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101),
                           static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101),
                           static_cast<unsigned short>((rgb & 0xFF) * 0x101), 0xFFFF};
        const int screen = DefaultScreen(display);
        ok_ = XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen), &value,
                                 &colour_);
    }
    ~Colour() {
        const int screen = DefaultScreen(display_);
        if (ok_) XftColorFree(display_, DefaultVisual(display_, screen), DefaultColormap(display_, screen), &colour_);
    }
    Colour(const Colour&) = delete;
    Colour& operator=(const Colour&) = delete;
    const XftColor* get() const { return &colour_; }

private:
    ::Display* display_;
    XftColor colour_{};
    bool ok_ = false;
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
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

BoxWindow::BoxWindow(::Display* display, const Atoms& atoms, XftFont* font, const MessageBoxRequest& request,
                     int screen_width, int screen_height)
    : display_(display), font_(font), delete_window_(atoms.wm_delete_window), id_(request.id), lines_(SplitLines(Utf8(request.text))) {
    switch (request.type & 0x0F) {
        case MB_OK: buttons_ = {{"OK", BoxAnswer::Ok}}; break;
        case MB_YESNO: buttons_ = {{"Yes", BoxAnswer::Ok}, {"No", BoxAnswer::Cancel}}; break;
        default: buttons_ = {{"OK", BoxAnswer::Ok}, {"Cancel", BoxAnswer::Cancel}}; break;
    }
    focused_ = (DefaultAnswer(request.type) == BoxAnswer::Cancel && buttons_.size() > 1) ? 1 : 0;

    const int line_height = font_->ascent + font_->descent + 2;
    const int button_height = line_height + 12;
    int text_width = 0;
    for (const std::string& line : lines_) text_width = std::max(text_width, TextWidth(line));
    int buttons_width = 0;
    for (Button& b : buttons_) {
        b.width = std::max(kMinButtonWidth, TextWidth(b.label) + 24);
        b.height = button_height;
        buttons_width += b.width + (buttons_width ? kButtonGap : 0);
    }
    width_ = std::clamp(std::max(text_width, buttons_width) + 2 * kPadding, kMinWidth, 4096);
    height_ = std::min(kPadding + static_cast<int>(lines_.size()) * line_height + kPadding + button_height + kPadding,
                       4096);
    int x = (width_ - buttons_width) / 2;
    for (Button& b : buttons_) {
        b.x = x;
        b.y = height_ - kPadding - button_height;
        x += b.width + kButtonGap;
    }

    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display_, screen);
    attributes.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    const int left = std::max(0, (screen_width - width_) / 2);
    const int top = std::max(0, (screen_height - height_) / 2);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), left, top, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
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
    size.width = size.min_width = size.max_width = width_;
    size.height = size.min_height = size.max_height = height_;
    XSetWMNormalHints(display_, window_, &size);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display_, window_, &hints);
    Atom protocols[] = {atoms.wm_delete_window};
    XSetWMProtocols(display_, window_, protocols, 1);
    XChangeProperty(display_, window_, atoms.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms.net_wm_window_type_dialog), 1);
    // Above the meters, which are kept above other windows themselves.
    XChangeProperty(display_, window_, atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms.net_wm_state_above), 1);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display_, window_, atoms.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    picture_ = XCreatePixmap(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                             static_cast<unsigned>(DefaultDepth(display_, screen)));
    Draw();
    XMapRaised(display_, window_);
}

BoxWindow::~BoxWindow() {
    if (window_) XDestroyWindow(display_, window_);
    if (picture_) XFreePixmap(display_, picture_);
}

int BoxWindow::TextWidth(const std::string& text) const {
    XGlyphInfo extents{};
    XftTextExtentsUtf8(display_, font_, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()),
                       &extents);
    return extents.xOff;
}

// Draws the whole box into its picture, which is the window's background: the server
// shows it on every exposure, and a change shows without a blank frame in between.
void BoxWindow::Draw() {
    const int screen = DefaultScreen(display_);
    XftDraw* draw = XftDrawCreate(display_, picture_, DefaultVisual(display_, screen), DefaultColormap(display_, screen));
    if (!draw) return;
    const Colour face(display_, 0xF0F0F0), ink(display_, 0x000000), frame(display_, 0x808080),
        focus(display_, 0x2060C0), button(display_, 0xE1E1E1), pressed(display_, 0xC8C8C8);
    XftDrawRect(draw, face.get(), 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    const int line_height = font_->ascent + font_->descent + 2;
    int y = kPadding + font_->ascent;
    for (const std::string& line : lines_) {
        XftDrawStringUtf8(draw, ink.get(), font_, kPadding, y, reinterpret_cast<const FcChar8*>(line.data()),
                          static_cast<int>(line.size()));
        y += line_height;
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        const bool has_focus = i == focused_;
        const int border = has_focus ? 2 : 1;
        XftDrawRect(draw, has_focus ? focus.get() : frame.get(), b.x, b.y, static_cast<unsigned>(b.width),
                    static_cast<unsigned>(b.height));
        XftDrawRect(draw, static_cast<int>(i) == pressed_ ? pressed.get() : button.get(), b.x + border, b.y + border,
                    static_cast<unsigned>(b.width - 2 * border), static_cast<unsigned>(b.height - 2 * border));
        const int label_x = b.x + (b.width - TextWidth(b.label)) / 2;
        const int label_y = b.y + (b.height - font_->ascent - font_->descent) / 2 + font_->ascent;
        XftDrawStringUtf8(draw, ink.get(), font_, label_x, label_y, reinterpret_cast<const FcChar8*>(b.label.data()),
                          static_cast<int>(b.label.size()));
    }
    XftDrawDestroy(draw);
    XSetWindowBackgroundPixmap(display_, window_, picture_);
    XClearWindow(display_, window_);
}

std::optional<BoxAnswer> BoxWindow::Handle(const XEvent& event) {
    auto button_at = [this](int x, int y) -> int {
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const Button& b = buttons_[i];
            if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return static_cast<int>(i);
        }
        return -1;
    };
    switch (event.type) {
        case MapNotify:
            // The box takes the keyboard, so Enter and Escape reach it without a click.
            XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
            return std::nullopt;
        case KeyPress: {
            XKeyEvent key = event.xkey;
            switch (XLookupKeysym(&key, 0)) {
                case XK_Return:
                case XK_KP_Enter:
                case XK_space: return buttons_[focused_].answer;
                case XK_Escape: return EscapeAnswer();
                case XK_Tab:
                case XK_Right:
                    focused_ = (focused_ + 1) % buttons_.size();
                    Draw();
                    return std::nullopt;
                case XK_ISO_Left_Tab:
                case XK_Left:
                    focused_ = (focused_ + buttons_.size() - 1) % buttons_.size();
                    Draw();
                    return std::nullopt;
                default: return std::nullopt;
            }
        }
        case ButtonPress:
            if (event.xbutton.button != Button1) return std::nullopt;
            pressed_ = button_at(event.xbutton.x, event.xbutton.y);
            if (pressed_ >= 0) Draw();
            return std::nullopt;
        case ButtonRelease: {
            if (event.xbutton.button != Button1 || pressed_ < 0) return std::nullopt;
            const int released = button_at(event.xbutton.x, event.xbutton.y);
            const int was = pressed_;
            pressed_ = -1;
            if (released == was) return buttons_[static_cast<std::size_t>(was)].answer;
            Draw();  // dragged off the button: no answer, as with any push button
            return std::nullopt;
        }
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == delete_window_) return EscapeAnswer();
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace host::views::x11
