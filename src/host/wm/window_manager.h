// host/wm: what devices, views, the shell and tests may ask of the window manager
// beyond the Win32 calls of the platform header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/image.h"
#include "platform/platform.h"

namespace host::wm {

struct WindowInfo {
    HWND handle = nullptr;
    std::u16string class_name;
    std::u16string title;
    RECT screen_rect{};  // in screen coordinates
    bool visible = false;  // the window's own visibility flag (WS_VISIBLE)
    int depth = 0;         // 0 for top-level windows, 1 for their children, ...
    bool host_owned = false;  // made by the host (the taskbar), not by the program
};

// One window's record, depth 0; an empty record (null handle) for a dead window.
WindowInfo Describe(HWND window);

// Creates a window that belongs to the host (a taskbar, say): it is not counted as a
// program resource. `proc` is its window procedure; style and position as CreateWindowEx.
HWND CreateHostWindow(std::u16string_view class_name, std::u16string_view title, DWORD style,
                      DWORD ex_style, int x, int y, int width, int height, HWND parent,
                      WNDPROC proc);

// Every window in pre-order: each top-level window in z-order from the top, followed by
// its children (also top first) before the next top-level window.
std::vector<WindowInfo> WindowTree();

// The topmost visible window (the deepest visible child) at a screen point, or null.
HWND WindowAtPoint(int x, int y);

// Sends a message synchronously to every top-level window, in z-order from the top.
void SendToAllTopLevel(UINT message, WPARAM wparam, LPARAM lparam);

// The screen as the user sees it: the shell's screen size filled with the desktop colour,
// then every visible top-level window, bottom of the z-order first, each with its visible
// children clipped to it.
host::Image ComposeScreen();

// A top-level window as the user sees it: its pixels with its visible children clipped
// to it. Empty for a dead window.
host::Image ComposeWindow(HWND window);

// Desktop colour behind all windows.
constexpr uint32_t kDesktopColor = 0x00FFFFFF;

// The pixels a window currently holds (its own picture, whether visible or not).
host::Image WindowPixels(HWND window);

// The program's main window: the first window it created that is still alive (not one
// of the host's), or null. A live host closes the program through it, as a user would.
HWND ProgramMainWindow();
// Posts WM_CLOSE to ProgramMainWindow(); false when the program has no window left.
bool CloseProgram();
// Ends the program as its user would: CloseProgram(), or, with no window left (before
// the first one, after the last), the quit message for its loop. What the closing
// signals and a view's own quit keys do.
void EndProgram();

// Takes every posted message aimed at a window of the host's out of the queue and hands
// it to that window's procedure, oldest first. A live host runs it after the program
// returned without a message loop (a second start posts its close and ends).
std::size_t DispatchPostedToHostWindows();

// Where GetCursorPos says the cursor is: a shell puts it where a click was.
void SetCursorPosition(POINT point);
// The window SetForegroundWindow made the foreground one, while it lives; else null.
HWND ForegroundWindow();
// RegisterWindowMessageW for the host's own use (a shell's "TaskbarCreated").
UINT RegisteredMessage(std::u16string_view name);

// Messages waiting in the queue, for tests.
std::size_t PendingMessageCount();

}  // namespace host::wm
