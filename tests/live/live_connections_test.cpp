// tests/live: which link a RAS connection stands for: links sharing an index, and a new
// link that takes a departed one's index, so that a record and a hang-up reach the right
// link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_tree.h"
#include "host/devices/live_linux/live_machine.h"

namespace {

using namespace host::live;
using live_test::FixtureTree;

class RecordingLinkControl : public LinkControl {
public:
    bool TakeDown(const std::string& name) override {
        taken_down.push_back(name);
        return true;
    }
    std::vector<std::string> taken_down;
};

class LiveConnections : public ::testing::Test {
protected:
    LiveConnections() {
        options.root = tree.Root();
        options.link_control = &control;
    }
    static FixtureTree::Link Ppp(const std::string& name, int ifindex, uint64_t bytes) {
        return {.name = name, .ifindex = ifindex, .type = 512, .flags = "0x10d1", .operstate = "unknown",
                .rx_bytes = bytes, .tx_bytes = bytes};
    }

    FixtureTree tree;
    RecordingLinkControl control;
    LiveOptions options;
};

TEST_F(LiveConnections, AnotherLinkUnderTheSameIndexIsNoConnection) {
    // The PPP link and a down Ethernet link share index 7; "eth9" sorts first.
    tree.AddLink(Ppp("ppp0", 7, 500));
    tree.AddLink({.name = "eth9", .ifindex = 7, .flags = "0x1002", .operstate = "down", .rx_bytes = 900});
    // And a working non-RAS link beside a RAS link of the same index.
    tree.AddLink({.name = "wwan0", .ifindex = 9, .type = 519, .flags = "0x1091", .operstate = "unknown",
                  .uevent = "DEVTYPE=wwan\n", .rx_bytes = 70});
    tree.AddLink({.name = "eth8", .ifindex = 9, .rx_bytes = 11});
    LiveMachine machine(options);
    for (int round = 0; round < 2; ++round) {
        auto connections = machine.RasConnections();
        ASSERT_EQ(connections.size(), 2u) << "round " << round;
        EXPECT_EQ(connections[0].name, "ppp0");
        EXPECT_EQ(connections[0].bytes_received, 500u);
        EXPECT_EQ(connections[1].name, "wwan0");
        EXPECT_EQ(connections[1].bytes_received, 70u);
        EXPECT_NE(connections[0].id, connections[1].id);
    }
}

TEST_F(LiveConnections, ANewLinkUnderADepartedLinksIndexIsANewConnectionThatHangsUpItself) {
    tree.AddLink(Ppp("ppp0", 7, 1000));
    LiveMachine machine(options);
    auto before = machine.RasConnections();
    ASSERT_EQ(before.size(), 1u);
    const uint64_t old_id = before[0].id;

    // ppp0 goes; ppp1 comes under the same index with larger counters, between two reads.
    tree.Remove("/sys/class/net/ppp0");
    tree.AddLink(Ppp("ppp1", 7, 50000));
    auto after = machine.RasConnections();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, "ppp1");
    EXPECT_NE(after[0].id, old_id) << "a new link is a new connection";
    EXPECT_EQ(after[0].bytes_received, 50000u);

    EXPECT_FALSE(machine.HangUp(old_id)) << "the departed connection is gone";
    EXPECT_TRUE(control.taken_down.empty());
    EXPECT_TRUE(machine.HangUp(after[0].id));
    EXPECT_EQ(control.taken_down, std::vector<std::string>{"ppp1"}) << "the hang-up reaches the link that is there";
}

}  // namespace
