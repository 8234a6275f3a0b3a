// tests/live: a private message bus standing in for the system bus (DBUS_SYSTEM_BUS_ADDRESS
// points at it), the ModemManager stand-in on it (python-dbusmock with the project's own
// template), and the test's own connection to drive the stand-in. Both processes are
// started and stopped by their process ids.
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
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace live_test {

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
        if (client_) sd_bus_flush_close_unref(client_);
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
        if (client_) client_ = sd_bus_flush_close_unref(client_);
        Stop(bus_pid_);
    }

    // The stand-in, once it owns ModemManager's name.
    void StartModemManager() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder_ + "/stand-in.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        modem_manager_pid_ = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--template",
                                    std::string(VANTLOW_MODEM_STAND_IN_DIR) + "/modem_manager_template.py"},
                                   &actions);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(Eventually([&] { return !OwnerOfService().empty(); })) << "the stand-in did not start";
    }
    void StopModemManager() { Stop(modem_manager_pid_); }

    // ModemManager's unique name, empty when none.
    std::string OwnerOfService() {
        sd_bus* bus = Client();
        if (!bus) return {};
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::string owner;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", &error, &reply, "s", kService) >= 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(reply, "s", &name) > 0) owner = name;
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return owner;
    }

    // Calls a test method of the stand-in (org.freedesktop.DBus.Mock on its root object);
    // its answer, when asked for, is handed back (to be unreferenced by the caller).
    void Mock(const char* method, const char* types, ...) {
        va_list arguments;
        va_start(arguments, types);
        sd_bus_message* reply = CallV(kRoot, kMock, method, types, arguments);
        va_end(arguments);
        sd_bus_message_unref(reply);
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
        if (r >= 0) r = sd_bus_message_append(call, "sss", interface, member, signature);
        if (r >= 0) r = sd_bus_message_appendv(call, arguments, list);
        if (r >= 0) r = sd_bus_message_append(call, "a{sv}", 1, "path", "s", path);
        if (r >= 0) r = sd_bus_call(bus, call, 0, &error, &reply);
        va_end(list);
        if (r < 0) ADD_FAILURE() << "EmitSignalDetailed: " << (error.message ? error.message : "failed");
        sd_bus_error_free(&error);
        sd_bus_message_unref(call);
        sd_bus_message_unref(reply);
    }
    // The test's own connection, to send what ModemManager's name never would.
    sd_bus* TestConnection() { return Client(); }

    // The bearers whose Disconnect the stand-in's modem was asked for.
    std::vector<std::string> DisconnectedBearers(uint32_t modem) {
        std::vector<std::string> bearers;
        sd_bus_message* reply = Call(kRoot, kMock, "DisconnectedBearers", "u", modem);
        char** list = nullptr;
        if (reply && sd_bus_message_read_strv(reply, &list) >= 0 && list) {
            for (char** item = list; *item; ++item) {
                bearers.emplace_back(*item);
                std::free(*item);
            }
            std::free(list);
        }
        sd_bus_message_unref(reply);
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
    sd_bus* Client() {
        if (!client_) {
            if (sd_bus_new(&client_) < 0) return nullptr;
            sd_bus_set_address(client_, address_.c_str());
            sd_bus_set_bus_client(client_, 1);
            if (sd_bus_start(client_) < 0) client_ = sd_bus_unref(client_);
        }
        return client_;
    }

    sd_bus_message* Call(const char* path, const char* interface, const char* method, const char* types, ...) {
        va_list arguments;
        va_start(arguments, types);
        sd_bus_message* reply = CallV(path, interface, method, types, arguments);
        va_end(arguments);
        return reply;
    }
    sd_bus_message* CallV(const char* path, const char* interface, const char* method, const char* types,
                          va_list arguments) {
        sd_bus* bus = Client();
        if (!bus) {
            ADD_FAILURE() << "no connection to the private bus";
            return nullptr;
        }
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = sd_bus_message_new_method_call(bus, &call, kService, path, interface, method);
        if (r >= 0) r = sd_bus_message_appendv(call, types, arguments);
        if (r >= 0) r = sd_bus_call(bus, call, 0, &error, &reply);
        if (r < 0) ADD_FAILURE() << method << ": " << (error.message ? error.message : "failed");
        sd_bus_error_free(&error);
        sd_bus_message_unref(call);
        return reply;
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
    static void Stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    std::string folder_;
    std::string address_;
    pid_t bus_pid_ = -1;
    pid_t modem_manager_pid_ = -1;
    sd_bus* client_ = nullptr;
};

}  // namespace live_test
