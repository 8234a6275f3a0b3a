// tests/tray: a private session bus (dbus-daemon started and stopped by its process id,
// DBUS_SESSION_BUS_ADDRESS pointed at it), the test's own connections to it, and one wait
// that drives them and the tray's connections until a state is reached.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/bus/bus_owners.h"
#include "host/views/tray/session_bus.h"

// Declared for posix_spawnp, which hands the test's environment to dbus-daemon.
extern char** environ;

namespace tray_test {

using host::bus::BusConnection;
using host::bus::BusMessage;
using host::bus::BusSlot;

// Each test gets its own dbus-daemon on a socket in a fresh temporary folder; Connect and
// SessionBus reach it only once SetUp has set the address variable.
class PrivateSessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the XXXXXX in place.
        char folder[] = "/tmp/vantlow-tray-XXXXXX";
        ASSERT_TRUE(::mkdtemp(folder));
        folder_ = folder;
        const std::string address = "unix:path=" + folder_ + "/bus";
        int ready[2];
        // Both ends close on exec; the daemon keeps only the write end, duplicated to descriptor
        // 3, which dup2 leaves open across exec.
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // --nofork keeps the daemon as the spawned process, so bus_pid_ is what StopBus kills and
        // reaps; --print-address=3 writes to the pipe once it listens, the readiness sign.
        std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--address=" + address,
                                         "--print-address=3"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&bus_pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        ASSERT_EQ(spawned, 0);
        pollfd fd{ready[0], POLLIN, 0};
        char line[512];
        // Any bytes within 20 seconds count as ready; the printed address is not compared.
        const bool printed = ::poll(&fd, 1, 20000) == 1 && ::read(ready[0], line, sizeof line) > 0;
        ::close(ready[0]);
        ASSERT_TRUE(printed) << "dbus-daemon did not start";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    void TearDown() override {
        // The daemon goes first, since its socket lives in the folder; removal errors are ignored.
        StopBus();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    void StopBus() {
        if (bus_pid_ <= 0) return;
        ::kill(bus_pid_, SIGTERM);
        ::waitpid(bus_pid_, nullptr, 0);
        // Reset so a second call returns at once, letting a test stop the bus itself before
        // TearDown.
        bus_pid_ = -1;
    }

public:
    // A connection of the test's own (a watcher, a panel, a notification server).
    static BusConnection Connect() {
        sd_bus* bus = nullptr;
        // EXPECT rather than ASSERT because the function returns a value; on failure the
        // connection holds null.
        EXPECT_GE(sd_bus_open_user(&bus), 0);
        return BusConnection(bus);
    }
    static std::string UniqueName(sd_bus* bus) {
        const char* name = nullptr;
        sd_bus_get_unique_name(bus, &name);
        return name ? name : "";
    }

protected:
    // Drives every connection until `reached` holds; false after a long time without it.
    bool Until(const std::function<bool()>& reached, const std::vector<host::tray::SessionBus*>& trays,
               const std::vector<sd_bus*>& others) {
        // Others are drained synchronously, then reached is checked, then all descriptors are
        // polled with a 200 ms cap so the deadline is rechecked often; tray descriptors go to
        // DescriptorReady, while other connections are only woken and handled next turn.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            for (sd_bus* other : others)
                while (sd_bus_process(other, nullptr) > 0) {
                }
            if (reached()) return true;
            std::vector<pollfd> fds;
            for (host::tray::SessionBus* tray : trays) tray->WatchDescriptors(fds);
            for (sd_bus* other : others) {
                const int events = sd_bus_get_events(other);
                // A zero or negative event mask still polls for input.
                fds.push_back({sd_bus_get_fd(other), static_cast<short>(events > 0 ? events : POLLIN), 0});
            }
            if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
            for (const pollfd& fd : fds) {
                if (!fd.revents) continue;
                for (host::tray::SessionBus* tray : trays)
                    if (tray->Owns(fd.fd)) tray->DescriptorReady(fd.fd, fd.revents);
            }
        }
        return reached();
    }

    // A method call from `from`, answered while everything is driven; the answer (an
    // error included), or none when it never came.
    BusMessage Call(sd_bus* from, const std::string& destination, const char* path, const char* interface,
                    const char* member, const std::function<void(sd_bus_message*)>& arguments,
                    const std::vector<host::tray::SessionBus*>& trays, std::vector<sd_bus*> others = {}) {
        sd_bus_message* made = nullptr;
        if (sd_bus_message_new_method_call(from, &made, destination.c_str(), path, interface, member) < 0) return nullptr;
        const BusMessage call(made);
        if (arguments) arguments(made);
        BusMessage answer;
        sd_bus_slot* slot = nullptr;
        const auto keep = [](sd_bus_message* m, void* userdata, sd_bus_error*) {
            static_cast<BusMessage*>(userdata)->reset(sd_bus_message_ref(m));
            return 0;
        };
        // Timeout 0 takes sd-bus's default; keep stores a reference to any reply, errors included.
        if (sd_bus_call_async(from, &slot, made, keep, &answer, 0) < 0) return nullptr;
        // Dropping this slot on return cancels the call, so keep never writes into answer after it
        // is gone.
        const BusSlot pending(slot);
        others.push_back(from);
        // The result is not checked: after the 20 second limit answer simply stays empty.
        Until([&] { return static_cast<bool>(answer); }, trays, others);
        return answer;
    }

private:
    std::string folder_;
    pid_t bus_pid_ = -1;
};

}  // namespace tray_test
