// host/views/windowed: what the views that give each meter a window of its own (X11,
// Wayland) share: which program windows a top-level window shows, and the windows noted
// by the window manager's notifications until the next before-wait.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace host::views {

// One program window shown by itself, at its place on the screen (clipped to its host
// window in child mode), with its title and class for the view's window records.
struct ShownWindow {
    HWND key;
    RECT place;
    std::u16string title, class_name;
};

// What `top` shows now: itself when it is the program's, or, for a host window (the
// taskbar in child mode), each visible program window on it by itself, clipped to it:
// the desktop takes the place of the handset's taskbar, so the meters stand on it alone.
// Empty for a hidden or dead window.
std::vector<ShownWindow> WindowsShownFor(HWND top);

bool SameRect(const RECT& a, const RECT& b);

// The top-level windows noted since the last before-wait, each once, and whether what
// it shows may have changed (its place, visibility, title, children) or only its pixels.
class NotedWindows {
public:
    struct Noted {
        HWND top;
        bool reconcile;
    };

    void Note(HWND top, bool reconcile);
    void Forget(HWND top);
    void Clear() { noted_.clear(); }
    // The windows noted, in the order they were first noted; the list starts empty again.
    std::vector<Noted> Take();

private:
    std::vector<Noted> noted_;
};

}  // namespace host::views
