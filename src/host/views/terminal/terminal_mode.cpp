// views/terminal: taking and restoring the terminal's modes.
#include "host/views/terminal/terminal_mode.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace host::views::terminal {

// The alternate screen, a hidden cursor, no wrap at the right edge, and mouse presses
// and releases reported in the SGR form.
const char kEnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?1000h\x1b[?1006h\x1b[0m\x1b[2J";
// The reverse, in the reverse order.
const char kLeaveSequence[] = "\x1b[0m\x1b[?1006l\x1b[?1000l\x1b[?7h\x1b[?25h\x1b[?1049l";

namespace {

// The one active terminal, as the signal handlers and the exit hook see it: plain data
// only, read with async-signal-safe calls.
struct Saved {
    int input = -1;
    int output = -1;
    struct termios modes{};
};
Saved g_saved;
std::atomic<bool> g_active{false};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT,
                                 SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_handler_installed[kSignalCount] = {};

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Gives the terminal back once; async-signal-safe.
void Restore() {
    if (!g_active.exchange(false)) return;
    const int saved_errno = errno;
    WriteAll(g_saved.output, kLeaveSequence, sizeof kLeaveSequence - 1);
    ::tcsetattr(g_saved.input, TCSADRAIN, &g_saved.modes);
    errno = saved_errno;
}

void RestoreAtExit() { Restore(); }

void OnFatalSignal(int signal_number) {
    Restore();
    // Hand the signal to whoever had it before (the default: end the process). For a
    // fault the instruction runs again and faults under the old handler; otherwise the
    // signal raised here arrives as soon as this handler returns.
    for (int i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] != signal_number || !g_handler_installed[i]) continue;
        ::sigaction(signal_number, &g_previous[i], nullptr);
        g_handler_installed[i] = false;
    }
    if (signal_number != SIGSEGV && signal_number != SIGBUS && signal_number != SIGFPE &&
        signal_number != SIGILL)
        ::raise(signal_number);
}

void InstallSignalHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current{};
        if (::sigaction(kFatalSignals[i], nullptr, &current) != 0) continue;
        // Signals the process ignores, or handles itself (an orderly close on SIGTERM,
        // a sanitizer's report on SIGSEGV), are left to their owner: the orderly path
        // restores the terminal, and the exit hook covers the reports that end in exit().
        // Only the default action, which ends the process without either, is replaced.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler != SIG_DFL) continue;
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction != nullptr) continue;
        struct sigaction ours{};
        ours.sa_handler = OnFatalSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = 0;
        if (::sigaction(kFatalSignals[i], &ours, &g_previous[i]) == 0) g_handler_installed[i] = true;
    }
}

void RemoveSignalHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!g_handler_installed[i]) continue;
        struct sigaction current{};
        // A handler put in after ours is its owner's now, and stays.
        if (::sigaction(kFatalSignals[i], nullptr, &current) == 0 && current.sa_handler == OnFatalSignal)
            ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
        g_handler_installed[i] = false;
    }
}

}  // namespace

bool TerminalMode::Enter(int input, int output, std::string& error) {
    if (active_ || g_active.load()) {
        error = "the terminal is already in use by this process";
        return false;
    }
    struct termios modes{};
    if (::tcgetattr(input, &modes) != 0) {
        error = std::string("standard input is not a terminal: ") + strerror(errno);
        return false;
    }
    struct termios raw = modes;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);  // ISIG stays: Ctrl-C still interrupts
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // A read returns what is there, or nothing at once: input is read only after poll()
    // said so, and the descriptor's own flags (shared with the shell) stay as they are.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(input, TCSANOW, &raw) != 0) {
        error = std::string("cannot set the terminal's modes: ") + strerror(errno);
        return false;
    }
    g_saved.input = input;
    g_saved.output = output;
    g_saved.modes = modes;
    g_active.store(true);
    active_ = true;

    static bool exit_hook_registered = false;
    if (!exit_hook_registered) exit_hook_registered = std::atexit(RestoreAtExit) == 0;
    InstallSignalHandlers();
    WriteAll(output, kEnterSequence, sizeof kEnterSequence - 1);
    return true;
}

void TerminalMode::Leave() {
    if (!active_) return;
    active_ = false;
    RemoveSignalHandlers();
    Restore();
}

}  // namespace host::views::terminal
