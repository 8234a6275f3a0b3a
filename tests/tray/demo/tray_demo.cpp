// tests/tray/demo: one item in the notification area, as the live host will show it: a
// picture of two bars at 22 and 44 pixels, a tooltip, and a menu whose Exit ends it. It
// says on standard output when a watcher took it ("registered") and what a panel asked.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "host/views/tray/dbus_menu.h"
#include "host/views/tray/session_bus.h"
#include "host/views/tray/status_notifier_item.h"
#include "host/views/tray/watcher_client.h"

namespace {

// A dark square with a green bar on the left and a red one on the right, side by scale.
host::tray::Pixmap Bars(int side) {
    host::tray::Pixmap picture{side, side, std::vector<uint32_t>(side * side, 0xFF202020)};
    for (int y = side / 4; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x >= side / 8 && x < side * 3 / 8) picture.argb[y * side + x] = 0xFF00C000;
            if (x >= side * 5 / 8 && x < side * 7 / 8 && y >= side / 2) picture.argb[y * side + x] = 0xFFE00000;
        }
    return picture;
}

}  // namespace

int main() {
    bool done = false;
    host::tray::SessionBus bus([&] { done = true; });
    if (bus.Open("vantlow-tray-demo") < 0) {
        std::fprintf(stderr, "tray_demo: no session bus\n");
        return 1;
    }
    host::tray::StatusNotifierItem item(
        bus.Get(), 1, "vantlow-tray-demo", "Vantlow", "/MenuBar",
        {[](int x, int y) { std::printf("activate %d %d\n", x, y); },
         [](int x, int y) { std::printf("secondary %d %d\n", x, y); },
         [](int x, int y) { std::printf("menu %d %d\n", x, y); },
         [](int delta, std::string_view orientation) {
             std::printf("scroll %d %.*s\n", delta, static_cast<int>(orientation.size()), orientation.data());
         }});
    host::tray::DbusMenu menu(bus.Get(), "/MenuBar", [&](int32_t id) {
        std::printf("chosen %d\n", id);
        if (id == 2) done = true;
    });
    bool told = false;
    host::tray::WatcherClient watcher(bus.Get(), item.ServiceName(), [&] {
        if (watcher.Registered() && !told) std::printf("registered %s\n", item.ServiceName().c_str());
        told = watcher.Registered();
    });
    item.SetPicture({Bars(22), Bars(44)});
    item.SetToolTip("Vantlow", "CPU 42%");
    menu.SetEntries({{1, "Settings", true}, {2, "Exit", true}});
    if (item.Export() < 0 || menu.Export() < 0 || watcher.Start() < 0) {
        std::fprintf(stderr, "tray_demo: cannot export the item\n");
        return 1;
    }

    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int signals = signalfd(-1, &ending, SFD_CLOEXEC);
    while (!done) {
        item.Flush();
        std::fflush(stdout);
        std::vector<pollfd> fds{{signals, POLLIN, 0}};
        bus.WatchDescriptors(fds);
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        for (const pollfd& fd : fds) {
            if (!fd.revents) continue;
            if (fd.fd == signals) done = true;
            else if (bus.Owns(fd.fd)) bus.DescriptorReady(fd.fd, fd.revents);
        }
    }
    std::printf("ended\n");
    return 0;
}
