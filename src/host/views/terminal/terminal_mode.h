// views/terminal: the terminal's modes while the view owns it (raw input, the alternate
// screen, a hidden cursor, no line wrap, mouse reports) and their restoration, whatever
// ends the process: an orderly end, exit(), or a fatal signal (SIGKILL cannot be caught);
// a stop (Ctrl-Z) gives the terminal back to the shell until the job continues.
#pragma once

#include <termios.h>

#include <string>

namespace host::views::terminal {

// What the view writes to take the terminal, and what gives it back.
extern const char kEnterSequence[];
extern const char kLeaveSequence[];

class TerminalMode {
public:
    TerminalMode() = default;
    ~TerminalMode() { Leave(); }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // Saves the modes of `input` and switches it to raw input (reads return at once,
    // even with nothing to read; the interrupt keys still send their signals), writes the
    // enter sequence to `output`, and arms the exit and fatal-signal paths. False, with a
    // reason, when `input` is no terminal or another TerminalMode is active. After a stop
    // and a continue the modes are taken again and a byte is written to `redraw` (-1:
    // none): the screen was cleared and must be drawn whole.
    bool Enter(int input, int output, int redraw, std::string& error);
    // Writes the leave sequence and puts the saved modes back. Safe to call twice.
    void Leave();
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace host::views::terminal
