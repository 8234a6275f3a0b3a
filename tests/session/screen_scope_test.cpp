// tests/session: one copy per user and screen: the spellings of one screen give one
// scope (a terminal's too, /dev/tty included), different screens give different ones,
// and headless copies share the user's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/session/screen_scope.h"
#include "host/session/single_instance.h"

namespace {

using host::session::SingleInstance;
using host::session::TerminalScreen;
using host::session::WaylandScreen;
using host::session::XDisplayScreen;

TEST(ScreenScope, SpellingsOfOneXScreenAreOneAndOtherScreensStayApart) {
    struct Case {
        const char* display;
        const char* screen;
    };
    const Case cases[] = {
        {":0", "x11/:0.0"},
        {":0.0", "x11/:0.0"},
        {"unix:0", "x11/:0.0"},
        {"UNIX:0.0", "x11/:0.0"},
        {":00", "x11/:0.0"},
        {":0.1", "x11/:0.1"},  // another screen of the same server
        {":1", "x11/:1.0"},
        {":10", "x11/:10.0"},
        // A forwarded display is another server than the local one of that number.
        {"localhost:10.0", "x11/localhost:10.0"},
        {"LocalHost:10", "x11/localhost:10.0"},
        {"host.example:0", "x11/host.example:0.0"},
        // Not a display: kept as it is, so it still tells screens apart.
        {"garbage", "x11/garbage"},
        {":", "x11/:"},
        {":0.", "x11/:0."},
        {":x", "x11/:x"},
        {":99999999999", "x11/:99999999999"},
        {"", "x11/"},
    };
    for (const Case& c : cases) EXPECT_EQ(XDisplayScreen(c.display), c.screen) << c.display;
}

TEST(ScreenScope, AWaylandDisplayIsItsSocketsPath) {
    EXPECT_EQ(WaylandScreen("wayland-1", "/run/user/1000"), "wayland//run/user/1000/wayland-1");
    EXPECT_EQ(WaylandScreen("wayland-1", "/run/user/1000/"), WaylandScreen("wayland-1", "/run/user/1000"));
    EXPECT_EQ(WaylandScreen("", "/run/user/1000"), WaylandScreen("wayland-0", "/run/user/1000"));
    EXPECT_EQ(WaylandScreen("/tmp/w/sock", "/run/user/1000"), "wayland//tmp/w/sock");
}

TEST(ScreenScope, ATerminalIsItsDeviceWhateverItsDescriptor) {
    int master = -1, slave = -1, other_master = -1, other_slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
    const int again = ::dup(slave);
    const std::string screen = TerminalScreen(slave);
    EXPECT_EQ(screen.rfind("tty/", 0), 0u) << screen;
    EXPECT_EQ(TerminalScreen(again), screen);
    EXPECT_NE(TerminalScreen(other_slave), screen);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    EXPECT_EQ(TerminalScreen(pipe_ends[0]), "");
    EXPECT_EQ(TerminalScreen(-1), "");
    for (int fd : {master, slave, other_master, other_slave, again, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

// What a process whose controlling terminal is the pty `slave_name` sees: 0 when /dev/tty
// is the same screen as the pty opened by its name and not the one of `other`, else a
// code saying what differed. Runs in a child of its own session, so that the test's
// own terminal (if any) plays no part.
int ControllingTerminalIsItsDevice(const char* slave_name, int other) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setsid() < 0) ::_exit(10);
        // A session leader without a terminal takes the first one it opens.
        const int named = ::open(slave_name, O_RDWR);
        const int tty = ::open("/dev/tty", O_RDWR);
        if (named < 0 || tty < 0) ::_exit(11);
        const std::string screen = TerminalScreen(tty);
        if (screen != TerminalScreen(named)) ::_exit(12);
        if (screen == TerminalScreen(other)) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ScreenScope, TheControllingTerminalReachedThroughDevTtyIsItsOwnDevice) {
    int master = -1, slave = -1, other_master = -1, other_slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
    const std::string slave_name = ::ptsname(master);
    EXPECT_EQ(ControllingTerminalIsItsDevice(slave_name.c_str(), other_slave), 0);
    for (int fd : {master, slave, other_master, other_slave}) ::close(fd);
}

TEST(ScreenScope, TheScreenPartsTheSocketsAndHeadlessCopiesShareTheUsers) {
    auto socket = [](std::string_view root, const std::string& screen) {
        return SingleInstance(SingleInstance::DefaultScope(root, screen)).SocketName(u"Vantlow_Mutex");
    };
    EXPECT_EQ(socket("", XDisplayScreen(":0")), socket("", XDisplayScreen("unix:0.0")));
    EXPECT_NE(socket("", XDisplayScreen(":0")), socket("", XDisplayScreen(":1")));
    EXPECT_NE(socket("", XDisplayScreen(":0")), socket("", ""));
    EXPECT_NE(socket("", "tty/136.3"), socket("", "tty/136.4"));
    EXPECT_EQ(socket("", ""), socket("/", ""));
    EXPECT_EQ(socket("", ""), "vantlow/" + std::to_string(::getuid()) + "/Vantlow_Mutex");
    // A fixture root keeps its own scope on every screen.
    EXPECT_NE(socket("/tmp/fixture", XDisplayScreen(":0")), socket("", XDisplayScreen(":0")));
    // Bytes that would blur the name are escaped: no screen can pass for another scope.
    const std::string odd = socket("", "x11/a b%");
    EXPECT_EQ(odd.find(' '), std::string::npos) << odd;
    EXPECT_NE(odd, socket("", "x11/a%20b%25"));
}

}  // namespace
