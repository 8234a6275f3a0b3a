// tests/live: netlink messages read within their bounds (a last attribute without its
// padding, in a link dump, a link event and an nl80211 answer), and link dumps in the
// kernel's own attribute order, whose 64-bit counters keep a connection's id past 4 GiB.
#include <gtest/gtest.h>

#include <linux/genetlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "host/devices/live_linux/link_dump.h"
#include "host/devices/live_linux/link_events.h"
#include "host/devices/live_linux/live_machine.h"
#include "host/devices/live_linux/wireless_bitrate.h"

namespace {

using namespace host::live;
using live_test::FixtureTree;

constexpr uint32_t kSequence = 9;
constexpr uint64_t k4G = uint64_t{1} << 32;

// One netlink message built attribute by attribute, in the order given. Nested lists are
// built the same way and added whole.
class Attributes {
public:
    Attributes& Add(uint16_t type, const void* data, std::size_t size) {
        const uint16_t length = static_cast<uint16_t>(NLA_HDRLEN + size);
        Pad();
        const std::size_t at = bytes_.size();
        bytes_.resize(at + length);
        std::memcpy(bytes_.data() + at, &length, 2);
        std::memcpy(bytes_.data() + at + 2, &type, 2);
        if (size) std::memcpy(bytes_.data() + at + NLA_HDRLEN, data, size);
        return *this;
    }
    template <typename T>
    Attributes& Add(uint16_t type, const T& value) { return Add(type, &value, sizeof value); }
    Attributes& Add(uint16_t type, const std::string& text) { return Add(type, text.c_str(), text.size() + 1); }
    Attributes& Add(uint16_t type, const Attributes& nested) {
        return Add(static_cast<uint16_t>(type | NLA_F_NESTED), nested.bytes_.data(), nested.bytes_.size());
    }
    // The bytes so far; the last attribute keeps its length without padding.
    const std::vector<char>& Bytes() const { return bytes_; }

private:
    void Pad() { bytes_.resize(NLA_ALIGN(bytes_.size()), 0); }
    std::vector<char> bytes_;
};

// A message of the given type, its fixed header and then the attributes; nlmsg_len ends
// where the last attribute ends, padded or not.
std::vector<char> Message(uint16_t type, uint16_t flags, const void* fixed, std::size_t fixed_size,
                          const Attributes& attributes) {
    std::vector<char> bytes(NLMSG_HDRLEN + NLMSG_ALIGN(fixed_size), 0);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, fixed, fixed_size);
    bytes.insert(bytes.end(), attributes.Bytes().begin(), attributes.Bytes().end());
    const nlmsghdr header {static_cast<uint32_t>(bytes.size()), type, flags, kSequence, 0};
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

std::vector<char> LinkMessage(int32_t ifindex, uint32_t flags, uint16_t link_type, const Attributes& attributes,
                              uint16_t message_type = RTM_NEWLINK) {
    ifinfomsg info {};
    info.ifi_index = ifindex;
    info.ifi_flags = flags;
    info.ifi_type = link_type;
    return Message(message_type, NLM_F_MULTI, &info, sizeof info, attributes);
}

// Messages one after another as a datagram holds them, each padded to 4 bytes, in a heap
// block of exactly that size: a read past it is the sanitizer's to catch.
class Datagram {
public:
    Datagram& Add(const std::vector<char>& message) {
        bytes_.insert(bytes_.end(), message.begin(), message.end());
        bytes_.resize(NLMSG_ALIGN(bytes_.size()), 0);
        return *this;
    }
    Datagram& Done() {
        const uint32_t zero = 0;
        return Add(Message(NLMSG_DONE, NLM_F_MULTI, &zero, sizeof zero, Attributes()));
    }
    // A copy in a block of its own, `size` bytes long (all of it by default).
    std::unique_ptr<char[]> Block(std::size_t size) const {
        std::unique_ptr<char[]> block(new char[size]);  // aligned for any header
        std::memcpy(block.get(), bytes_.data(), size);
        return block;
    }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<char> bytes_;
};

TEST(LiveNetlinkBounds, ALastAttributeWithoutItsPaddingIsReadAndNothingAfterIt) {
    // nlmsg_len % 4 == 1: the operstate attribute (5 bytes) fits what is left of the
    // message, its padding (8 bytes to skip) does not.
    const uint8_t up = 6;
    const auto unaligned = LinkMessage(7, IFF_UP, 512, Attributes().Add(IFLA_IFNAME, std::string("ppp0"))
                                                           .Add(IFLA_OPERSTATE, up));
    ASSERT_EQ(reinterpret_cast<const nlmsghdr*>(unaligned.data())->nlmsg_len % 4, 1u);

    struct Case { const char* what; Datagram datagram; std::size_t cut; DumpPart expected; std::size_t links; };
    const Case cases[] = {
        {"padded as the kernel sends it", Datagram().Add(unaligned).Done(), 0, DumpPart::kDone, 1},
        {"alone in its datagram", Datagram().Add(unaligned), 0, DumpPart::kMore, 1},
        {"the datagram ends where the message does", Datagram().Add(unaligned), 3, DumpPart::kFailed, 1},
    };
    for (const Case& c : cases) {
        const std::size_t size = c.datagram.Size() - c.cut;
        auto block = c.datagram.Block(size);
        std::vector<LinkInfo> links;
        EXPECT_EQ(ParseLinkDump(block.get(), size, kSequence, links), c.expected) << c.what;
        ASSERT_EQ(links.size(), c.links) << c.what;
        EXPECT_EQ(links[0].name, "ppp0") << c.what;
        EXPECT_TRUE(links[0].up) << c.what << ": the last attribute counts";
        EXPECT_TRUE(links[0].ppp) << c.what;
        // The same message as a notification: a change, read within its bounds.
        EXPECT_TRUE(ContainsLinkChange(block.get(), size)) << c.what;
    }

    // A wireless driver's event whose IFLA_WIRELESS attribute is the unpadded last one.
    const uint8_t event = 1;
    const auto wireless = LinkMessage(3, IFF_UP, 1, Attributes().Add(IFLA_IFNAME, std::string("wlan0"))
                                                        .Add(IFLA_WIRELESS, event));
    for (std::size_t cut : {0, 3}) {
        Datagram datagram;
        datagram.Add(wireless);
        auto block = datagram.Block(datagram.Size() - cut);
        EXPECT_FALSE(ContainsLinkChange(block.get(), datagram.Size() - cut)) << cut;
    }
}

TEST(LiveNetlinkBounds, AStationAnswerEndingInAnUnpaddedRateIsReadWithinIt) {
    genlmsghdr genl {NL80211_CMD_NEW_STATION, 1, 0};
    const uint16_t rate = 540;
    Attributes tx_rate;
    tx_rate.Add(NL80211_RATE_INFO_BITRATE, rate);  // 6 bytes: the message ends 2 bytes short of padding
    const auto station = Message(0x1c, NLM_F_MULTI, &genl, sizeof genl,
                                 Attributes().Add(NL80211_ATTR_IFINDEX, uint32_t{3})
                                     .Add(NL80211_ATTR_STA_INFO, Attributes().Add(NL80211_STA_INFO_TX_BITRATE, tx_rate)));
    ASSERT_EQ(reinterpret_cast<const nlmsghdr*>(station.data())->nlmsg_len % 4, 2u);

    Datagram datagram;
    datagram.Add(station).Done();
    for (std::size_t size : {datagram.Size(), station.size()}) {
        auto block = datagram.Block(size);
        std::vector<std::optional<uint32_t>> rates;
        const AnswerPart part = ReadAnswerPart(block.get(), size, kSequence, [&](const nlmsghdr* message) {
            rates.push_back(StationBitrate(message));
        });
        EXPECT_EQ(part, size == datagram.Size() ? AnswerPart::kAnswered : AnswerPart::kMore) << size;
        EXPECT_EQ(rates, (std::vector<std::optional<uint32_t>>{540u})) << size;
    }
}

// A link as the kernel's dump reports it: IFLA_STATS64 first, then the 32-bit IFLA_STATS,
// whose fields wrap at 4 GiB.
struct DumpedLink {
    std::string name;
    int32_t ifindex;
    uint16_t type;
    uint64_t rx_bytes, tx_bytes;
};

std::vector<char> KernelOrderLink(const DumpedLink& link) {
    const uint64_t stats64[4] = {10, 20, link.rx_bytes, link.tx_bytes};
    const uint32_t stats32[4] = {10, 20, static_cast<uint32_t>(link.rx_bytes), static_cast<uint32_t>(link.tx_bytes)};
    const uint8_t unknown = 0, carrier = 1;
    return LinkMessage(link.ifindex, IFF_UP | IFF_POINTOPOINT, link.type,
                       Attributes().Add(IFLA_IFNAME, link.name).Add(IFLA_OPERSTATE, unknown)
                           .Add(IFLA_CARRIER, carrier).Add(IFLA_STATS64, stats64).Add(IFLA_STATS, stats32));
}

TEST(LiveLinkDumpOrder, The64BitCountersWinWhenTheyComeFirst) {
    Datagram datagram;
    datagram.Add(KernelOrderLink({"ppp0", 7, 512, 5 * k4G + 3, k4G + 100})).Done();
    auto block = datagram.Block(datagram.Size());
    std::vector<LinkInfo> links;
    ASSERT_EQ(ParseLinkDump(block.get(), datagram.Size(), kSequence, links), DumpPart::kDone);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].rx_bytes, 5 * k4G + 3);
    EXPECT_EQ(links[0].tx_bytes, k4G + 100);
    EXPECT_EQ(links[0].rx_packets, 10u);
}

// The machine's links from dumps in the kernel's order.
class KernelOrderStates : public LinkStateSource {
public:
    bool ReadStates(std::vector<LinkInfo>& links) override {
        links.clear();
        Datagram datagram;
        for (const DumpedLink& link : dumped) datagram.Add(KernelOrderLink(link));
        datagram.Done();
        auto block = datagram.Block(datagram.Size());
        return ParseLinkDump(block.get(), datagram.Size(), kSequence, links) == DumpPart::kDone;
    }
    std::vector<DumpedLink> dumped;
};

TEST(LiveLinkDumpOrder, AConnectionKeepsItsIdAsItsCountersPass4GiB) {
    FixtureTree tree;
    tree.MakeFolder("/sys/class/net");
    KernelOrderStates states;
    LiveOptions options;
    options.root = tree.Root();
    options.link_states = &states;
    LiveMachine machine(options);

    const uint64_t steps[] = {k4G - 1000, k4G + 1000, 2 * k4G - 10, 2 * k4G + 10, 9 * k4G};
    uint64_t id = 0;
    for (uint64_t bytes : steps) {
        states.dumped = {{"ppp0", 7, 512, bytes, bytes / 2}};
        auto connections = machine.RasConnections();
        ASSERT_EQ(connections.size(), 1u) << bytes;
        if (id == 0) id = connections[0].id;
        EXPECT_EQ(connections[0].id, id) << "received " << bytes << " bytes: still the same connection";
        EXPECT_EQ(connections[0].bytes_received, static_cast<uint32_t>(bytes));
    }
}

}  // namespace
