// tests/live: the links' state and counters from an rtnetlink link dump, and the machine
// reading them with the links' fixed facts from a fixture /sys.
#include <gtest/gtest.h>

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "host/devices/live_linux/link_dump.h"
#include "host/devices/live_linux/live_machine.h"

namespace {

using namespace host::live;
using live_test::FixtureTree;

// The sequence the parser is told to expect; messages carrying another one answer an earlier
// question.
constexpr uint32_t kSequence = 41;

// One RTM_NEWLINK message as the kernel writes it.
struct LinkMessage {
    // The defaults describe one working Ethernet link, and each case changes only the fields it
    // tests through designated initializers.
    int32_t ifindex = 2;
    uint16_t type = 1;
    uint32_t flags = IFF_UP;
    std::optional<std::string> name = "eth0";
    std::optional<uint8_t> operstate = 6;  // up
    std::optional<uint8_t> carrier = 1;
    std::vector<uint64_t> stats64 = {10, 20, 1000, 2000};  // rx/tx packets, rx/tx bytes
    // Empty by default, so IFLA_STATS is added only when a case fills it.
    std::vector<uint32_t> stats32;
    uint32_t sequence = kSequence;
    // NLM_F_MULTI marks each part of a multipart dump; cases add NLM_F_DUMP_INTR here.
    uint16_t message_flags = NLM_F_MULTI;
};

// Appends netlink messages in the kernel's layout, in call order, into one byte stream that is
// later handed to ParseLinkDump.
class Answer {
public:
    Answer& Add(const LinkMessage& link) {
        // The body starts with the fixed ifinfomsg, and the attributes follow it.
        std::vector<char> body(sizeof(ifinfomsg));
        ifinfomsg info {};
        info.ifi_index = link.ifindex;
        info.ifi_type = link.type;
        info.ifi_flags = link.flags;
        std::memcpy(body.data(), &info, sizeof info);
        auto attribute = [&](uint16_t type, const void* data, std::size_t size) {
            // rta_len counts the header and payload without padding, while RTA_SPACE adds the
            // padding so the next attribute starts aligned: a 5-byte "eth0" with its NUL has
            // length 9 and takes 12 bytes.
            rtattr head {static_cast<unsigned short>(RTA_LENGTH(size)), type};
            std::size_t at = body.size();
            // The resize zero-fills the padding bytes.
            body.resize(at + RTA_SPACE(size), 0);
            std::memcpy(body.data() + at, &head, sizeof head);
            // RTA_LENGTH(0) is the aligned header size, where the payload begins.
            std::memcpy(body.data() + at + RTA_LENGTH(0), data, size);
        };
        // The name is sent with its terminating NUL, so an empty name is still an attribute
        // holding one zero byte.
        if (link.name) attribute(IFLA_IFNAME, link.name->c_str(), link.name->size() + 1);
        if (link.operstate) attribute(IFLA_OPERSTATE, &*link.operstate, 1);
        if (link.carrier) attribute(IFLA_CARRIER, &*link.carrier, 1);
        // Only the given counters are written, so stats64 {1, 2, 3} makes a 24-byte IFLA_STATS64,
        // which the parser is expected to treat as no counters at all.
        if (!link.stats32.empty()) attribute(IFLA_STATS, link.stats32.data(), link.stats32.size() * 4);
        if (!link.stats64.empty()) attribute(IFLA_STATS64, link.stats64.data(), link.stats64.size() * 8);
        return Message(RTM_NEWLINK, link.message_flags, link.sequence, body);
    }
    Answer& Message(uint16_t type, uint16_t flags, uint32_t sequence, const std::vector<char>& body) {
        // nlmsg_len excludes the trailing padding and NLMSG_SPACE includes it, so each message
        // starts aligned; the sender pid is 0.
        nlmsghdr header {static_cast<uint32_t>(NLMSG_LENGTH(body.size())), type, flags, sequence, 0};
        std::size_t at = bytes_.size();
        bytes_.resize(at + NLMSG_SPACE(body.size()), 0);
        std::memcpy(bytes_.data() + at, &header, sizeof header);
        std::memcpy(bytes_.data() + at + NLMSG_HDRLEN, body.data(), body.size());
        return *this;
    }
    // The sequence can be chosen so that a Done from an earlier question can be built.
    Answer& Done(uint32_t sequence = kSequence) { return Message(NLMSG_DONE, NLM_F_MULTI, sequence, {0, 0, 0, 0}); }
    // The body is sizeof(nlmsgerr) bytes all set to 1, so its error field is not zero.
    Answer& Error() { return Message(NLMSG_ERROR, 0, kSequence, std::vector<char>(sizeof(nlmsgerr), 1)); }

    // 8-byte aligned, as a receive buffer is.
    DumpPart Parse(std::vector<LinkInfo>& links, std::size_t cut = 0) const {
        // The bytes are copied into 64-bit words so the parser gets an 8-byte aligned buffer,
        // rounded up: 13 bytes take 2 words.
        std::vector<uint64_t> aligned((bytes_.size() + 7) / 8);
        std::memcpy(aligned.data(), bytes_.data(), bytes_.size());
        // cut drops bytes from the end, so the last message's stated length runs past the buffer.
        return ParseLinkDump(aligned.data(), bytes_.size() - cut, kSequence, links);
    }

private:
    std::vector<char> bytes_;
};

// Each case is one link message followed by Done; operstate 6 is up, 0 unknown and 5 dormant, and
// types 772 and 512 are loopback and PPP.
TEST(LiveLinkDump, ReadsStateAndCountersOfEachLink) {
    struct Case {
        const char* what;
        LinkMessage link;
        bool up, loopback, ppp;
        uint64_t rx_bytes, tx_packets;
    };
    // A link counts as up only with IFF_UP and operstate up, or with unknown operstate and a
    // stated carrier of 1. Counters are read in the order rx/tx packets, rx/tx bytes, so stats64
    // {1, 2, 3, 4} gives rx_bytes 3 and tx_packets 2.
    const Case cases[] = {
        {"working", {}, true, false, false, 1000, 20},
        {"unknown state with carrier", {.operstate = 0}, true, false, false, 1000, 20},
        {"unknown state without carrier", {.operstate = 0, .carrier = 0}, false, false, false, 1000, 20},
        {"unknown state, carrier not said", {.operstate = 0, .carrier = std::nullopt}, false, false, false, 1000, 20},
        {"dormant", {.operstate = 5}, false, false, false, 1000, 20},
        {"administratively down", {.flags = 0}, false, false, false, 1000, 20},
        {"no operstate", {.operstate = std::nullopt}, false, false, false, 1000, 20},
        {"loopback by type", {.type = 772, .flags = IFF_UP, .operstate = 0}, true, true, false, 1000, 20},
        {"loopback by flag", {.flags = IFF_UP | IFF_LOOPBACK}, true, true, false, 1000, 20},
        {"ppp", {.type = 512, .flags = IFF_UP | IFF_POINTOPOINT, .operstate = 0}, true, false, true, 1000, 20},
        {"64-bit counters win", {.stats64 = {1, 2, 3, 4}, .stats32 = {5, 6, 7, 8}}, true, false, false, 3, 2},
        {"32-bit counters alone", {.stats64 = {}, .stats32 = {5, 6, 7, 8}}, true, false, false, 7, 6},
        {"short counters: none", {.stats64 = {1, 2, 3}}, true, false, false, 0, 0},
        {"no counters", {.stats64 = {}}, true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<LinkInfo> links;
        // This is asserted because links[0] is read next.
        ASSERT_EQ(Answer().Add(c.link).Done().Parse(links), DumpPart::kDone) << c.what;
        ASSERT_EQ(links.size(), 1u) << c.what;
        EXPECT_EQ(links[0].name, "eth0") << c.what;
        EXPECT_EQ(links[0].ifindex, 2) << c.what;
        EXPECT_EQ(links[0].up, c.up) << c.what;
        EXPECT_EQ(links[0].loopback, c.loopback) << c.what;
        EXPECT_EQ(links[0].ppp, c.ppp) << c.what;
        EXPECT_EQ(links[0].rx_bytes, c.rx_bytes) << c.what;
        EXPECT_EQ(links[0].tx_packets, c.tx_packets) << c.what;
    }
}

TEST(LiveLinkDump, AnAnswerInPartsEndsWithDoneAndBadPartsSpoilIt) {
    std::vector<LinkInfo> links;
    // A part with no Done answers kMore, and links build up across Parse calls into the same
    // vector: lo and eth0 here, then wlan0 makes three.
    EXPECT_EQ(Answer().Add({.ifindex = 1, .name = "lo"}).Add({}).Parse(links), DumpPart::kMore);
    EXPECT_EQ(Answer().Add({.ifindex = 3, .name = "wlan0"}).Done().Parse(links), DumpPart::kDone);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[2].name, "wlan0");

    struct Case { const char* what; Answer answer; std::size_t cut; DumpPart expected; };
    // Each case parses into a fresh vector. The failing cases need no Done, since the parse fails
    // before it reaches the end.
    const Case cases[] = {
        {"an earlier question's answer is passed over", Answer().Add({.sequence = 7}).Done(7).Done(), 0, DumpPart::kDone},
        {"an error answer", Answer().Add({}).Error(), 0, DumpPart::kFailed},
        {"links changed during the dump", Answer().Add({.message_flags = NLM_F_MULTI | NLM_F_DUMP_INTR}), 0,
         DumpPart::kFailed},
        {"a message cut short", Answer().Add({}).Add({}), 9, DumpPart::kFailed},
        {"no name", Answer().Add({.name = std::nullopt}), 0, DumpPart::kFailed},
        {"an empty name", Answer().Add({.name = ""}), 0, DumpPart::kFailed},
        {"a name with a slash", Answer().Add({.name = "a/b"}), 0, DumpPart::kFailed},
        {"a name too long", Answer().Add({.name = "abcdefghijklmnopq"}), 0, DumpPart::kFailed},
        {"a bad index", Answer().Add({.ifindex = 0}), 0, DumpPart::kFailed},
    };
    for (const Case& c : cases) {
        std::vector<LinkInfo> some;
        EXPECT_EQ(c.answer.Parse(some, c.cut), c.expected) << c.what;
    }
}

// A link state source that answers what the fixture tree's files say, through the kernel's
// message format, so that the machine can be compared with itself reading sysfs alone.
class TreeLinkStates : public LinkStateSource {
public:
    // Reads the fixture's links through sysfs, encodes them as RTM_NEWLINK messages and parses
    // them back, so the dump path sees exactly what sysfs holds.
    explicit TreeLinkStates(const FixtureTree& tree) : root_(tree.Root()) {}
    bool ReadStates(std::vector<LinkInfo>& links) override {
        // reads is counted even on failure, so the test can show that the machine used this
        // source.
        ++reads;
        // The vector is cleared before the failure check, so a failed read leaves no links behind.
        links.clear();
        if (fail) return false;
        Answer answer;
        for (const LinkInfo& link : ReadLinks(root_)) {
            // Only IFF_UP and IFF_LOOPBACK are set, and operstate is 6 or 2 from the link's up
            // state; stats64 follows the parser's order of packets first, then bytes.
            answer.Add({.ifindex = link.ifindex, .type = static_cast<uint16_t>(link.type),
                        .flags = (link.up ? uint32_t{IFF_UP} : 0u) | (link.loopback ? uint32_t{IFF_LOOPBACK} : 0u), .name = link.name,
                        .operstate = static_cast<uint8_t>(link.up ? 6 : 2),
                        .stats64 = {link.rx_packets, link.tx_packets, link.rx_bytes, link.tx_bytes}});
        }
        // The answer ends with Done, so anything other than kDone counts as a failed read.
        return answer.Done().Parse(links) == DumpPart::kDone;
    }
    // Set by a test to make every later read fail.
    bool fail = false;
    int reads = 0;

private:
    FsRoot root_;
};

// Five links: loopback, Ethernet with a speed, wireless, a wwan link named by its uevent, and PPP,
// with flags written as sysfs hex strings.
class LiveLinksFromDump : public ::testing::Test {
protected:
    LiveLinksFromDump() {
        tree.AddLink({.name = "lo", .ifindex = 1, .type = 772, .flags = "0x9", .operstate = "unknown",
                      .rx_bytes = 500, .tx_bytes = 500, .rx_packets = 5, .tx_packets = 5});
        tree.AddLink({.name = "eth0", .ifindex = 2, .rx_packets = 10, .tx_packets = 20, .speed = "1000"});
        tree.AddLink({.name = "wlan0", .ifindex = 3, .wireless_entry = "phy80211", .rx_packets = 7});
        tree.AddLink({.name = "wwan0", .ifindex = 5, .type = 519, .flags = "0x1091", .operstate = "unknown",
                      .uevent = "DEVTYPE=wwan\nINTERFACE=wwan0\n", .rx_bytes = 70, .tx_bytes = 30});
        tree.AddLink({.name = "ppp0", .ifindex = 7, .type = 512, .flags = "0x10d1", .operstate = "unknown",
                      .rx_bytes = 9, .tx_bytes = 4});
        options.root = tree.Root();
    }

    // What the machine answers with the dump must be what it answers from sysfs alone.
    static void ExpectSameAnswers(LiveMachine& dumped, LiveMachine& plain, const char* when) {
        // Sizes are asserted first, so indexing into both lists is safe.
        auto a = dumped.Links(), b = plain.Links();
        ASSERT_EQ(a.size(), b.size()) << when;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name, b[i].name) << when;
            EXPECT_EQ(a[i].ifindex, b[i].ifindex) << when;
            EXPECT_EQ(a[i].up, b[i].up) << when << " " << a[i].name;
            EXPECT_EQ(a[i].wwan, b[i].wwan) << when << " " << a[i].name;
            EXPECT_EQ(a[i].wireless, b[i].wireless) << when << " " << a[i].name;
            EXPECT_EQ(a[i].rx_packets, b[i].rx_packets) << when << " " << a[i].name;
            EXPECT_EQ(a[i].speed_mbps, b[i].speed_mbps) << when << " " << a[i].name;
        }
        EXPECT_EQ(dumped.Counts(), plain.Counts()) << when;
        auto ras_a = dumped.RasConnections(), ras_b = plain.RasConnections();
        ASSERT_EQ(ras_a.size(), ras_b.size()) << when;
        for (std::size_t i = 0; i < ras_a.size(); ++i) {
            EXPECT_EQ(ras_a[i].name, ras_b[i].name) << when;
            EXPECT_EQ(ras_a[i].bytes_sent, ras_b[i].bytes_sent) << when;
            EXPECT_EQ(ras_a[i].bytes_received, ras_b[i].bytes_received) << when;
        }
        auto nic_a = dumped.NicBindings(), nic_b = plain.NicBindings();
        ASSERT_EQ(nic_a.size(), nic_b.size()) << when;
        for (std::size_t i = 0; i < nic_a.size(); ++i) {
            EXPECT_EQ(nic_a[i].name, nic_b[i].name) << when;
            EXPECT_EQ(nic_a[i].physical_medium, nic_b[i].physical_medium) << when;
            EXPECT_EQ(nic_a[i].connected, nic_b[i].connected) << when;
            EXPECT_EQ(nic_a[i].link_speed, nic_b[i].link_speed) << when;
            EXPECT_EQ(nic_a[i].packets_received, nic_b[i].packets_received) << when;
        }
    }

    FixtureTree tree;
    LiveOptions options;
};

// Two machines share one tree, one with the dump source and one without. After files change they
// must still agree, so the dumped machine reads state afresh; once the source fails, it must fall
// back to sysfs and agree.
TEST_F(LiveLinksFromDump, AnswersAsSysfsDoesAndFallsBackToItWhenTheDumpFails) {
    TreeLinkStates states(tree);
    LiveOptions dumped_options = options;
    dumped_options.link_states = &states;
    LiveMachine dumped(dumped_options), plain(options);
    ExpectSameAnswers(dumped, plain, "at first");
    EXPECT_GT(states.reads, 0);

    tree.Write("/sys/class/net/ppp0/operstate", "down\n");
    tree.Write("/sys/class/net/eth0/statistics/rx_packets", "99\n");
    ExpectSameAnswers(dumped, plain, "after changes");

    states.fail = true;
    tree.Write("/sys/class/net/ppp0/operstate", "unknown\n");
    ExpectSameAnswers(dumped, plain, "with the dump failing");
}

// The second link is eth0 in this tree. Before StartLinkEvents its speed is read from sysfs on
// every call.
TEST_F(LiveLinksFromDump, FixedFactsAreKeptOnlyWhileLinkChangesAreHeard) {
    TreeLinkStates states(tree);
    options.link_states = &states;
    LiveMachine machine(options);
    auto eth0_speed = [&] { return machine.Links()[1].speed_mbps; };
    EXPECT_EQ(eth0_speed(), 1000u);
    tree.Write("/sys/class/net/eth0/speed", "100\n");
    EXPECT_EQ(eth0_speed(), 100u) << "not listening: read every time";

    // Skipped where StartLinkEvents cannot open a listener.
    if (!machine.StartLinkEvents()) GTEST_SKIP() << "no rtnetlink listener here";
    EXPECT_EQ(eth0_speed(), 100u);
    tree.Write("/sys/class/net/eth0/speed", "10\n");
    tree.Write("/sys/class/net/wwan0/uevent", "DEVTYPE=usb\n");
    // Once listening, the old speed and the wwan0 kind are kept even though their files changed.
    EXPECT_EQ(eth0_speed(), 100u) << "kept until the link changes";
    EXPECT_EQ(machine.Counts().cellular, 1u);

    // Another link under a known index is read afresh.
    tree.Remove("/sys/class/net/wwan0");
    // A different link under index 5 with no uevent; cellular dropping to 0 shows its facts are
    // read, not the old link's kept ones.
    tree.AddLink({.name = "wwan1", .ifindex = 5, .type = 519, .flags = "0x1091", .operstate = "unknown"});
    EXPECT_EQ(machine.Counts().cellular, 0u);
}

// Against the real kernel: a dump, then sysfs, then a second dump on the same object, which must
// also succeed.
TEST(LiveLinkDump, TheKernelsDumpAgreesWithSysfs) {
    RtnetlinkLinkStates kernel;
    std::vector<LinkInfo> before, after;
    if (!kernel.ReadStates(before)) GTEST_SKIP() << "no rtnetlink here";
    std::vector<LinkInfo> sysfs = ReadLinks(FsRoot("/"));
    ASSERT_TRUE(kernel.ReadStates(after)) << "the socket serves more than one question";
    // The comparison only makes sense when the set of links did not change between the three
    // reads.
    if (sysfs.size() != before.size() || sysfs.size() != after.size()) GTEST_SKIP() << "links came or went";
    // Only the dumps are sorted by index, so sysfs entries line up only if ReadLinks already lists
    // links in index order.
    auto by_index = [](std::vector<LinkInfo>& links) {
        std::sort(links.begin(), links.end(), [](auto& a, auto& b) { return a.ifindex < b.ifindex; });
    };
    by_index(before);
    by_index(after);
    ASSERT_FALSE(sysfs.empty());
    for (std::size_t i = 0; i < sysfs.size(); ++i) {
        const LinkInfo &s = sysfs[i], &b = before[i], &a = after[i];
        EXPECT_EQ(b.name, s.name);
        EXPECT_EQ(b.ifindex, s.ifindex);
        EXPECT_EQ(b.type, s.type) << s.name;
        EXPECT_EQ(b.up, s.up) << s.name;
        EXPECT_EQ(b.loopback, s.loopback) << s.name;
        EXPECT_EQ(b.ppp, s.ppp) << s.name;
        // Counters only grow: sysfs's, read between the two dumps, lie between theirs.
        for (auto field : {&LinkInfo::rx_bytes, &LinkInfo::tx_bytes, &LinkInfo::rx_packets, &LinkInfo::tx_packets}) {
            EXPECT_LE(b.*field, s.*field) << s.name;
            EXPECT_LE(s.*field, a.*field) << s.name;
        }
    }
}

}  // namespace
