// tests/live: network interfaces of a fixture /sys: counts, RAS connections, NDIS bindings.
#include <gtest/gtest.h>

#include <map>

#include "fixture_tree.h"
#include "host/devices/live_linux/device_conversion.h"
#include "host/devices/live_linux/live_machine.h"

namespace {

using namespace host::live;
using live_test::FixtureTree;
using Link = FixtureTree::Link;

// 2^32, the point where a 32-bit counter wraps. Values such as 5 * k4G + 7 keep 7 in their low 32
// bits, so a test can tell a whole 64-bit count from a wrapped one.
constexpr uint64_t k4G = uint64_t{1} << 32;

// Stands in for the radio's rate. It answers from `rates` by ifindex and logs every index it is
// asked about, so a test can check which links were queried at all.
class FakeBitrate : public WirelessBitrateSource {
public:
    std::optional<uint32_t> Bitrate100Kbps(int32_t ifindex) override {
        // Logged before the lookup, so a miss is recorded as well.
        asked.push_back(ifindex);
        auto found = rates.find(ifindex);
        if (found == rates.end()) return std::nullopt;
        return found->second;
    }
    // Rates by ifindex, in units of 100 kbit/s: 540 is 54 Mbit/s.
    std::map<int32_t, uint32_t> rates;
    std::vector<int32_t> asked;
};

// Stands in for taking a kernel link down. It records every name it gets and answers `permitted`,
// so a test can make a hang-up be refused.
class FakeLinkControl : public LinkControl {
public:
    bool TakeDown(const std::string& name) override {
        // Recorded even when refused. That is why a refused and then an allowed hang-up leave
        // "ppp0" here twice.
        taken_down.push_back(name);
        return permitted;
    }
    bool permitted = true;
    std::vector<std::string> taken_down;
};

// A machine with one link of every kind.
class LiveLinks : public ::testing::Test {
protected:
    // Seven links with ifindex 1 to 5, 7 and 8. The tests expect Links() and NicBindings() to list
    // them in this order, which is also ascending ifindex.
    LiveLinks() {
        // The only link the tests expect to be loopback. It is up, but never counted as a
        // connection or listed as a binding.
        tree.AddLink({.name = "lo", .ifindex = 1, .type = 772, .flags = "0x9", .operstate = "unknown",
                      .rx_bytes = 500, .tx_bytes = 500, .rx_packets = 5, .tx_packets = 5});
        // Speed "1000" (Mbit/s) becomes a binding link_speed of 1000 * 10000 = 10000000 in units
        // of 100 bit/s.
        tree.AddLink({.name = "eth0", .ifindex = 2, .rx_packets = 10, .tx_packets = 20, .speed = "1000"});
        // Wireless through both DEVTYPE=wlan in uevent and a wireless entry. Its received packet
        // count above 2^32 must reach the binding whole.
        tree.AddLink({.name = "wlan0", .ifindex = 3, .uevent = "DEVTYPE=wlan\nINTERFACE=wlan0\n",
                      .wireless_entry = "phy80211", .rx_packets = 5 * k4G + 3, .tx_packets = 4});
        // Down: no carrier file (the kernel refuses to read it), speed unknown.
        tree.AddLink({.name = "eth1", .ifindex = 4, .flags = "0x1002", .operstate = "down", .carrier = "",
                      .speed = "-1"});
        // DEVTYPE=wwan in uevent makes this the cellular link. Its small byte counts pass through
        // unwrapped.
        tree.AddLink({.name = "wwan0", .ifindex = 5, .type = 519, .flags = "0x1091", .operstate = "unknown",
                      .uevent = "DEVTYPE=wwan\nINTERFACE=wwan0\nIFINDEX=5\n", .rx_bytes = 70, .tx_bytes = 30});
        // Byte counts above 2^32: as a RAS connection, received wraps to 7 and sent wraps to 100.
        tree.AddLink({.name = "ppp0", .ifindex = 7, .type = 512, .flags = "0x10d1", .operstate = "unknown",
                      .rx_bytes = 5 * k4G + 7, .tx_bytes = k4G + 100});
        // Associating: up, but not yet working.
        tree.AddLink({.name = "wlan1", .ifindex = 8, .operstate = "dormant", .wireless_entry = "wireless"});
        // wlan0's rate: 540 * 1000 = 540000 in units of 100 bit/s.
        bitrate.rates[3] = 540;  // 54 Mbit/s
        // Given, but wlan1 is dormant, so the binding test expects it never to be asked for.
        bitrate.rates[8] = 10;
    }

    // A fresh machine on each call, over the fixture root and both fakes. The fakes are fixture
    // members, so they outlive any machine a test builds.
    LiveMachine Machine() {
        LiveOptions options;
        options.root = tree.Root();
        options.bitrate = &bitrate;
        options.link_control = &control;
        return LiveMachine(options);
    }

    FixtureTree tree;
    FakeBitrate bitrate;
    FakeLinkControl control;
};

TEST_F(LiveLinks, ReadsEveryKindOfLink) {
    LiveMachine machine = Machine();
    struct Expected { const char* name; bool up, loopback, ppp, wwan, wireless; };
    const Expected expected[] = {
        {"lo", true, true, false, false, false},     {"eth0", true, false, false, false, false},
        {"wlan0", true, false, false, false, true},  {"eth1", false, false, false, false, false},
        {"wwan0", true, false, false, true, false},  {"ppp0", true, false, true, false, false},
        {"wlan1", false, false, false, false, true},
    };
    auto links = machine.Links();
    ASSERT_EQ(links.size(), std::size(expected));
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(links[i].name, e.name);
        EXPECT_EQ(links[i].up, e.up) << e.name;
        EXPECT_EQ(links[i].loopback, e.loopback) << e.name;
        EXPECT_EQ(links[i].ppp, e.ppp) << e.name;
        EXPECT_EQ(links[i].wwan, e.wwan) << e.name;
        EXPECT_EQ(links[i].wireless, e.wireless) << e.name;
    }
    EXPECT_EQ(links[5].rx_bytes, 5 * k4G + 7) << "64-bit counters are kept whole";
    // network counts the up links other than lo: eth0, wlan0, wwan0 and ppp0 make 4. modem counts
    // up ppp links and cellular counts up wwan links.
    EXPECT_EQ(machine.Counts(), (ConnectionCounts{.network = 4, .modem = 1, .cellular = 1}));
}

// Only up links that are ppp or wwan become RAS connections, in link order. Their byte counts are
// the low 32 bits of the 64-bit counters.
TEST_F(LiveLinks, RasConnectionsArePppAndWwanLinksUpWithWrappedByteCounts) {
    LiveMachine machine = Machine();
    auto connections = machine.RasConnections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].name, "wwan0");
    EXPECT_EQ(connections[0].bytes_sent, 30u);
    EXPECT_EQ(connections[0].bytes_received, 70u);
    EXPECT_EQ(connections[1].name, "ppp0");
    EXPECT_EQ(connections[1].bytes_sent, 100u) << "low 32 bits of 2^32 + 100";
    EXPECT_EQ(connections[1].bytes_received, 7u);
    // 0 is never an id, and HangUp(0) is refused.
    EXPECT_NE(connections[0].id, 0u);
    EXPECT_NE(connections[0].id, connections[1].id);

    // The conversion keeps id and counts, and turns the name into a UTF-16 string.
    host::RasConnectionInfo info = ToRasConnectionInfo(connections[1]);
    EXPECT_EQ(info.id, connections[1].id);
    EXPECT_EQ(info.name, u"ppp0");
    EXPECT_EQ(info.bytes_sent, 100u);
    EXPECT_EQ(info.bytes_received, 7u);

    // Counters move on: the ids stay.
    tree.Write("/sys/class/net/ppp0/statistics/tx_bytes", std::to_string(2 * k4G + 1) + "\n");
    auto later = machine.RasConnections();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].id, connections[0].id);
    EXPECT_EQ(later[1].id, connections[1].id);
    EXPECT_EQ(later[1].bytes_sent, 1u);
}

// Ids only go up. A link that goes down and comes back, or whose counters fall back, is a new
// connection with a larger id.
TEST_F(LiveLinks, AConnectionThatEndsIsNeverGivenItsIdAgain) {
    LiveMachine machine = Machine();
    const uint64_t ppp_id = machine.RasConnections()[1].id;
    // With ppp0 down, network and modem each drop by one, while cellular keeps wwan0.
    tree.Write("/sys/class/net/ppp0/operstate", "down\n");
    auto connections = machine.RasConnections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].name, "wwan0");
    EXPECT_EQ(machine.Counts(), (ConnectionCounts{.network = 3, .modem = 0, .cellular = 1}));

    tree.Write("/sys/class/net/ppp0/operstate", "unknown\n");
    connections = machine.RasConnections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[1].name, "ppp0");
    EXPECT_GT(connections[1].id, ppp_id) << "a new connection, listed after the older one";

    // Another link under the same index and name, seen only through its counters restarting.
    const uint64_t second_id = connections[1].id;
    // Both counters fall below their earlier values (5 * 2^32 + 7 and 2^32 + 100). That drop alone
    // marks a new connection.
    tree.Write("/sys/class/net/ppp0/statistics/rx_bytes", "0\n");
    tree.Write("/sys/class/net/ppp0/statistics/tx_bytes", "0\n");
    EXPECT_GT(machine.RasConnections()[1].id, second_id);
}

// HangUp calls the link control only for a known id. It returns what the control answers.
TEST_F(LiveLinks, HangUpTakesTheLinkDownOrFailsQuietly) {
    LiveMachine machine = Machine();
    auto connections = machine.RasConnections();
    const uint64_t ppp_id = connections[1].id;

    EXPECT_FALSE(machine.HangUp(0));
    EXPECT_FALSE(machine.HangUp(ppp_id + 100));
    // Both unknown ids are refused before TakeDown is called.
    EXPECT_TRUE(control.taken_down.empty()) << "unknown ids touch no link";

    control.permitted = false;
    // TakeDown is still called and recorded. The fixture tree is unchanged, so ppp0 stays listed.
    EXPECT_FALSE(machine.HangUp(ppp_id));
    EXPECT_EQ(machine.RasConnections().size(), 2u) << "a refused hang-up leaves the connection";

    control.permitted = true;
    EXPECT_TRUE(machine.HangUp(ppp_id));
    EXPECT_EQ(control.taken_down, (std::vector<std::string>{"ppp0", "ppp0"}));
    // The fake never changes the tree, so this refusal comes from the machine itself no longer
    // accepting the id after a successful hang-up.
    EXPECT_FALSE(machine.HangUp(ppp_id)) << "a connection hung up is gone";

    // A fixture tree's links are not the kernel's: without a control given, nothing is touched.
    LiveOptions options;
    options.root = tree.Root();
    // No link_control is set here, so HangUp has nothing to call and answers false.
    LiveMachine uncontrolled(options);
    EXPECT_FALSE(uncontrolled.HangUp(uncontrolled.RasConnections()[0].id));
}

// Bindings are every link but lo, in link order. physical_medium is 1 for wireless links and 0
// otherwise. A down link (eth1) and a dormant one (wlan1) are not connected and get speed 0.
TEST_F(LiveLinks, BindingsAreTheNonLoopbackLinksWithMediaStateAndSpeed) {
    LiveMachine machine = Machine();
    struct Expected { const char* name; uint32_t medium; bool connected; uint32_t speed; uint64_t sent, received; };
    const Expected expected[] = {
        {"eth0", 0, true, 10000000, 20, 10},          // 1000 Mbit/s
        {"wlan0", 1, true, 540000, 4, 5 * k4G + 3},   // 54 Mbit/s from nl80211
        {"eth1", 0, false, 0, 0, 0},                  // speed -1: unknown
        {"wwan0", 0, true, 0, 0, 0},
        {"ppp0", 0, true, 0, 0, 0},
        {"wlan1", 1, false, 0, 0, 0},                 // not asked while not working
    };
    EXPECT_TRUE(machine.HasNetworkBindings());
    auto bindings = machine.NicBindings();
    ASSERT_EQ(bindings.size(), std::size(expected));
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(bindings[i].name, e.name);
        EXPECT_EQ(bindings[i].physical_medium, e.medium) << e.name;
        EXPECT_EQ(bindings[i].connected, e.connected) << e.name;
        EXPECT_EQ(bindings[i].link_speed, e.speed) << e.name;
        EXPECT_EQ(bindings[i].packets_sent, e.sent) << e.name;
        EXPECT_EQ(bindings[i].packets_received, e.received) << e.name;
    }
    // Only wlan0 is asked: eth0 is not wireless, and wlan1 is not working.
    EXPECT_EQ(bitrate.asked, (std::vector<int32_t>{3}));

    // The converted record keeps the 64-bit packet count 5 * 2^32 + 3.
    host::NicBindingInfo info = ToNicBindingInfo(bindings[1]);
    EXPECT_EQ(info.name, u"wlan0");
    EXPECT_EQ(info.physical_medium, 1u);
    EXPECT_TRUE(info.connected);
    EXPECT_EQ(info.link_speed, 540000u);
    EXPECT_EQ(info.packets_received, 5 * k4G + 3);
}

// A nonzero radio rate (100 kbit/s units) is multiplied by 1000 and wins. Otherwise Mbit/s times
// 10000 is used, capped at 0xFFFFFFFF. For example 100000 * 10000 = 1e9 fits, 1e6 * 10000 = 1e10
// does not, and a rate of 0 counts as no rate.
TEST(LiveLinkSpeed, ConvertsToHundredsOfBitsPerSecondAndSaturates) {
    struct Case { std::optional<uint32_t> bitrate; std::optional<uint64_t> mbps; uint32_t expected; };
    const Case cases[] = {
        {540, std::nullopt, 540000},          // 54 Mbit/s wireless
        {540, 1000, 540000},                  // the radio's rate wins over a speed file
        {0, 1000, 10000000},                  // no rate reported: the speed file
        {std::nullopt, 10, 100000},
        {std::nullopt, 100000, 1000000000},   // 100 Gbit/s still fits
        {std::nullopt, 1000000, 0xFFFFFFFFu}, // 1 Tbit/s does not
        {std::nullopt, UINT64_MAX, 0xFFFFFFFFu},
        {0xFFFFFFFFu, std::nullopt, 0xFFFFFFFFu},
        {std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkSpeedIn100Bps(c.bitrate, c.mbps), c.expected)
            << c.bitrate.value_or(0) << " / " << c.mbps.value_or(0);
}

// An empty root gives empty answers. Then non-directories and unparsable, negative or over-32-bit
// ifindex files are skipped: only bare0, ppp1, wwan9 and big0 remain, in ifindex order 9 to 12.
TEST(LiveLinksBadInput, MissingAndGarbledFilesGiveSoundAnswers) {
    FixtureTree tree;
    LiveOptions options;
    options.root = tree.Root();
    {
        LiveMachine machine(options);
        EXPECT_FALSE(machine.HasNetworkBindings());
        EXPECT_TRUE(machine.Links().empty());
        EXPECT_TRUE(machine.RasConnections().empty());
        EXPECT_TRUE(machine.NicBindings().empty());
        EXPECT_EQ(machine.Counts(), ConnectionCounts{});
    }
    tree.Write("/sys/class/net/bonding_masters", "\n");        // a file, not an interface
    tree.Write("/sys/class/net/bad0/ifindex", "seven\n");       // garbled index: skipped
    tree.Write("/sys/class/net/neg0/ifindex", "-3\n");
    tree.Write("/sys/class/net/bare0/ifindex", "9\n");          // nothing else readable
    tree.AddLink({.name = "ppp1", .ifindex = 10, .type = 512, .operstate = "unknown",
                  .rx_bytes = 1, .tx_bytes = 2});
    // Too big for 64 bits: read as 0 bytes received.
    tree.Write("/sys/class/net/ppp1/statistics/rx_bytes", "99999999999999999999999\n");  // overflow
    tree.Write("/sys/class/net/ppp1/statistics/tx_bytes", "12");                          // no newline: fine
    // With flags unparsable, the "unknown" operstate still lets ppp1 count as up.
    tree.Write("/sys/class/net/ppp1/flags", "garbage");  // unreadable flags: operstate decides
    tree.AddLink({.name = "wwan9", .ifindex = 11, .type = 519, .operstate = "up", .uevent = "DEVTYPE=ww"});
    tree.Write("/sys/class/net/wwan9/operstate", "");    // empty: not up
    // 2^64, one past UINT64_MAX, so the speed cannot be parsed.
    tree.AddLink({.name = "big0", .ifindex = 12, .speed = "18446744073709551616"});
    tree.Write("/sys/class/net/huge0/ifindex", "99999999999\n");  // beyond 32 bits: skipped

    LiveMachine machine(options);
    auto links = machine.Links();
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].name, "bare0");
    EXPECT_FALSE(links[0].up);
    EXPECT_EQ(links[0].rx_packets, 0u);
    EXPECT_EQ(links[1].name, "ppp1");
    EXPECT_TRUE(links[1].up);
    EXPECT_EQ(links[2].name, "wwan9");
    EXPECT_FALSE(links[2].wwan) << "a cut uevent line is not DEVTYPE=wwan";
    EXPECT_FALSE(links[2].up);
    EXPECT_FALSE(links[3].speed_mbps) << "an overflowing speed is unknown";

    auto connections = machine.RasConnections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].bytes_received, 0u);
    EXPECT_EQ(connections[0].bytes_sent, 12u);
    // Up are ppp1 and big0, so network is 2. ppp1 is the modem. wwan9 is neither up nor wwan.
    EXPECT_EQ(machine.Counts(), (ConnectionCounts{.network = 2, .modem = 1, .cellular = 0}));
}

}  // namespace
