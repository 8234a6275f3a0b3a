// views/x11: a message box as a small X11 dialog: its caption as the title, its picture
// drawn by the views' shared box renderer, answered by a click, Enter or Escape.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/view.h"
#include "host/views/box/box_picture.h"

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
    BoxWindow(::Display* display, const Atoms& atoms, box::BoxFont& font, const MessageBoxRequest& request,
              int screen_width, int screen_height);
    ~BoxWindow();
    BoxWindow(const BoxWindow&) = delete;
    BoxWindow& operator=(const BoxWindow&) = delete;

    uint64_t id() const { return picture_.id(); }
    ::Window window() const { return window_; }

    // An event for this box's window; the user's answer when the event gave one.
    std::optional<BoxAnswer> Handle(const XEvent& event);

private:
    void Show();

    ::Display* display_;
    Atom delete_window_;
    box::BoxPicture picture_;
    ::Window window_ = 0;
    Pixmap background_ = 0;  // the drawn box, the window's background: exposures need no redraw
    uint64_t shown_version_ = 0;
};

}  // namespace host::views::x11
