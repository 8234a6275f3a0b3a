// tests/live: a private message bus standing in for the system bus (DBUS_SYSTEM_BUS_ADDRESS
// points at it), the ModemManager stand-ins on it (python-dbusmock with the project's own
// template; a second one started takes the name over), and the test's own connection to
// drive them. Every process is started and stopped by its process id.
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
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/bus/bus_owners.h"

extern char** environ;

namespace live_test {

using host::bus::BusMessage;

// Where the stand-in's template and the bus's configuration are (tests/modem).
#ifndef VANTLOW_MODEM_STAND_IN_DIR
#error "VANTLOW_MODEM_STAND_IN_DIR names tests/modem"
#endif

class PrivateSystemBus {
public:
    static constexpr char kService[] = "org.freedesktop.ModemManager1";
    static constexpr char kRoot[] = "/org/freedesktop/ModemManager1";
    static constexpr char kMock[] = "org.freedesktop.DBus.Mock";

    PrivateSystemBus() {
        char folder[] = "/tmp/vantlow-bus-XXXXXX";
        if (!::mkdtemp(folder)) {
            ADD_FAILURE() << "no scratch folder";
            return;
        }
        folder_ = folder;
        address_ = "unix:path=" + folder_ + "/system_bus_socket";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        StartBus();
    }
    ~PrivateSystemBus() {
        client_.reset();
        StopModemManager();
        StopBus();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    const std::string& Address() const { return address_; }

    // dbus-daemon on the address, once it listens (it prints its address then).
    void StartBus() {
        ::unlink((folder_ + "/system_bus_socket").c_str());
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const std::string config = std::string("--config-file=") + VANTLOW_MODEM_STAND_IN_DIR + "/system_bus.conf";
        const std::string address = "--address=" + address_;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        bus_pid_ = Spawn({"dbus-daemon", config, address, "--nofork", "--print-address=3"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        pollfd fd{ready[0], POLLIN, 0};
        char line[512];
        const bool printed = ::poll(&fd, 1, 20000) == 1 && ::read(ready[0], line, sizeof line) > 0;
        ::close(ready[0]);
        ASSERT_TRUE(printed) << "dbus-daemon did not start";
    }
    void StopBus() {
        client_.reset();
        Stop(bus_pid_);
    }
    // The bus dies at once, as a daemon killed: no goodbye to anyone.
    void KillBus() {
        client_.reset();
        Stop(bus_pid_, SIGKILL);
    }

    // A stand-in, once it owns ModemManager's name (taken over from a stand-in running
    // already, which keeps running without it); its unique name.
    std::string StartModemManager() {
        const std::string before = OwnerOfService();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder_ + "/stand-in.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        modem_manager_pids_.push_back(Spawn({"/usr/bin/python3", "-m", "dbusmock", "--template",
                                             std::string(VANTLOW_MODEM_STAND_IN_DIR) + "/modem_manager_template.py"},
                                            &actions));
        posix_spawn_file_actions_destroy(&actions);
        std::string owner;
        const bool started = Eventually([&] {
            owner = OwnerOfService();
            return !owner.empty() && owner != before;
        });
        if (!started) ADD_FAILURE() << "the stand-in did not start";
        return owner;
    }
    void StopModemManager() {
        for (pid_t& pid : modem_manager_pids_) Stop(pid);
        modem_manager_pids_.clear();
    }

    // ModemManager's unique name, empty when none.
    std::string OwnerOfService() {
        sd_bus* bus = Client();
        if (!bus) return {};
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::string owner;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", &error, &reply, "s", kService) >= 0) {
            const BusMessage answer(reply);
            const char* name = nullptr;
            if (sd_bus_message_read(answer.get(), "s", &name) > 0) owner = name;
        }
        sd_bus_error_free(&error);
        return owner;
    }

    // Calls a test method of the stand-in that owns ModemManager's name, or of the one
    // whose unique name is `destination` (org.freedesktop.DBus.Mock on its root object).
    void Mock(const char* method, const char* types, ...) {
        va_list arguments;
        va_start(arguments, types);
        CallV(kService, kRoot, kMock, method, types, arguments);
        va_end(arguments);
    }
    void MockAt(const std::string& destination, const char* method, const char* types, ...) {
        va_list arguments;
        va_start(arguments, types);
        CallV(destination.c_str(), kRoot, kMock, method, types, arguments);
        va_end(arguments);
    }
    // A test method's number answer (0 when it failed).
    uint32_t MockNumberAt(const std::string& destination, const char* method) {
        const BusMessage reply = Call(destination.c_str(), kRoot, kMock, method, "");
        uint32_t number = 0;
        if (reply) sd_bus_message_read_basic(reply.get(), 'u', &number);
        return number;
    }
    // Has the stand-in send a signal of any form from its own name: its interface, member,
    // signature and arguments as EmitSignalDetailed takes them (av), on object `path`.
    void EmitFromModemManager(const char* path, const char* interface, const char* member, const char* signature,
                              const char* arguments, ...) {
        sd_bus* bus = Client();
        if (!bus) return;
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        va_list list;
        va_start(list, arguments);
        int r = sd_bus_message_new_method_call(bus, &call, kService, kRoot, kMock, "EmitSignalDetailed");
        const BusMessage owned_call(call);
        if (r >= 0) r = sd_bus_message_append(call, "sss", interface, member, signature);
        if (r >= 0) r = sd_bus_message_appendv(call, arguments, list);
        if (r >= 0) r = sd_bus_message_append(call, "a{sv}", 1, "path", "s", path);
        if (r >= 0) r = sd_bus_call(bus, call, 0, &error, &reply);
        const BusMessage owned_reply(reply);
        va_end(list);
        if (r < 0) ADD_FAILURE() << "EmitSignalDetailed: " << (error.message ? error.message : "failed");
        sd_bus_error_free(&error);
    }
    // The test's own connection, to send what ModemManager's name never would.
    sd_bus* TestConnection() { return Client(); }

    // The bearers whose Disconnect the stand-in's modem was asked for.
    std::vector<std::string> DisconnectedBearers(uint32_t modem) {
        std::vector<std::string> bearers;
        const BusMessage reply = Call(kService, kRoot, kMock, "DisconnectedBearers", "u", modem);
        char** list = nullptr;
        if (reply && sd_bus_message_read_strv(reply.get(), &list) >= 0 && list) {
            for (char** item = list; *item; ++item) {
                bearers.emplace_back(*item);
                std::free(*item);
            }
            std::free(list);
        }
        return bearers;
    }

    // Waits, up to a bound that only a broken run reaches, for a condition.
    template <class Condition>
    static bool Eventually(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // The test's connection waits for what it sent to be written before it closes.
    struct FlushAndRelease {
        void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
    };
    using TestBusConnection = std::unique_ptr<sd_bus, FlushAndRelease>;

    sd_bus* Client() {
        if (!client_) {
            sd_bus* bus = nullptr;
            if (sd_bus_new(&bus) < 0) return nullptr;
            client_.reset(bus);
            sd_bus_set_address(bus, address_.c_str());
            sd_bus_set_bus_client(bus, 1);
            if (sd_bus_start(bus) < 0) client_.reset();
        }
        return client_.get();
    }

    BusMessage Call(const char* destination, const char* path, const char* interface, const char* method,
                    const char* types, ...) {
        va_list arguments;
        va_start(arguments, types);
        BusMessage reply = CallV(destination, path, interface, method, types, arguments);
        va_end(arguments);
        return reply;
    }
    BusMessage CallV(const char* destination, const char* path, const char* interface, const char* method,
                     const char* types, va_list arguments) {
        sd_bus* bus = Client();
        if (!bus) {
            ADD_FAILURE() << "no connection to the private bus";
            return nullptr;
        }
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = sd_bus_message_new_method_call(bus, &call, destination, path, interface, method);
        const BusMessage owned_call(call);
        if (r >= 0) r = sd_bus_message_appendv(call, types, arguments);
        if (r >= 0) r = sd_bus_call(bus, call, 0, &error, &reply);
        BusMessage owned_reply(reply);
        if (r < 0) ADD_FAILURE() << method << ": " << (error.message ? error.message : "failed");
        sd_bus_error_free(&error);
        return owned_reply;
    }

    static pid_t Spawn(std::vector<std::string> argv, const posix_spawn_file_actions_t* actions) {
        std::vector<char*> pointers;
        for (std::string& argument : argv) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, pointers[0], actions, nullptr, pointers.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return -1;
        }
        return pid;
    }
    static void Stop(pid_t& pid, int signal = SIGTERM) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    std::string folder_;
    std::string address_;
    pid_t bus_pid_ = -1;
    std::vector<pid_t> modem_manager_pids_;
    TestBusConnection client_;
};

}  // namespace live_test
