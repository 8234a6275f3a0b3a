// tests/wayland: a headless sway the test starts itself, or one nested in another (its
// outputs windows there), with a runtime folder and socket of its own (as nobody when the
// test runs as root, since sway refuses root), no Xwayland and no cursor; swaymsg on its
// socket, grim on its outputs; stopped by its pid.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "host/core/image.h"
#include "host/views/png_view.h"

namespace wayland_test {

class SwayServer {
public:
    SwayServer() = default;
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;
    ~SwayServer() { Kill(); }

    // Starts sway with one headless output of `mode` ("1024x768"), or, with a `parent`
    // sway, nested in it with one output WL-1; false, with the reason in `error`, when it
    // does not come up.
    bool Start(const std::string& mode, std::string& error, const SwayServer* parent = nullptr) {
        char pattern[] = "/tmp/vantlow-wayland-test.XXXXXX";
        if (!mkdtemp(pattern)) return Fail(error, "cannot make a folder for sway");
        work_ = pattern;
        runtime_ = work_ + "/runtime";
        const bool root = geteuid() == 0;
        // Sway as nobody still reaches its config; the test, as root, reaches its socket.
        chmod(work_.c_str(), 0711);
        mkdir(runtime_.c_str(), 0700);
        if (root && chown(runtime_.c_str(), 65534, 65534) != 0) return Fail(error, "cannot give nobody the runtime folder");
        const std::string config = work_ + "/sway.config";
        std::ofstream(config) << "xwayland disable\nseat * hide_cursor 1\n"
                              << (parent ? "" : "output HEADLESS-1 mode " + mode + " position 0 0 scale 1\n");
        chmod(config.c_str(), 0644);
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ < 0) return Fail(error, "cannot fork");
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            setenv("WLR_BACKENDS", parent ? "wayland" : "headless", 1);
            setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
            setenv("WLR_RENDERER", "pixman", 1);
            if (parent)
                setenv("WAYLAND_DISPLAY", parent->display().c_str(), 1);
            else
                unsetenv("WAYLAND_DISPLAY");
            unsetenv("DISPLAY");
            const int log = open((work_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            for (int fd = 3; fd < 1024; ++fd) close(fd);
            if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            // Ends with the test, however the test ends (a new user clears this, so after).
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != test) _exit(1);
            execlp("sway", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once its socket and its IPC socket are there.
        for (int i = 0; i < 1000 && (display_.empty() || ipc_.empty()); ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) != 0) {
                pid_ = -1;
                return Fail(error, "sway ended at its start: " + Log());
            }
            FindSockets();
            if (display_.empty() || ipc_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (display_.empty() || ipc_.empty()) return Fail(error, "sway made no socket: " + Log());
        // Its outputs are set once swaymsg answers.
        for (int i = 0; i < 500 && Msg("-t get_outputs") != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }

    // The socket's full path, which WAYLAND_DISPLAY may name.
    const std::string& display() const { return display_; }
    const std::string& runtime() const { return runtime_; }
    const std::string& work() const { return work_; }

    // swaymsg with `arguments` on this sway; its exit status. `arguments` go through the
    // shell as they are.
    int Msg(const std::string& arguments) const {
        return std::system(("swaymsg -s '" + ipc_ + "' " + arguments + " >/dev/null 2>&1").c_str());
    }

    // What the outputs show (their layout, HEADLESS-1 at its top left), or only output
    // `output`, read back with grim; nothing when grim fails.
    std::optional<host::Image> Shot(const std::string& output = "") const {
        const std::string path = work_ + "/shot.png";
        const std::string command = "WAYLAND_DISPLAY='" + display_ + "' grim " +
                                    (output.empty() ? "" : "-o " + output + " ") + "'" + path + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return std::nullopt;
        std::string error;
        return host::views::ReadPngFile(path, error);
    }

    // Whether swaymsg lists output `name` among this sway's outputs.
    bool HasOutput(const std::string& name) const {
        return std::system(("swaymsg -s '" + ipc_ + "' -t get_outputs | grep -q '\"name\": \"" + name + "\"'").c_str()) == 0;
    }

    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (!work_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(work_, ignored);
            work_.clear();
        }
    }

    std::string Log() const {
        std::ifstream in(work_ + "/sway.log");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
    }

private:
    static bool Fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }

    void FindSockets() {
        DIR* dir = opendir(runtime_.c_str());
        if (!dir) return;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) display_ = runtime_ + "/" + name;
            if (name.rfind("sway-ipc.", 0) == 0) ipc_ = runtime_ + "/" + name;
        }
        closedir(dir);
    }

    pid_t pid_ = -1;
    std::string work_, runtime_, display_, ipc_;
};

}  // namespace wayland_test
