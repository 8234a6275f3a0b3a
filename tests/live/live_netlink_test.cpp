// tests/live: link notifications, nl80211 station answers, and a real network namespace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <netlink/route/link/veth.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "host/devices/live_linux/live_machine.h"

namespace {

using namespace host::live;

// A buffer of netlink messages of the given types: an interface record, and for
// RTM_NEWLINK_WIRELESS a wireless event attribute after it.
constexpr uint16_t RTM_NEWLINK_WIRELESS = 0xFFFF;

// Builds messages into 32-bit words so the buffer is 4-byte aligned. Each message is an all-zero
// ifinfomsg after its header, padded to 4 bytes. The pseudo type is sent as RTM_NEWLINK carrying
// an IFLA_WIRELESS attribute.
std::vector<uint32_t> Messages(std::initializer_list<uint16_t> types) {
    std::vector<uint32_t> words;
    for (uint16_t type : types) {
        bool wireless = type == RTM_NEWLINK_WIRELESS;
        // RTA_SPACE(8) is a 4-byte attribute header plus 8 bytes of payload.
        uint32_t body = NLMSG_ALIGN(sizeof(ifinfomsg)) + (wireless ? RTA_SPACE(8) : 0);
        nlmsghdr header {};
        header.nlmsg_len = NLMSG_LENGTH(body);
        header.nlmsg_type = wireless ? static_cast<uint16_t>(RTM_NEWLINK) : type;
        std::size_t at = words.size();
        // The length in bytes, aligned and divided by 4, gives the words this message takes.
        words.resize(at + NLMSG_ALIGN(header.nlmsg_len) / 4, 0);
        std::memcpy(&words[at], &header, sizeof header);
        if (wireless) {
            rtattr attribute {static_cast<unsigned short>(RTA_LENGTH(8)), IFLA_WIRELESS};
            // The attribute goes straight after the aligned ifinfomsg. Its payload stays zero.
            std::memcpy(reinterpret_cast<char*>(&words[at]) + NLMSG_LENGTH(NLMSG_ALIGN(sizeof(ifinfomsg))),
                        &attribute, sizeof attribute);
        }
    }
    return words;
}

// A link change is an RTM_NEWLINK or RTM_DELLINK that is not only a wireless event. An NLMSG_DONE
// ends the scan. A header that is cut, or whose length is shorter than a header or runs past the
// buffer, yields false.
TEST(LiveLinkEvents, FindsLinkNotificationsInWellFormedMessagesOnly) {
    struct Case { const char* name; std::vector<uint32_t> buffer; std::size_t cut; bool expected; };
    // Overwrites the first message's nlmsg_len, and so tests the bounds check on it.
    auto with_length = [](std::vector<uint32_t> buffer, uint32_t length) {
        std::memcpy(buffer.data(), &length, sizeof length);  // nlmsg_len is the first field
        return buffer;
    };
    const Case cases[] = {
        {"a new link", Messages({RTM_NEWLINK}), 0, true},
        {"a link removed after an address", Messages({RTM_NEWADDR, RTM_DELLINK}), 0, true},
        {"addresses and routes only", Messages({RTM_NEWADDR, RTM_NEWROUTE}), 0, false},
        {"a wireless driver's event", Messages({RTM_NEWLINK_WIRELESS}), 0, false},
        {"a wireless event, then a real change", Messages({RTM_NEWLINK_WIRELESS, RTM_NEWLINK}), 0, true},
        {"the end of a dump first", Messages({NLMSG_DONE, RTM_NEWLINK}), 0, false},
        {"cut inside the header", Messages({RTM_NEWLINK}), 8, false},
        {"length beyond the buffer", with_length(Messages({RTM_NEWLINK}), 4096), 0, false},
        {"length shorter than a header", with_length(Messages({RTM_NEWLINK}), 4), 0, false},
        {"empty", {}, 0, false},
    };
    for (const Case& c : cases) {
        // A cut of 8 bytes ends inside the 16-byte header. 0 means the whole buffer.
        std::size_t bytes = c.cut ? c.cut : c.buffer.size() * 4;
        EXPECT_EQ(ContainsLinkChange(c.buffer.data(), bytes), c.expected) << c.name;
    }
}

// One nl80211 station message as the kernel sends it, built with libnl.
struct StationMessage {
    // Builds a NEW_STATION message for ifindex 3. The station info holds an inactive time, then
    // one rate nest whose contents depend on the chosen variant.
    enum Rates { kBoth, kNarrowOnly, kWideTooShort, kNone, kReceiveOnly, kNoStationInfo };
    explicit StationMessage(Rates rates) : message(nlmsg_alloc()) {
        genlmsg_put(message, 0, 0, 0x1c, 0, 0, NL80211_CMD_NEW_STATION, 0);
        nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
        if (rates == kNoStationInfo) return;
        nlattr* station = nla_nest_start(message, NL80211_ATTR_STA_INFO);
        nla_put_u32(message, NL80211_STA_INFO_INACTIVE_TIME, 20);
        // kReceiveOnly puts its rate under the receive bitrate, so there is no transmit rate to
        // find.
        nlattr* rate = nla_nest_start(message, rates == kReceiveOnly ? NL80211_STA_INFO_RX_BITRATE
                                                                      : NL80211_STA_INFO_TX_BITRATE);
        if (rates == kBoth || rates == kReceiveOnly) nla_put_u32(message, NL80211_RATE_INFO_BITRATE32, 8667);
        // A 16-bit value under the 32-bit rate type, too short to be read as a u32.
        if (rates == kWideTooShort) nla_put_u16(message, NL80211_RATE_INFO_BITRATE32, 7);
        // The 16-bit rate 540 goes in for kBoth, kNarrowOnly and kWideTooShort.
        if (rates != kNone && rates != kReceiveOnly) nla_put_u16(message, NL80211_RATE_INFO_BITRATE, 540);
        nla_nest_end(message, rate);
        nla_nest_end(message, station);
    }
    // The struct owns the libnl message and frees it when it goes out of scope.
    ~StationMessage() { nlmsg_free(message); }
    nl_msg* message;
};

TEST(LiveWirelessBitrate, ReadsTheTransmitRateOfAStationMessage) {
    struct Case { StationMessage::Rates rates; std::optional<uint32_t> expected; };
    const Case cases[] = {
        {StationMessage::kBoth, 8667},        // the 32-bit rate wins (866.7 Mbit/s)
        {StationMessage::kNarrowOnly, 540},
        {StationMessage::kWideTooShort, 540}, // a malformed 32-bit rate is passed over
        {StationMessage::kNone, std::nullopt},
        {StationMessage::kReceiveOnly, std::nullopt},
        {StationMessage::kNoStationInfo, std::nullopt},
    };
    for (const Case& c : cases) {
        StationMessage station(c.rates);
        EXPECT_EQ(StationBitrate(nlmsg_hdr(station.message)), c.expected) << int(c.rates);
    }
    // A null message answers no rate.
    EXPECT_FALSE(StationBitrate(nullptr));

    // Cut anywhere, the message is never read past its stated length, and the cut
    // station record is not trusted.
    StationMessage whole(StationMessage::kBoth);
    const nlmsghdr* header = nlmsg_hdr(whole.message);
    // Every length from a bare header up to one byte short. Each copy goes into words rounded up,
    // with nlmsg_len set to the cut length. Every such length ends before the station nest does,
    // so no rate may come out.
    for (uint32_t length = sizeof(nlmsghdr); length < header->nlmsg_len; ++length) {
        std::vector<uint32_t> copy((length + 3) / 4);
        std::memcpy(copy.data(), header, length);
        auto* cut = reinterpret_cast<nlmsghdr*>(copy.data());
        cut->nlmsg_len = length;
        EXPECT_FALSE(StationBitrate(cut)) << length;
    }
}

// Runs `body` in a child process inside a network and mount namespace of its own, with
// /sys mounted afresh for that namespace. Answers "skip" when the machine does not let
// the test make the namespaces; the child is killed after 30 s.
struct NamespaceOutcome {
    bool skipped = false;
    int status = 0;
    std::string failures;
};

// A CLOEXEC pipe carries the child's failure text to the parent. The child exits with 77 when a
// namespace step is not allowed, which the parent reports as skipped.
NamespaceOutcome RunInOwnNetworkNamespace(const std::function<std::string()>& body) {
    NamespaceOutcome outcome;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        outcome.skipped = true;
        return outcome;
    }
    pid_t child = fork();
    if (child == 0) {
        ::close(report[0]);
        // SIGALRM's default action ends a child that hangs. The parent then sees no normal exit.
        alarm(30);
        // Nothing is touched before both namespaces are this process's own.
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) _exit(77);
        // Makes every mount private, so the sysfs mounted next stays in this namespace and does
        // not reach the host's.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        // A fresh sysfs shows the new namespace's interfaces under /sys/class/net.
        if (mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) _exit(77);
        std::string failures = body();
        (void)!write(report[1], failures.data(), failures.size());
        // _exit runs neither atexit handlers nor static destructors, so the forked copy of the
        // test program does not run them a second time.
        _exit(failures.empty() ? 0 : 1);
    }
    ::close(report[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0) outcome.failures.append(buffer, got);
    ::close(report[0]);
    waitpid(child, &outcome.status, 0);
    // Only a normal exit with 77 is a skip. A child killed by the alarm counts as a failure.
    outcome.skipped = WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 77;
    return outcome;
}

// Polls the listener and drains it until `done` holds, for at most five seconds; true
// when at least one drain reported a change.
bool WaitForLinks(LiveMachine& machine, const std::function<bool()>& done, bool* changed) {
    // Each round polls 100 ms for a notification, drains it, and then checks `done` even if
    // nothing came. The return value says whether `done` held before the deadline. *changed is
    // only ever set, so callers clear it first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor {machine.LinkEventDescriptor(), POLLIN, 0};
        if (poll(&descriptor, 1, 100) > 0 && machine.DrainLinkEvents()) *changed = true;
        if (done()) return true;
    }
    return false;
}

// A tun device typed as PPP (tun lets its owner choose the link type while it is down).
int MakePppTypedTun(const char* name) {
    // Creates a tun device and sets its link type to 512, the type the fixture's ppp0 uses. The
    // caller keeps the descriptor open until the PPP part is over.
    int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    ifreq request {};
    // Copies at most IFNAMSIZ - 1 bytes, so the zero-initialised request keeps its terminator.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (ioctl(fd, TUNSETIFF, &request) != 0 || ioctl(fd, TUNSETLINK, 512) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A fresh namespace holds only lo, which counts as no connection. A veth pair brings three links.
// Both ends up count as two network connections, and taking one down drops both.
TEST(LiveNetworkNamespace, LinksComingAndGoingAreSeenThroughTheListener) {
    NamespaceOutcome outcome = RunInOwnNetworkNamespace([]() -> std::string {
        std::ostringstream failures;
        auto check = [&](bool ok, const char* what) {
            if (!ok) failures << what << "\n";
            return ok;
        };
        LiveMachine machine;
        if (!check(machine.StartLinkEvents(), "the listener opens")) return failures.str();
        check(machine.LinkEventDescriptor() >= 0, "the listener has a descriptor");
        check(machine.Counts() == ConnectionCounts{}, "a fresh namespace has no connection");
        check(!machine.DrainLinkEvents(), "nothing to drain at first");

        nl_sock* route = nl_socket_alloc();
        bool made = route && nl_connect(route, NETLINK_ROUTE) == 0 &&
                    rtnl_link_veth_add(route, "vt0", "vt1", getpid()) == 0;
        if (route) nl_socket_free(route);
        // Exit code 77 tells the parent to skip.
        if (!made) _exit(77);  // a kernel without veth: nothing to test here

        bool changed = false;
        check(WaitForLinks(machine, [&] { return machine.Links().size() == 3; }, &changed) && changed,
              "the new pair is announced");
        changed = false;
        check(SetKernelLinkUp("vt0", true) && SetKernelLinkUp("vt1", true), "the pair goes up");
        check(WaitForLinks(machine, [&] { return machine.Counts().network == 2; }, &changed) && changed,
              "both ends count as network connections");
        auto bindings = machine.NicBindings();
        std::set<std::string> names;
        for (const NicBinding& binding : bindings) {
            names.insert(binding.name);
            check(binding.connected && binding.physical_medium == 0, "a veth end is a connected wired binding");
            // The expected 100000000 is 10000 Mbit/s times 10000, in units of 100 bit/s.
            check(binding.link_speed == 100000000u, "a veth end runs at 10 Gbit/s");
        }
        check(names == std::set<std::string>{"vt0", "vt1"}, "the bindings are the two ends");
        check(machine.RasConnections().empty(), "veth is no RAS connection");

        changed = false;
        KernelLinkControl control;
        check(control.TakeDown("vt1"), "root may take a link down");
        check(WaitForLinks(machine, [&] { return machine.Counts().network == 0; }, &changed) && changed,
              "an end down takes the other's carrier too");
        check(!control.TakeDown("nosuch0"), "a missing link fails quietly");

        int tun = MakePppTypedTun("ppptest0");
        // Without tun the failures so far are returned and the PPP part is left out.
        if (tun < 0) return failures.str();  // no tun here: the PPP part is left out
        changed = false;
        check(SetKernelLinkUp("ppptest0", true), "the PPP link goes up");
        check(WaitForLinks(machine, [&] { return machine.Counts().modem == 1; }, &changed) && changed,
              "a PPP link up counts as a modem connection");
        auto connections = machine.RasConnections();
        if (check(connections.size() == 1, "the PPP link is a RAS connection")) {
            check(connections[0].name == "ppptest0", "named by its interface");
            check(machine.HangUp(connections[0].id), "hang-up takes it down");
            // There is no check on `changed` here. Only the modem count dropping is required.
            check(WaitForLinks(machine, [&] { return machine.Counts().modem == 0; }, &changed),
                  "the modem count drops");
            check(machine.RasConnections().empty(), "the connection is gone");
        }
        ::close(tun);
        return failures.str();
    });
    // The skip covers a failed namespace step as well as a missing veth, since both exit with 77.
    if (outcome.skipped) GTEST_SKIP() << "no network namespace of our own, or no veth, on this machine";
    EXPECT_TRUE(WIFEXITED(outcome.status)) << "the namespace child was killed (time-out?)";
    EXPECT_EQ(outcome.failures, "");
}

// Counts the link dumps a machine asks for.
class CountingLinkStates final : public LinkStateSource {
public:
    // Wraps the rtnetlink source and counts each link dump asked of it.
    bool ReadStates(std::vector<LinkInfo>& links) override {
        ++reads;
        return kernel_.ReadStates(links);
    }
    // Reports true. The test below expects the machine then to read links again only after a
    // notification.
    bool AnnouncedByKernel() const override { return true; }
    int reads = 0;

private:
    RtnetlinkLinkStates kernel_;
};

// NicBindings(false) returns the stored list without a dump and with zero counters and speed.
// NicBindings() dumps once for fresh counters. A new pair reaches the list only through the
// notification.
TEST(LiveNetworkNamespace, TheBindingListIsReadAgainOnlyAfterALinkNotification) {
    NamespaceOutcome outcome = RunInOwnNetworkNamespace([]() -> std::string {
        std::ostringstream failures;
        auto check = [&](bool ok, const char* what) {
            if (!ok) failures << what << "\n";
            return ok;
        };
        CountingLinkStates states;
        LiveOptions options;
        options.link_states = &states;
        LiveMachine machine(options);
        if (!check(machine.StartLinkEvents(), "the listener opens")) return failures.str();
        auto add_pair = [](const char* a, const char* b) {
            nl_sock* route = nl_socket_alloc();
            bool made = route && nl_connect(route, NETLINK_ROUTE) == 0 && rtnl_link_veth_add(route, a, b, getpid()) == 0;
            if (route) nl_socket_free(route);
            return made;
        };
        if (!add_pair("vt0", "vt1")) _exit(77);
        bool changed = false;
        check(WaitForLinks(machine, [&] { return machine.NicBindings(false).size() == 2; }, &changed) && changed,
              "the pair is listed");

        // The dump count from here on shows which calls read links.
        const int before = states.reads;
        const auto list = machine.NicBindings(false);
        check(machine.NicBindings(false).size() == list.size(), "the same list again");
        check(states.reads == before, "listing the bindings again reads no links");
        check(list.size() == 2 && list[0].packets_sent == 0 && list[0].link_speed == 0,
              "a list alone carries no counters");
        // The default form adds exactly one dump.
        machine.NicBindings();
        check(states.reads == before + 1, "the counters are read afresh");

        changed = false;
        check(add_pair("vt2", "vt3"), "a second pair is made");
        check(WaitForLinks(machine, [&] { return machine.NicBindings(false).size() == 4; }, &changed) && changed,
              "after the notification the list holds the new pair");
        return failures.str();
    });
    if (outcome.skipped) GTEST_SKIP() << "no network namespace of our own, or no veth, on this machine";
    EXPECT_TRUE(WIFEXITED(outcome.status)) << "the namespace child was killed (time-out?)";
    EXPECT_EQ(outcome.failures, "");
}

}  // namespace
