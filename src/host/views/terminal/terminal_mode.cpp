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

// The terminal as the signal handlers and the exit hook see it: plain data only, used
// with async-signal-safe calls.
struct Saved {
    int input = -1;
    int output = -1;
    int redraw = -1;        // written to when the screen must be drawn again
    struct termios modes{};  // the user's
    struct termios raw{};    // the view's
};
Saved g_saved;
// A TerminalMode holds the terminal (from Enter to Leave)...
std::atomic<bool> g_owned{false};
// ... and the terminal is in the view's modes now (not while the process is stopped).
std::atomic<bool> g_active{false};

// Signals whose default action ends the process: the terminal is given back first.
// Then the job-control pair: Ctrl-Z gives the terminal back to the shell, and the view
// takes it again when the job continues.
constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT,
                                   SIGTERM, SIGINT, SIGHUP, SIGTSTP, SIGCONT};
constexpr int kSignalCount = sizeof kHandledSignals / sizeof kHandledSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_handler_installed[kSignalCount] = {};

int SignalIndex(int signal_number) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kHandledSignals[i] == signal_number) return i;
    return -1;
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Gives the terminal back; async-signal-safe.
void Restore() {
    if (!g_active.exchange(false)) return;
    const int saved_errno = errno;
    WriteAll(g_saved.output, kLeaveSequence, sizeof kLeaveSequence - 1);
    ::tcsetattr(g_saved.input, TCSADRAIN, &g_saved.modes);
    errno = saved_errno;
}

// Takes it again after a stop; async-signal-safe.
void Retake() {
    if (!g_owned.load() || g_active.exchange(true)) return;
    const int saved_errno = errno;
    ::tcsetattr(g_saved.input, TCSADRAIN, &g_saved.raw);
    WriteAll(g_saved.output, kEnterSequence, sizeof kEnterSequence - 1);
    const char byte = 0;
    if (g_saved.redraw >= 0) (void)!::write(g_saved.redraw, &byte, 1);
    errno = saved_errno;
}

void RestoreAtExit() { Restore(); }

void OnSignal(int signal_number);

void Install(int index) {
    struct sigaction ours{};
    ours.sa_handler = OnSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    ::sigaction(kHandledSignals[index], &ours, nullptr);
}

void OnSignal(int signal_number) {
    const int index = SignalIndex(signal_number);
    if (signal_number == SIGCONT) {
        Retake();
        // The stop took the default action; ours comes back for the next Ctrl-Z.
        const int stop = SignalIndex(SIGTSTP);
        if (g_owned.load() && g_handler_installed[stop]) Install(stop);
        return;
    }
    Restore();
    if (signal_number == SIGTSTP) {
        // Stop as the default would, once this handler returns; SIGCONT takes over then.
        struct sigaction stop{};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        ::sigaction(SIGTSTP, &stop, nullptr);
        ::raise(SIGTSTP);
        return;
    }
    // Hand the signal to whoever had it before (the default: end the process). For a
    // fault the instruction runs again and faults under the old handler; otherwise the
    // signal raised here arrives as soon as this handler returns.
    if (index >= 0 && g_handler_installed[index]) {
        ::sigaction(signal_number, &g_previous[index], nullptr);
        g_handler_installed[index] = false;
    }
    if (signal_number != SIGSEGV && signal_number != SIGBUS && signal_number != SIGFPE &&
        signal_number != SIGILL)
        ::raise(signal_number);
}

void InstallSignalHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current{};
        if (::sigaction(kHandledSignals[i], nullptr, &current) != 0) continue;
        // Signals the process ignores, or handles itself (an orderly close on SIGTERM,
        // a sanitizer's report on SIGSEGV), are left to their owner: the orderly path
        // restores the terminal, and the exit hook covers the reports that end in exit().
        // Only the default action is replaced.
        if (current.sa_flags & SA_SIGINFO) continue;
        if (current.sa_handler != SIG_DFL) continue;
        g_previous[i] = current;
        g_handler_installed[i] = true;
        Install(i);
    }
}

void RemoveSignalHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!g_handler_installed[i]) continue;
        g_handler_installed[i] = false;
        struct sigaction current{};
        // A handler put in after ours is its owner's now, and stays.
        if (::sigaction(kHandledSignals[i], nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == OnSignal)
            ::sigaction(kHandledSignals[i], &g_previous[i], nullptr);
    }
}

}  // namespace

bool TerminalMode::Enter(int input, int output, int redraw, std::string& error) {
    if (active_ || g_owned.load()) {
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
    g_saved.redraw = redraw;
    g_saved.modes = modes;
    g_saved.raw = raw;
    g_owned.store(true);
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
    g_owned.store(false);
    RemoveSignalHandlers();
    Restore();
}

}  // namespace host::views::terminal
