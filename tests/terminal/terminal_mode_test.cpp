// tests/terminal: the terminal is given back however the process ends or stops: exit()
// without an orderly end, a signal whose default action ends it, and Ctrl-Z, after which
// the view takes the terminal again. Each case runs in a child process on a pty.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/views/terminal/terminal_mode.h"
#include "host/views/terminal/terminal_view.h"

namespace terminal_test {
namespace {

using host::views::terminal::kEnterSequence;
using host::views::terminal::kLeaveSequence;

// Kept reachable, so that a leak check at the child's exit has nothing to say.
std::unique_ptr<host::views::LiveView> g_child_view;
int g_child_terminal = -1;

struct Pty {
    int master = -1, slave = -1;
    Pty() {
        struct winsize size{};
        size.ws_col = 20;
        size.ws_row = 5;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // What the child wrote so far.
    std::string Drain() const {
        std::string out;
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, std::size_t(n));
        }
        return out;
    }
    bool ModesAre(const struct termios& expected) const {
        struct termios now{};
        return ::tcgetattr(slave, &now) == 0 && now.c_lflag == expected.c_lflag && now.c_iflag == expected.c_iflag &&
               now.c_oflag == expected.c_oflag && std::memcmp(now.c_cc, expected.c_cc, sizeof now.c_cc) == 0;
    }
};

// Opens the view in a child of its own process group (so that a stop is not discarded
// as in an orphaned group) and runs `end` there.
pid_t Child(const Pty& pty, void (*end)()) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    const struct rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::string error;
    g_child_terminal = pty.slave;
    g_child_view = host::views::OpenTerminalViewOn(pty.slave, pty.slave, error);
    if (!g_child_view) ::_exit(90);
    end();
    ::_exit(91);
}

TEST(TerminalMode, IsGivenBackWhenTheProcessEndsWithoutAnOrderlyEnd) {
    struct Case {
        const char* name;
        void (*end)();
        bool signalled;
        int code;  // exit code or signal
    };
    const Case cases[] = {
        {"exit()", [] { std::exit(3); }, false, 3},
        {"SIGTERM", [] { ::raise(SIGTERM); }, true, SIGTERM},
        {"SIGHUP", [] { ::raise(SIGHUP); }, true, SIGHUP},
        {"abort()", [] { std::abort(); }, true, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        struct termios original{};
        ASSERT_EQ(::tcgetattr(pty.slave, &original), 0);
        const pid_t pid = Child(pty, c.end);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (c.signalled) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.code);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.code);
        }
        const std::string out = pty.Drain();
        EXPECT_EQ(out.rfind(kLeaveSequence), out.size() - std::strlen(kLeaveSequence)) << "left last";
        EXPECT_TRUE(pty.ModesAre(original));
    }
}

TEST(TerminalMode, ACtrlZGivesTheTerminalBackAndContinuingTakesItAgain) {
    Pty pty;
    struct termios original{};
    ASSERT_EQ(::tcgetattr(pty.slave, &original), 0);
    const pid_t pid = Child(pty, [] {
        ::raise(SIGTSTP);
        // Continued: the modes are the view's again.
        struct termios now{};
        const bool raw = ::tcgetattr(g_child_terminal, &now) == 0 && !(now.c_lflag & (ICANON | ECHO));
        g_child_view->Shutdown();
        ::_exit(raw ? 0 : 1);
    });
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    std::string out = pty.Drain();
    EXPECT_EQ(out.rfind(kLeaveSequence), out.size() - std::strlen(kLeaveSequence));
    EXPECT_TRUE(pty.ModesAre(original)) << "the shell gets its modes back while the job is stopped";

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    out = pty.Drain();
    EXPECT_EQ(out, std::string(kEnterSequence) + kLeaveSequence) << "taken again, then given back at the end";
    EXPECT_TRUE(pty.ModesAre(original));
}

}  // namespace
}  // namespace terminal_test
