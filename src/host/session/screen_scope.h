// host/session: the screen a live copy shows on, as the part of its single-instance scope
// that keeps copies on different screens apart: one copy per user and screen.
#pragma once

#include <string>
#include <string_view>

namespace host::session {

// An X display, with the spellings of one screen made one: ":0", ":0.0", "unix:0" and
// ":00" are all ":0.0"; another host keeps its name ("localhost:10.0" is not ":10.0",
// since a forwarded display is another server). A name that is no display is kept as
// it is, so it still tells screens apart.
std::string XDisplayScreen(std::string_view display);

// A Wayland display: WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR unless it is an
// absolute path; "wayland-0" when it is not set.
std::string WaylandScreen(std::string_view display, std::string_view runtime_dir);

// The terminal on `fd`, by its device number, so any name of one terminal is the same
// screen (/dev/tty is the terminal it stands for); empty when `fd` is no terminal.
std::string TerminalScreen(int fd);

}  // namespace host::session
