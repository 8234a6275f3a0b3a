// tests/live: the live device behind the platform calls, on a fixture tree: the clock,
// idle time, memory, storage, RAS connections, the "UIO1:" bindings and the shell's
// connection counts with their notifications on a link change, and the one line that
// says a machine has no wireless adapter for the network meter.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "captured_stderr.h"
#include "device_watch.h"
#include "fixture_tree.h"
#include "host/core/resources.h"
#include "host/core/wait.h"
#include "host/devices/live_linux/live_device.h"
#include "host/shell/shell.h"
#include "platform/platform.h"

namespace {

using namespace host::live;
using live_test::FakeLinkEvents;
using live_test::g_registry_notices;
using live_test::RecordRegistryNotice;
using live_test::FixtureTree;

constexpr uint64_t k4G = uint64_t{1} << 32;

DWORD Count(const char16_t* kind) {
    const std::u16string key = std::u16string(u"System\\State\\Connections\\") + kind;
    DWORD value = 0xDEAD;
    if (RegistryGetDWORD(HKEY_LOCAL_MACHINE, key.c_str(), u"Count", &value) != S_OK) return 0xDEAD;
    return value;
}

class LiveDeviceTest : public ::testing::Test {
protected:
    LiveDeviceTest() {
        tree.Write("/proc/stat",
                   "cpu  10 0 20 1000 50 0 0 0 0 0\ncpu0 5 0 10 500 25 0 0 0 0 0\n"
                   "cpu1 5 0 10 500 25 0 0 0 0 0\n");
        tree.Write("/proc/meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 250 kB\n");
        tree.AddLink({.name = "lo", .ifindex = 1, .type = 772, .flags = "0x9", .operstate = "unknown"});
        tree.AddLink({.name = "eth0", .ifindex = 2, .rx_packets = 10, .tx_packets = 20, .speed = "1000"});
        tree.AddLink({.name = "wlan0", .ifindex = 3, .uevent = "DEVTYPE=wlan\n", .wireless_entry = "phy80211",
                      .rx_packets = 5 * k4G + 3, .tx_packets = 4});
        tree.AddLink({.name = "ppp0", .ifindex = 7, .type = 512, .flags = "0x10d1", .operstate = "unknown",
                      .rx_bytes = 5 * k4G + 7, .tx_bytes = k4G + 100});
        tree.AddLink({.name = "wwan0", .ifindex = 9, .type = 519, .flags = "0x1091", .operstate = "unknown",
                      .uevent = "DEVTYPE=wwan\n", .rx_bytes = 70, .tx_bytes = 30});

        LiveDeviceOptions options;
        options.machine.root = tree.Root();
        options.machine.home = "/";
        options.machine.clock_ticks_per_second = 100;
        options.machine.monotonic_ms = [this] { return now_ms; };
        options.link_events = &events;
        options.module_path = [] { return std::u16string(u"/home/u/.local/bin/vantlow"); };
        device.emplace(std::move(options));
        host::AttachDevice(&*device);
        shell.emplace(host::ScreenSize{480, 640}, host::shell::TaskbarKind::None);
        device->Start();
        g_registry_notices.clear();
    }
    ~LiveDeviceTest() override {
        shell.reset();
        host::AttachDevice(nullptr);
        device.reset();
        host::ResetHost();
    }

    FixtureTree tree;
    FakeLinkEvents events;
    uint64_t now_ms = 3 * k4G + 1234;
    std::optional<LiveDevice> device;
    std::optional<host::shell::Shell> shell;
};

TEST_F(LiveDeviceTest, ClockIdleAndMemoryReachThePlatformCalls) {
    // Monotonic milliseconds wrap at 32 bits; idle + iowait of two CPUs at 100 ticks a second.
    EXPECT_EQ(GetTickCount(), 1234u);
    EXPECT_EQ(GetIdleTime(), (1000u + 50u) * 10u / 2u);
    // iowait going backwards never takes the idle time back.
    tree.Write("/proc/stat", "cpu  10 0 20 1010 0 0 0 0 0 0\ncpu0 1\ncpu1 1\n");
    EXPECT_EQ(GetIdleTime(), (1000u + 50u) * 10u / 2u);
    tree.Write("/proc/stat", "cpu  10 0 20 1100 50 0 0 0 0 0\ncpu0 1\ncpu1 1\n");
    EXPECT_EQ(GetIdleTime(), (1000u + 50u) * 10u / 2u + 500u);

    MEMORYSTATUS memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    EXPECT_EQ(memory.dwMemoryLoad, 75u);
    EXPECT_EQ(memory.dwTotalPhys, 1000u * 1024u);
    EXPECT_EQ(memory.dwAvailPhys, 250u * 1024u);
}

TEST_F(LiveDeviceTest, StorageIsTheWholeFileSystemIn64Bits) {
    struct statvfs expected {};
    ASSERT_EQ(::statvfs(tree.Root().c_str(), &expected), 0);
    ULARGE_INTEGER free_to_caller{}, total{}, total_free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &free_to_caller, &total, &total_free));
    EXPECT_EQ(total.QuadPart, uint64_t{expected.f_blocks} * expected.f_frsize);
    // What the user may fill; the free blocks move a little while the test runs.
    EXPECT_NEAR(double(free_to_caller.QuadPart), double(uint64_t{expected.f_bavail} * expected.f_frsize), 64e6);
    EXPECT_TRUE(GetDiskFreeSpaceExW(u"\\Any\\Folder", &free_to_caller, nullptr, nullptr));
}

TEST_F(LiveDeviceTest, ModulePathAndFilesAreTheMachinesOwn) {
    WCHAR path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path, length), u"/home/u/.local/bin/vantlow");

    tree.Write("/settings.ini", std::string("\xFF\xFEW\0=\0", 6));
    const std::u16string settings = [&] {
        std::u16string out;
        for (char c : tree.Root() + "/settings.ini") out += char16_t(static_cast<unsigned char>(c));
        return out;
    }();
    EXPECT_EQ(device->ReadWholeFile(settings), (std::vector<uint8_t>{0xFF, 0xFE, 'W', 0, '=', 0}));
    // Linux text, UTF-8 with or without its mark, reaches the program as the UTF-16LE text
    // of its lines; 8-bit text that is no UTF-8 goes as it is.
    const std::vector<uint8_t> twin = {0xFF, 0xFE, 'W', 0, '=', 0, '1', 0, '\r', 0, '\n', 0, 0xE9, 0, '\r', 0, '\n', 0};
    tree.Write("/settings.ini", "W=1\n\xC3\xA9");
    EXPECT_EQ(device->ReadWholeFile(settings), twin);
    tree.Write("/settings.ini", "\xEF\xBB\xBFW=1\r\n\xC3\xA9\r\n");
    EXPECT_EQ(device->ReadWholeFile(settings), twin);
    tree.Write("/settings.ini", "W=1\n\xE9");
    EXPECT_EQ(device->ReadWholeFile(settings), (std::vector<uint8_t>{'W', '=', '1', '\n', 0xE9}));
    // Missing files, folders and paths that are not valid UTF-16 give nothing.
    EXPECT_FALSE(device->ReadWholeFile(settings + u".missing"));
    EXPECT_FALSE(device->ReadWholeFile(u"/"));
    EXPECT_FALSE(device->ReadWholeFile(std::u16string(u"/tmp/\xD800x")));
    EXPECT_FALSE(device->ReadWholeFile(std::u16string(u"/tmp/a\0b", 8)));
}

TEST_F(LiveDeviceTest, RasConnectionsAndBindingsReachThePlatformCalls) {
    RASCONNW connections[4]{};
    connections[0].dwSize = sizeof(RASCONNW);
    DWORD bytes = sizeof connections, count = 0;
    ASSERT_EQ(RasEnumConnectionsW(connections, &bytes, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(connections[0].szEntryName), u"ppp0");
    EXPECT_EQ(std::u16string(connections[1].szEntryName), u"wwan0");
    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    ASSERT_EQ(RasGetLinkStatistics(connections[0].hrasconn, 0, &stats), 0u);
    EXPECT_EQ(stats.dwBytesRcved, 7u);  // the kernel's 64-bit counter, wrapped
    EXPECT_EQ(stats.dwBytesXmited, 100u);
    // A fixture's links are not the kernel's: a hang-up fails quietly.
    EXPECT_NE(RasHangUpW(connections[0].hrasconn), 0u);

    HANDLE driver = CreateFileW(u"UIO1:", GENERIC_ALL, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, INVALID_HANDLE_VALUE);
    ASSERT_NE(driver, INVALID_HANDLE_VALUE);
    const std::u16string names[] = {u"eth0", u"wlan0", u"ppp0", u"wwan0"};
    unsigned char buffer[1024];
    for (ULONG index = 0; index <= 4; ++index) {
        SCOPED_TRACE(index);
        NDISUIO_QUERY_BINDING request{};
        request.BindingIndex = index;
        std::memcpy(buffer, &request, sizeof request);
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(driver, IOCTL_NDISUIO_QUERY_BINDING, buffer, sizeof buffer, buffer,
                                        sizeof buffer, &returned, nullptr);
        if (index == 4) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
            break;
        }
        ASSERT_TRUE(ok);
        NDISUIO_QUERY_BINDING answer;
        std::memcpy(&answer, buffer, sizeof answer);
        std::u16string name(answer.DeviceNameLength / 2, u'\0');
        std::memcpy(name.data(), buffer + answer.DeviceNameOffset, answer.DeviceNameLength);
        EXPECT_EQ(name, names[index] + u'\0');
    }
    CloseHandle(driver);
}

TEST_F(LiveDeviceTest, CountsFollowTheLinksAndNotifyOnlyOnChange) {
    // Read once before the change, so a list kept from before the wait would show.
    DWORD none = 0, none_count = 0;
    RasEnumConnectionsW(nullptr, &none, &none_count);
    EXPECT_EQ(Count(u"Network"), 4u);
    EXPECT_EQ(Count(u"Modem"), 1u);
    EXPECT_EQ(Count(u"Cellular"), 1u);
    // The machine has no radio signal figure: the value stays absent.
    DWORD strength = 0;
    EXPECT_NE(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib", u"RFStrength", &strength), S_OK);

    HREGNOTIFY network = nullptr, modem = nullptr;
    ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Network", u"Count",
                                     RecordRegistryNotice, 0, nullptr, &network), S_OK);
    ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Modem", u"Count",
                                     RecordRegistryNotice, 0, nullptr, &modem), S_OK);

    // An event with nothing changed: no notification.
    events.Fire();
    ASSERT_TRUE(host::WaitForWork(uint64_t{1000}));
    host::RunHostTasks();
    EXPECT_TRUE(g_registry_notices.empty());

    // The PPP link goes down: the event wakes the one wait, the counts follow.
    tree.Write("/sys/class/net/ppp0/flags", "0x1090\n");
    tree.Write("/sys/class/net/ppp0/operstate", "down\n");
    events.Fire();
    ASSERT_TRUE(host::WaitForWork(uint64_t{1000}));
    host::RunHostTasks();
    EXPECT_EQ(Count(u"Modem"), 0u);
    EXPECT_EQ(Count(u"Network"), 3u);
    ASSERT_EQ(g_registry_notices.size(), 2u);
    EXPECT_EQ(g_registry_notices[0].value + g_registry_notices[1].value, 3u);
    // The link lists are read afresh after the wait: the PPP connection is gone.
    RASCONNW connections[4]{};
    connections[0].dwSize = sizeof(RASCONNW);
    DWORD bytes = sizeof connections, count = 0;
    ASSERT_EQ(RasEnumConnectionsW(connections, &bytes, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(connections[0].szEntryName), u"wwan0");
    RegistryCloseNotification(network);
    RegistryCloseNotification(modem);
}

TEST_F(LiveDeviceTest, LinkListsAreReadOnceAWakeAndAfreshAfterEveryWait) {
    auto connections = [] {
        DWORD bytes = 0, count = 0;
        RasEnumConnectionsW(nullptr, &bytes, &count);
        return count;
    };
    EXPECT_EQ(connections(), 2u);
    // The link goes down without a notification: this wake keeps what it read...
    tree.Write("/sys/class/net/ppp0/operstate", "down\n");
    EXPECT_EQ(connections(), 2u);
    // ...and the next one, after a wait that only timed out, reads the links again.
    ASSERT_TRUE(host::WaitForWork(uint64_t{1}));
    EXPECT_EQ(connections(), 1u);
}

TEST(LiveDeviceStart, AMachineWithoutAWirelessAdapterIsSaidOnceAtTheStart) {
    using Link = FixtureTree::Link;
    const Link loopback{.name = "lo", .ifindex = 1, .type = 772, .flags = "0x9", .operstate = "unknown"};
    const Link wired{.name = "eth0", .ifindex = 2, .speed = "1000"};
    const Link wireless_down{.name = "wlan0", .ifindex = 3, .flags = "0x1002", .operstate = "down",
                             .carrier = "0", .uevent = "DEVTYPE=wlan\n", .wireless_entry = "phy80211"};
    struct Case {
        const char* name;
        std::vector<Link> links;
        bool links_folder;
        int lines;
    };
    const Case cases[] = {
        {"wired only", {loopback, wired}, true, 1},
        {"loopback alone", {loopback}, true, 1},
        {"a wireless adapter, even one that is down", {loopback, wired, wireless_down}, true, 0},
        {"no links folder: its own source says so", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        if (c.links_folder) tree.MakeFolder("/sys/class/net");
        for (const Link& link : c.links) tree.AddLink(link);
        live_test::CapturedStderr captured;
        FakeLinkEvents events;
        LiveDeviceOptions options;
        options.machine.root = tree.Root();
        options.machine.home = "/";
        options.link_events = &events;
        std::optional<LiveDevice> device;
        device.emplace(std::move(options));
        host::AttachDevice(&*device);
        {
            host::shell::Shell shell(host::ScreenSize{480, 640}, host::shell::TaskbarKind::None);
            device->Start();
            // Later readings, and the links changing, say nothing more.
            tree.AddLink(wired);
            events.Fire();
            host::WaitForWork(uint64_t{0});
            device->PublishConnectionCounts();
        }
        host::AttachDevice(nullptr);
        device.reset();
        host::ResetHost();
        int said = 0;
        for (const std::string& line : captured.Lines()) {
            if (line.find("wireless") == std::string::npos) continue;
            ++said;
            EXPECT_EQ(line, "vantlow: no wireless network adapter: the network meter, which follows wireless "
                            "adapters, stays hidden");
        }
        EXPECT_EQ(said, c.lines);
    }
}

}  // namespace
