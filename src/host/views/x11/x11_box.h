// views/x11: a message box as a small X11 dialog: its caption as the title, its lines
// drawn anti-aliased with Xft, and its buttons, answered by a click, Enter or Escape.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/display.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

namespace host::views::x11 {

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view text);

// The atoms every X11 window of the view sets.
struct Atoms {
    explicit Atoms(::Display* display);
    Atom wm_protocols, wm_delete_window, net_wm_name, utf8_string, net_wm_window_type,
        net_wm_window_type_dock, net_wm_window_type_dialog, net_wm_state, net_wm_state_above,
        net_wm_state_sticky, net_wm_state_skip_taskbar, net_wm_state_skip_pager, net_wm_desktop,
        net_wm_pid, motif_wm_hints;
};

// Sets WM_NAME and _NET_WM_NAME.
void SetTitle(::Display* display, const Atoms& atoms, ::Window window, const std::string& title);

class BoxWindow {
public:
    // Creates the dialog centred on a screen of `screen_width` x `screen_height` and maps
    // it; `font` stays owned by the caller and outlives the box.
    BoxWindow(::Display* display, const Atoms& atoms, XftFont* font, const MessageBoxRequest& request,
              int screen_width, int screen_height);
    ~BoxWindow();
    BoxWindow(const BoxWindow&) = delete;
    BoxWindow& operator=(const BoxWindow&) = delete;

    uint64_t id() const { return id_; }
    ::Window window() const { return window_; }

    // An event for this box's window; the user's answer when the event gave one.
    std::optional<BoxAnswer> Handle(const XEvent& event);

private:
    struct Button {
        std::string label;
        BoxAnswer answer;
        int x = 0, y = 0, width = 0, height = 0;
    };

    void Draw();
    int TextWidth(const std::string& text) const;
    BoxAnswer EscapeAnswer() const { return buttons_.back().answer; }

    ::Display* display_;
    XftFont* font_;
    Atom delete_window_;
    uint64_t id_;
    ::Window window_ = 0;
    Pixmap picture_ = 0;  // the drawn box, the window's background: exposures need no redraw
    int width_ = 0, height_ = 0;
    std::vector<std::string> lines_;
    std::vector<Button> buttons_;
    std::size_t focused_ = 0;   // the button Enter and Space press
    int pressed_ = -1;          // the button under a mouse press, until its release
};

}  // namespace host::views::x11
