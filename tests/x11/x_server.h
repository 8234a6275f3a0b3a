// tests/x11: X servers the tests start themselves on a free display (Xvfb, or Xephyr
// nested in one), an optional window manager on them, each stopped by its process id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace x11_test {

// A child process, ended with SIGTERM (then SIGKILL) when this goes.
class Child {
public:
    Child() = default;
    // Starts `argv` with DISPLAY set to `display` (none: unchanged). `keep_fd` stays open
    // in the child.
    bool Start(const std::vector<std::string>& argv, const std::string& display = "", int keep_fd = -1) {
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
            // The servers' own chatter stays out of the test's output.
            if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != keep_fd) close(fd);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        return true;
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0) return false;
        return waitpid(pid_, &status_, WNOHANG) == 0;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, &status_, WNOHANG) != 0) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// An X server started with -displayfd: it picks a free display and writes its number
// when it is ready for clients.
class XServer {
public:
    // `program` is "Xvfb" or "Xephyr"; extra arguments follow. `outer` is the display a
    // nested server shows its window on.
    bool Start(const std::string& program, const std::vector<std::string>& extra, const std::string& outer = "") {
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::vector<std::string> argv{program, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const bool started = child_.Start(argv, outer, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (started && poll(&p, 1, 10000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        return true;
    }
    const std::string& name() const { return name_; }
    Child& process() { return child_; }
    void Stop() { child_.Stop(); }

private:
    Child child_;
    std::string name_;
};

}  // namespace x11_test
