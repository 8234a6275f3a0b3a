// tests/live: the ModemManager client against the stand-in on a private bus: modems listed
// and followed through their signals (invalidated properties, secondary interfaces), answers
// of the wrong type or from an owner that has handed its name over, ModemManager stopping
// and starting, the bus lost (or dropping every connection) and reached again after growing
// delays, a hang-up asked of the modem; and the live device publishing "RFStrength" and the
// cellular count from it, a bus killed outright included.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "captured_stderr.h"
#include "device_watch.h"
#include "fixture_tree.h"
#include "host/core/resources.h"
#include "host/core/wait.h"
#include "host/devices/live_linux/live_device.h"
#include "host/devices/live_linux/modem_manager.h"
#include "host/shell/shell.h"
#include "platform/platform.h"
#include "private_system_bus.h"

namespace {

using namespace host::live;
using live_test::FakeLinkEvents;
using live_test::g_registry_notices;
using live_test::RecordRegistryNotice;
using live_test::CapturedStderr;
using live_test::FixtureTree;
using live_test::PrivateSystemBus;

// These state values go to the mock's AddModem and SetState. Only kConnected comes from the
// library's constant, and a modem given kRegistered is listed but not counted as connected.
constexpr int32_t kRegistered = 8;
constexpr int32_t kConnected = kModemStateConnected;

// Runs the watch on a poll() of its own until `done` holds (or a bound only a broken run
// reaches); the changes it reported are counted.
class DrivenWatch {
public:
    // Each change the watch reports increments `changes`, so tests can assert that nothing at all
    // was reported.
    explicit DrivenWatch(ModemManagerWatch::Options options = {})
        : watch([this] { ++changes; }, options) {}

    template <class Condition>
    bool RunUntil(Condition done) {
        return PrivateSystemBus::Eventually([&] {
            if (done()) return true;
            std::vector<pollfd> fds;
            // The descriptor list is rebuilt every round, so a descriptor from a new connection is
            // picked up after the watch reconnects.
            watch.WatchDescriptors(fds);
            if (::poll(fds.data(), fds.size(), 20) > 0)
                for (const pollfd& fd : fds)
                    if (fd.revents) watch.DescriptorReady(fd.fd, fd.revents);
            return done();
        });
    }
    // Percent is nullopt when no modem gives a signal, as the tests check after every modem is
    // gone.
    std::optional<uint32_t> Percent() const { return watch.Modems().SignalPercent(); }

    int changes = 0;
    ModemManagerWatch watch;
};

const std::string kModem0 = std::string(PrivateSystemBus::kRoot) + "/Modem/0";
const std::string kModem1 = std::string(PrivateSystemBus::kRoot) + "/Modem/1";
constexpr char kLocationInterface[] = "org.freedesktop.ModemManager1.Modem.Location";

// Tells whether the modem at `path` is among the table's connected modems.
bool Connected(const ModemTable& modems, const std::string& path) {
    const auto connected = modems.ConnectedModems();
    return std::any_of(connected.begin(), connected.end(), [&](const ConnectedModem& modem) { return modem.path == path; });
}

// A socket standing for a bus that takes each connection and drops it before answering the
// client's Hello: at once, or after answering its authentication.
class DroppingBus {
public:
    // kAtOnce drops each connection at the first Serve that sees it. kAfterAuthentication answers
    // the authentication up to BEGIN, then drops on the first further byte, which is the client's
    // Hello.
    enum class Drop { kAtOnce, kAfterAuthentication };

    explicit DroppingBus(Drop drop) : drop_(drop) {
        char folder[] = "/tmp/vantlow-dropping-XXXXXX";
        if (!::mkdtemp(folder)) {
            ADD_FAILURE() << "no scratch folder";
            return;
        }
        folder_ = folder;
        // The listener and accepted sockets are non-blocking, so Serve's loops end when nothing is
        // pending instead of hanging the test.
        listener_ = host::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of sun_path, and the zeroed address keeps the path
        // terminated.
        std::strncpy(address.sun_path, Path().c_str(), sizeof address.sun_path - 1);
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.get(), 4) != 0)
            ADD_FAILURE() << "cannot listen on " << Path();
    }
    // The listener is closed before its socket file is unlinked. The folder is removed last
    // because rmdir needs it empty.
    ~DroppingBus() {
        listener_.reset();
        ::unlink(Path().c_str());
        ::rmdir(folder_.c_str());
    }

    std::string Address() const { return "unix:path=" + Path(); }
    int Dropped() const { return dropped_; }

    // Takes the connections that came, answers what they said so far, and drops them.
    void Serve() {
        // Accepts every pending connection; accept4 fails once none is queued, and that ends the
        // loop.
        while (true) {
            const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            peers_.push_back({host::UniqueFd(fd)});
        }
        std::erase_if(peers_, [&](Peer& peer) {
            // Read first, so the verdict covers everything sent since the last Serve; a peer that
            // hung up on its own is counted as dropped too.
            const bool gone = Heard(peer);
            if (gone || drop_ == Drop::kAtOnce || (peer.answered && !peer.heard.empty())) {
                ++dropped_;  // the Hello (or anything) after the authentication: dropped unanswered
                return true;
            }
            // The handshake is answered only once the client has sent BEGIN, which ends the
            // authentication exchange.
            const std::size_t begin = peer.heard.find("BEGIN\r\n");
            if (!peer.answered && begin != std::string::npos) {
                // EXTERNAL without an initial response is asked for its (empty) data first.
                std::string answer = peer.heard.find("AUTH EXTERNAL\r\n") != std::string::npos ? "DATA\r\n" : "";
                answer += "OK 00112233445566778899aabbccddeeff\r\n";
                // The file-descriptor agreement is sent only if the client asked for it.
                if (peer.heard.find("NEGOTIATE_UNIX_FD") != std::string::npos) answer += "AGREE_UNIX_FD\r\n";
                if (::write(peer.fd.get(), answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
                    ADD_FAILURE() << "the authentication's answer was cut short";
                // Everything up to and including "BEGIN\r\n" (7 bytes) is discarded. Any byte
                // left, or arriving later, is the Hello and causes the drop on the next Serve.
                peer.heard.erase(0, begin + 7);
                peer.answered = true;
            }
            return false;
        });
    }

private:
    struct Peer {
        host::UniqueFd fd;
        std::string heard;
        bool answered = false;
    };
    std::string Path() const { return folder_ + "/bus"; }
    // Reads what the peer sent; true when it hung up itself.
    static bool Heard(Peer& peer) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(peer.fd.get(), buffer, sizeof buffer)) > 0) peer.heard.append(buffer, static_cast<std::size_t>(n));
        return n == 0;
    }

    Drop drop_;
    std::string folder_;
    host::UniqueFd listener_;
    std::vector<Peer> peers_;
    int dropped_ = 0;
};

// The modem present before Start is found in the first listing. Later changes arrive through
// PropertiesChanged, InterfacesAdded and InterfacesRemoved, and the error stream stays empty
// throughout.
TEST(ModemManagerWatch, FollowsTheModemsThroughTheObjectManagerAndTheirSignals) {
    PrivateSystemBus bus;
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kRegistered, 100u);
    CapturedStderr errors;
    DrivenWatch driven;
    driven.watch.Start();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 100u; })) << "listed at start";
    EXPECT_EQ(driven.watch.Owner(), bus.OwnerOfService());

    bus.Mock("SetSignal", "uu", 0u, 17u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 17u; })) << "PropertiesChanged";
    // 17 % is one bar.
    EXPECT_EQ(driven.watch.Modems().SignalStrengthBars(), 1u);

    // A modem plugged in later comes after Modem/0; once that one goes, it gives the signal.
    bus.Mock("AddModem", "uiu", 1u, kRegistered, 55u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().HasModem(std::string(PrivateSystemBus::kRoot) + "/Modem/1"); }));
    EXPECT_EQ(driven.Percent(), 17u);
    bus.Mock("RemoveModem", "u", 0u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 55u; })) << "InterfacesRemoved";
    bus.Mock("RemoveModem", "u", 1u);
    // Removing the last modem empties the table, and the signal becomes absent, not zero.
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().Empty(); }));
    EXPECT_EQ(driven.Percent(), std::nullopt);
    EXPECT_TRUE(errors.Lines().empty());
}

// SignalQuality counts only as a (ub) pair. A bare number or a (us) leaves it absent, and 250 is
// clamped to 100. A State given as a string leaves the modem not connected.
TEST(ModemManagerWatch, AnswersOfTheWrongTypeLeaveTheValueAbsentOrHeld) {
    PrivateSystemBus bus;
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kConnected, 60u);
    DrivenWatch driven;
    driven.watch.Start();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 60u; }));
    ASSERT_EQ(driven.watch.Modems().ConnectedModems().size(), 1u);

    bus.Mock("SetModemProperty", "usv", 0u, "SignalQuality", "u", 40u);
    ASSERT_TRUE(driven.RunUntil([&] { return !driven.Percent(); })) << "a bare number is no (ub)";
    bus.Mock("SetModemProperty", "usv", 0u, "SignalQuality", "(ub)", 250u, 1);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 100u; })) << "above 100 % is held";
    bus.Mock("SetModemProperty", "usv", 0u, "SignalQuality", "(us)", 30u, "thirty");
    ASSERT_TRUE(driven.RunUntil([&] { return !driven.Percent(); }));
    bus.Mock("SetModemProperty", "usv", 0u, "State", "s", "connected");
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().ConnectedModems().empty(); }));
    // Bearers arrive as a string array instead of object paths before the modem connects again, so
    // the connected modem has no bearer to report.
    bus.Mock("SetModemProperty", "usv", 0u, "Bearers", "as", 1, "/not/a/path");
    bus.Mock("SetState", "ui", 0u, kConnected);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().ConnectedModems().size() == 1u; }));
    EXPECT_TRUE(driven.watch.Modems().UnknownBearers().empty()) << "bearers of the wrong type are none";
    EXPECT_EQ(driven.watch.Owner(), bus.OwnerOfService()) << "still connected, still listening";
}

// None of the signals below may change the table. One is for an unlisted path, some have bodies of
// the wrong signature, and one is sent from a name that is not ModemManager's owner.
TEST(ModemManagerWatch, SignalsOfModemsNotListedOfAnotherFormOrSenderChangeNothing) {
    PrivateSystemBus bus;
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kRegistered, 60u);
    DrivenWatch driven;
    driven.watch.Start();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 60u; }));
    const std::string modem0 = std::string(PrivateSystemBus::kRoot) + "/Modem/0";
    const std::string modem9 = std::string(PrivateSystemBus::kRoot) + "/Modem/9";
    const char* const modem_interface = "org.freedesktop.ModemManager1.Modem";

    // A change of a modem that is not (or no longer) listed does not bring it in.
    bus.EmitFromModemManager(modem9.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                             "av", 3, "s", modem_interface, "a{sv}", 1, "SignalQuality", "(ub)", 90u, 1, "as", 0);
    // Bodies of another form than ModemManager's.
    bus.EmitFromModemManager(PrivateSystemBus::kRoot, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "os",
                             "av", 2, "o", modem9.c_str(), "s", modem_interface);
    bus.EmitFromModemManager(PrivateSystemBus::kRoot, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", "o",
                             "av", 1, "o", modem0.c_str());
    bus.EmitFromModemManager(modem0.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged", "s", "av", 1,
                             "s", modem_interface);
    bus.EmitFromModemManager(modem0.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}",
                             "av", 2, "s", modem_interface, "a{sv}", 1, "SignalQuality", "(ub)", 91u, 1);
    // The same change from another name than ModemManager's.
    ASSERT_GE(sd_bus_emit_signal(bus.TestConnection(), modem0.c_str(), "org.freedesktop.DBus.Properties",
                                 "PropertiesChanged", "sa{sv}as", modem_interface, 1, "SignalQuality", "(ub)", 99u, 1,
                                 0),
              0);
    // Then a change of another property, which comes after all of the above.
    bus.Mock("SetState", "ui", 0u, kConnected);
    // Once this state change is seen, the earlier signals have been dealt with, so the checks
    // below are meaningful.
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().ConnectedModems().size() == 1u; }));
    EXPECT_EQ(driven.Percent(), 60u);
    EXPECT_FALSE(driven.watch.Modems().HasModem(modem9));
    EXPECT_TRUE(driven.watch.Modems().HasModem(modem0));
}

// An invalidated State makes the modem's connection unknown. Disconnect then refuses to ask it for
// a hang-up, but its bearer stays recorded for when the state returns.
TEST(ModemManagerWatch, AModemWhoseStateIsInvalidatedIsNoLongerConnectedAndTakesNoHangUp) {
    PrivateSystemBus bus;
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kConnected, 80u);
    bus.Mock("AddBearer", "uus", 0u, 4u, "wwan0");
    DrivenWatch driven;
    driven.watch.Start();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().CarrierOf("wwan0").has_value(); }));

    // ModemManager says the state changed without saying to what: it is not known now.
    bus.Mock("InvalidateModemProperty", "us", 0u, "State");
    bus.Mock("SetSignal", "uu", 0u, 40u);  // comes after the invalidation
    // Waiting for 40 % ensures the invalidation sent before it has been handled.
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 40u; }));
    EXPECT_TRUE(driven.watch.Modems().ConnectedModems().empty());
    EXPECT_FALSE(driven.watch.Disconnect("wwan0")) << "no hang-up asked of a modem not known to be connected";
    // The mock has recorded no Disconnect call on modem 0's bearers.
    EXPECT_TRUE(bus.DisconnectedBearers(0).empty());

    bus.Mock("SetState", "ui", 0u, kConnected);
    ASSERT_TRUE(driven.RunUntil([&] { return !driven.watch.Modems().ConnectedModems().empty(); }));
    EXPECT_TRUE(driven.watch.Modems().CarrierOf("wwan0").has_value()) << "its bearer was kept";
}

// Removing or adding only the Location interface must neither drop the modem nor touch its
// connection or signal.
TEST(ModemManagerWatch, ASecondaryInterfaceGoingOrComingKeepsTheModemAndItsSignal) {
    PrivateSystemBus bus;
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kConnected, 60u);
    bus.Mock("AddModem", "uiu", 1u, kRegistered, 20u);
    DrivenWatch driven;
    driven.watch.Start();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 60u && driven.watch.Modems().HasModem(kModem1); }));

    // Location disabled: InterfacesRemoved names that interface alone. A change of the
    // other modem comes after it.
    bus.Mock("RemoveModemInterface", "us", 0u, kLocationInterface);
    bus.Mock("SetState", "ui", 1u, kConnected);
    // Waiting on the other modem's state ensures the interface removal sent before it has been
    // handled.
    ASSERT_TRUE(driven.RunUntil([&] { return Connected(driven.watch.Modems(), kModem1); }));
    EXPECT_TRUE(driven.watch.Modems().HasModem(kModem0));
    EXPECT_TRUE(Connected(driven.watch.Modems(), kModem0));
    EXPECT_EQ(driven.Percent(), 60u);

    // Enabled again: InterfacesAdded with that interface alone, none of the modem's own.
    bus.Mock("AddModemInterface", "usa{sv}", 0u, kLocationInterface, 1, "Enabled", "u", 1u);
    bus.Mock("SetState", "ui", 1u, kRegistered);
    ASSERT_TRUE(driven.RunUntil([&] { return !Connected(driven.watch.Modems(), kModem1); }));
    EXPECT_TRUE(Connected(driven.watch.Modems(), kModem0));
    EXPECT_EQ(driven.Percent(), 60u);
}

// The first owner holds its answer to the listing call while a second owner takes the name. The
// first owner's late reply, naming Modem/7, must be discarded.
TEST(ModemManagerWatch, AnAnswerFromAnOwnerThatHasHandedItsNameOverIsIgnored) {
    PrivateSystemBus bus;
    const std::string first = bus.StartModemManager();
    bus.MockAt(first, "HoldAnswers", "s", "GetManagedObjects");
    bus.MockAt(first, "AddModem", "uiu", 7u, kRegistered, 100u);
    DrivenWatch driven;
    driven.watch.Start();
    // One held answer proves the listing call reached the first owner and is still pending.
    ASSERT_TRUE(driven.RunUntil([&] { return bus.MockNumberAt(first, "HeldAnswers") == 1u; }))
        << "the watch asked the first owner for its modems";

    const std::string second = bus.StartModemManager();
    ASSERT_NE(second, first);
    bus.MockAt(second, "AddModem", "uiu", 0u, kRegistered, 50u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 50u; }));
    EXPECT_EQ(driven.watch.Owner(), second);

    // The first owner answers now, listing its Modem/7; then the second adds Modem/1.
    bus.MockAt(first, "ReleaseAnswers", "");
    bus.MockAt(second, "AddModem", "uiu", 1u, kRegistered, 20u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().HasModem(kModem1); }));
    EXPECT_FALSE(driven.watch.Modems().HasModem(std::string(PrivateSystemBus::kRoot) + "/Modem/7"));
    EXPECT_TRUE(driven.watch.Modems().HasModem(kModem0));
    EXPECT_EQ(driven.Percent(), 50u);
}

// The bearer's GetAll is held unanswered, and each case ends it differently: the name moves to a
// new owner, the bus dies, or the watch is destroyed.
TEST(ModemManagerWatch, ABearerQuestionLeftUnansweredEndsWithItsOwnerTheBusOrTheWatch) {
    enum class Ending { kOwnerHandsOver, kBusKilled, kWatchEnds };
    const struct {
        const char* what;
        Ending ending;
    } cases[] = {
        {"the owner hands its name over, then answers", Ending::kOwnerHandsOver},
        {"the bus is killed, then comes back", Ending::kBusKilled},
        {"the watch ends, then the owner answers", Ending::kWatchEnds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateSystemBus bus;
        const std::string first = bus.StartModemManager();
        bus.MockAt(first, "HoldAnswers", "s", "GetAll");
        bus.MockAt(first, "AddModem", "uiu", 0u, kConnected, 80u);
        bus.MockAt(first, "AddBearer", "uus", 0u, 4u, "wwan0");
        // A short first retry lets the killed-bus case reconnect quickly.
        auto driven = std::make_unique<DrivenWatch>(ModemManagerWatch::Options{.first_retry_ms = 10});
        driven->watch.Start();
        ASSERT_TRUE(driven->RunUntil([&] { return bus.MockNumberAt(first, "HeldAnswers") == 1u; }));
        // The table reference is taken once. In the kWatchEnds case it is not used after the watch
        // is destroyed.
        const ModemTable& modems = driven->watch.Modems();

        switch (c.ending) {
            case Ending::kOwnerHandsOver: {
                // The same bearer, asked again of the new owner; the first one's answer,
                // naming another link, comes last.
                const std::string second = bus.StartModemManager();
                bus.MockAt(second, "AddModem", "uiu", 0u, kConnected, 80u);
                bus.MockAt(second, "AddBearer", "uus", 0u, 4u, "wwan1");
                // The new owner's bearer names wwan1. The first owner's late answer, naming wwan0,
                // must not replace it.
                ASSERT_TRUE(driven->RunUntil([&] { return modems.CarrierOf("wwan1").has_value(); }));
                bus.MockAt(first, "ReleaseAnswers", "");
                // A later event from the second owner is awaited, giving the released answer its
                // chance to arrive and be ignored.
                bus.MockAt(second, "SetSignal", "uu", 0u, 30u);
                ASSERT_TRUE(driven->RunUntil([&] { return driven->Percent() == 30u; }));
                EXPECT_TRUE(modems.CarrierOf("wwan1").has_value());
                EXPECT_FALSE(modems.CarrierOf("wwan0").has_value());
                break;
            }
            case Ending::kBusKilled:
                bus.KillBus();
                // A pending retry delay shows the watch has seen the bus go.
                ASSERT_TRUE(driven->RunUntil([&] { return driven->watch.RetryDelayMs().has_value(); }));
                bus.StartBus();
                bus.StartModemManager();
                bus.Mock("AddModem", "uiu", 0u, kConnected, 80u);
                bus.Mock("AddBearer", "uus", 0u, 4u, "wwan0");
                // The bearer is asked about again on the new connection and answered this time.
                ASSERT_TRUE(driven->RunUntil([&] { return modems.CarrierOf("wwan0").has_value(); }))
                    << "asked again on the new connection";
                break;
            case Ending::kWatchEnds:
                // What the sanitizers hold: nothing is called back, nothing is left behind.
                driven.reset();
                bus.MockAt(first, "ReleaseAnswers", "");
                break;
        }
    }
}

// A listener that queues connections but never reads them. Start must return, the descriptor must
// wait among the polled ones, and the watch must never count the bus as reached or report a
// change.
TEST(ModemManagerWatch, ABusThatNeverAnswersBlocksNothing) {
    // A socket that takes connections into its backlog and never reads a byte of them.
    char folder[] = "/tmp/vantlow-silent-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string path = std::string(folder) + "/bus";
    host::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

    DrivenWatch driven;
    driven.watch.Start();  // returns: a blocking open would hang here
    // Twenty rounds of a 5 ms poll bound the test to about 100 ms of waiting.
    for (int i = 0; i < 20; ++i) {
        std::vector<pollfd> fds;
        driven.watch.WatchDescriptors(fds);
        ASSERT_FALSE(fds.empty()) << "the bus's descriptor waits on the one wait";
        if (::poll(fds.data(), fds.size(), 5) > 0)
            for (const pollfd& fd : fds)
                if (fd.revents) driven.watch.DescriptorReady(fd.fd, fd.revents);
    }
    EXPECT_FALSE(driven.watch.Reached());
    EXPECT_EQ(driven.changes, 0);
    ::unlink(path.c_str());
    ::rmdir(folder);
}

// The watch reaches the bus before ModemManager exists and follows its name owner from there.
// Stopping it clears the owner and the signal, and starting it again brings its modems back. This
// needs no new bus attempt, so Attempts stays 1, and nothing is printed.
TEST(ModemManagerWatch, ModemManagerStoppingAndStartingIsFollowedWithoutAWord) {
    PrivateSystemBus bus;
    CapturedStderr errors;
    DrivenWatch driven;
    driven.watch.Start();  // before ModemManager runs
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Reached(); }));
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kRegistered, 100u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 100u; })) << "NameOwnerChanged: it started";

    bus.StopModemManager();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Owner().empty(); })) << "it stopped";
    EXPECT_EQ(driven.Percent(), std::nullopt);

    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 3u, kRegistered, 50u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 50u; })) << "it started again, its modem anew";
    EXPECT_EQ(driven.watch.Attempts(), 1) << "the bus itself stayed";
    EXPECT_TRUE(errors.Lines().empty());
}

// The retry delay doubles from the first to the longest, 10, 20, 40, and then stays there. A
// successful connection resets it, so the next loss starts again at 10. Each loss of the bus
// prints one line; failed attempts print nothing.
TEST(ModemManagerWatch, ALostBusIsToldAndTriedAgainAfterDelaysThatGrowAndStartOverOnceReached) {
    PrivateSystemBus bus;
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kRegistered, 100u);
    CapturedStderr errors;
    DrivenWatch driven({.first_retry_ms = 10, .longest_retry_ms = 40});
    driven.watch.Start();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 100u; }));

    bus.StopModemManager();
    bus.StopBus();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.RetryDelayMs().has_value(); })) << "the loss is seen";
    EXPECT_EQ(driven.Percent(), std::nullopt);
    // The delay after each attempt in a row that failed: the one that lost the bus, then
    // four that did not reach it.
    std::map<int, uint32_t> delays;
    // Delays are keyed by the attempt count, so many polls during one attempt overwrite a single
    // entry.
    ASSERT_TRUE(driven.RunUntil([&] {
        if (const auto delay = driven.watch.RetryDelayMs()) delays[driven.watch.Attempts()] = *delay;
        return delays.size() >= 5;
    }));
    EXPECT_EQ(delays, (std::map<int, uint32_t>{{1, 10}, {2, 20}, {3, 40}, {4, 40}, {5, 40}}))
        << "doubling up to the longest";
    const auto lines = errors.Lines();
    ASSERT_EQ(lines.size(), 1u) << "one line for the lost bus, none for the failed attempts";
    EXPECT_EQ(lines[0].rfind("vantlow: the system bus: ", 0), 0u) << lines[0];

    bus.StartBus();
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kRegistered, 34u);
    ASSERT_TRUE(driven.RunUntil([&] { return driven.Percent() == 34u; })) << "reached again";
    EXPECT_EQ(driven.watch.RetryDelayMs(), std::nullopt);
    EXPECT_EQ(errors.Lines().size(), 1u);

    // Lost once more: told again, and tried again after the shortest delay.
    bus.StopBus();
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.RetryDelayMs().has_value(); }));
    EXPECT_EQ(driven.watch.RetryDelayMs(), 10u);
    EXPECT_EQ(driven.Percent(), std::nullopt);
    EXPECT_EQ(errors.Lines().size(), 2u);
}

// A connection dropped before the Hello is answered never reached the bus. Its delays therefore
// keep doubling from the first, 5, 10, 20, 20, without starting over, and nothing is printed.
TEST(ModemManagerWatch, ABusThatDropsTheConnectionBeforeAnyAnswerWasNeverReached) {
    const struct {
        const char* what;
        DroppingBus::Drop drop;
    } cases[] = {
        {"dropped at once", DroppingBus::Drop::kAtOnce},
        {"dropped after the authentication, before the Hello's answer", DroppingBus::Drop::kAfterAuthentication},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DroppingBus dropping(c.drop);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", dropping.Address().c_str(), 1);
        CapturedStderr errors;
        DrivenWatch driven({.first_retry_ms = 5, .longest_retry_ms = 20});
        driven.watch.Start();
        // Each attempt's delay: a bus never reached is no bus lost, whose next attempt
        // would come after the shortest delay again.
        std::map<int, uint32_t> delays;
        ASSERT_TRUE(driven.RunUntil([&] {
            // The dropping bus has no thread of its own, so it is served on each round.
            dropping.Serve();
            if (const auto delay = driven.watch.RetryDelayMs()) delays[driven.watch.Attempts()] = *delay;
            return delays.size() >= 4;
        }));
        EXPECT_EQ(delays, (std::map<int, uint32_t>{{1, 5}, {2, 10}, {3, 20}, {4, 20}}));
        // At least one drop per attempt.
        EXPECT_GE(dropping.Dropped(), 4);
        EXPECT_FALSE(driven.watch.Reached());
        EXPECT_EQ(driven.changes, 0);
        EXPECT_TRUE(errors.Lines().empty()) << errors.Lines().front();
    }
}

// With no usable bus, Start's first attempt fails at once, so the first delay is already set when
// Start returns. By the fourth attempt the delay has reached its longest, and nothing is printed.
TEST(ModemManagerWatch, NoBusAtAllIsRetriedQuietlyAndNeverBlocks) {
    const struct {
        const char* what;
        const char* address;
    } cases[] = {
        {"no socket there", "unix:path=/nonexistent/vantlow/system_bus_socket"},
        {"an address that means nothing", "nonsense:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", c.address, 1);
        CapturedStderr errors;
        DrivenWatch driven({.first_retry_ms = 5, .longest_retry_ms = 20});
        driven.watch.Start();
        EXPECT_EQ(driven.watch.RetryDelayMs(), 5u);
        ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Attempts() >= 4; }));
        EXPECT_EQ(driven.watch.RetryDelayMs(), 20u);
        EXPECT_EQ(driven.Percent(), std::nullopt);
        EXPECT_EQ(driven.changes, 0);
        EXPECT_TRUE(errors.Lines().empty());
    }
}

// Disconnect maps a link name to the bearer that carries it. It returns true once the request is
// sent, whether or not ModemManager agrees. A refusal is only recorded by the mock, leaves the
// modem connected, and prints nothing.
TEST(ModemManagerWatch, AHangUpAsksTheModemToDisconnectItsBearerAndARefusalIsQuiet) {
    PrivateSystemBus bus;
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kConnected, 80u);
    bus.Mock("AddBearer", "uus", 0u, 4u, "wwan0");
    CapturedStderr errors;
    DrivenWatch driven;
    driven.watch.Start();
    const std::string bearer = std::string(PrivateSystemBus::kRoot) + "/Bearer/4";
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().CarrierOf("wwan0").has_value(); }));
    EXPECT_FALSE(driven.watch.Disconnect("eth0")) << "a link no modem carries";

    bus.Mock("RefuseDisconnect", "b", 1);
    ASSERT_TRUE(driven.watch.Disconnect("wwan0"));
    ASSERT_TRUE(driven.RunUntil([&] { return bus.DisconnectedBearers(0) == std::vector<std::string>{bearer}; }));
    EXPECT_EQ(driven.watch.Modems().ConnectedModems().size(), 1u) << "refused: still connected";

    bus.Mock("RefuseDisconnect", "b", 0);
    ASSERT_TRUE(driven.watch.Disconnect("wwan0"));
    ASSERT_TRUE(driven.RunUntil([&] { return driven.watch.Modems().ConnectedModems().empty(); }));
    // Both requests reached the mock, the refused one and the accepted one.
    EXPECT_EQ(bus.DisconnectedBearers(0).size(), 2u);
    EXPECT_FALSE(driven.watch.Disconnect("wwan0")) << "nothing carries it any more";
    EXPECT_TRUE(errors.Lines().empty());
}

// The live device on a fixture machine with a WWAN link up, watching the stand-in.
class LiveDeviceWithModems : public ::testing::Test {
protected:
    // The tree holds a loopback link and a WWAN link, with "DEVTYPE=wwan" in its uevent. The home
    // is "/", which exists. The device is attached before the shell is built and started last.
    // Start's own registry notices are then cleared, so tests count only theirs.
    LiveDeviceWithModems() {
        tree.AddLink({.name = "lo", .ifindex = 1, .type = 772, .flags = "0x9", .operstate = "unknown"});
        tree.AddLink({.name = "wwan0", .ifindex = 5, .type = 519, .flags = "0x1091", .operstate = "unknown",
                      .uevent = "DEVTYPE=wwan\n"});
        LiveDeviceOptions options;
        options.machine.root = tree.Root();
        options.machine.home = "/";
        options.link_events = &events;
        options.module_path = [] { return std::u16string(u"/usr/bin/vantlow"); };
        options.watch_modems = true;
        device.emplace(std::move(options));
        host::AttachDevice(&*device);
        shell.emplace(host::ScreenSize{480, 640}, host::shell::TaskbarKind::None);
        device->Start();
        g_registry_notices.clear();
    }
    // Tear-down runs in the reverse order of construction: the notification is closed first and
    // the host state is reset last.
    ~LiveDeviceWithModems() override {
        if (notify) RegistryCloseNotification(notify);
        shell.reset();
        host::AttachDevice(nullptr);
        device.reset();
        host::ResetHost();
    }

    // The one wait and the work it queued, until `done` holds.
    template <class Condition>
    bool RunUntil(Condition done) {
        // The device's watch runs through the host's one wait, so each round waits up to 20 ms and
        // then runs the tasks it queued.
        return PrivateSystemBus::Eventually([&] {
            host::WaitForWork(uint64_t{20});
            host::RunHostTasks();
            return done();
        });
    }
    // A failed read, which is how an absent value shows here, gives nullopt.
    static std::optional<DWORD> Strength() {
        DWORD value = 0;
        if (RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib", u"RFStrength", &value) != S_OK)
            return std::nullopt;
        return value;
    }
    static DWORD Cellular() {
        DWORD value = 0xDEAD;
        RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Cellular", u"Count", &value);
        return value;
    }

    PrivateSystemBus bus;
    FixtureTree tree;
    FakeLinkEvents events;  // never fired: links come from the tree
    std::optional<LiveDevice> device;
    std::optional<host::shell::Shell> shell;
    HREGNOTIFY notify = nullptr;
};

// 100 % is six bars, and 92 % stays six, so neither that nor the state change publishes anything.
// 17 % gives one bar. Exactly two notices come, 6 then 1, and when ModemManager stops a third
// notice carries no data.
TEST_F(LiveDeviceWithModems, RfStrengthIsPublishedAsBarsAndNotifiedOnlyWhenItChanges) {
    // Before any modem: the key stands, so a meter may watch it; the value is absent.
    ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib", u"RFStrength", RecordRegistryNotice,
                                     0, nullptr, &notify),
              S_OK);
    EXPECT_EQ(Strength(), std::nullopt);

    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kRegistered, 100u);
    ASSERT_TRUE(RunUntil([] { return Strength() == 6u; }));
    // A change that leaves the bars as they were (100 % to 92 %, or another property) is
    // no change of the value.
    bus.Mock("SetSignal", "uu", 0u, 92u);
    bus.Mock("SetState", "ui", 0u, kRegistered + 1);
    bus.Mock("SetSignal", "uu", 0u, 17u);
    ASSERT_TRUE(RunUntil([] { return Strength() == 1u; }));
    ASSERT_EQ(g_registry_notices.size(), 2u);
    EXPECT_EQ(g_registry_notices[0].value, 6u);
    EXPECT_EQ(g_registry_notices[1].value, 1u);

    bus.StopModemManager();
    ASSERT_TRUE(RunUntil([] { return !Strength(); })) << "no ModemManager: absent again";
    ASSERT_EQ(g_registry_notices.size(), 3u);
    EXPECT_FALSE(g_registry_notices[2].had_data);
}

// The WWAN link alone counts one. A connected modem whose bearer names that link is the same
// connection, not a second. A connected modem with no link adds one, registered takes it away, and
// stopping ModemManager leaves the link's one.
TEST_F(LiveDeviceWithModems, TheCellularCountHoldsEachConnectionOnce) {
    EXPECT_EQ(Cellular(), 1u) << "the WWAN link";
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kConnected, 50u);
    bus.Mock("AddBearer", "uus", 0u, 0u, "wwan0");
    ASSERT_TRUE(RunUntil([&] { return device->Modems()->Modems().CarrierOf("wwan0").has_value(); }));
    EXPECT_EQ(Cellular(), 1u) << "the modem's bearer names the WWAN link: one connection";

    bus.Mock("AddModem", "uiu", 1u, kConnected, 50u);
    ASSERT_TRUE(RunUntil([] { return Cellular() == 2u; })) << "a second modem without a link of its own";
    bus.Mock("SetState", "ui", 1u, kRegistered);
    ASSERT_TRUE(RunUntil([] { return Cellular() == 1u; }));
    bus.StopModemManager();
    ASSERT_TRUE(RunUntil([&] { return device->Modems()->Owner().empty(); }));
    EXPECT_EQ(Cellular(), 1u);
}

TEST_F(LiveDeviceWithModems, ABusKilledOutrightTakesTheSignalAndTheModemsConnectionsWithIt) {
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kConnected, 50u);
    bus.Mock("AddModem", "uiu", 1u, kConnected, 50u);
    // 50 % is three bars. The count is the link plus the two connected modems, since neither has a
    // bearer naming the link.
    ASSERT_TRUE(RunUntil([] { return Strength() == 3u && Cellular() == 3u; })) << "the WWAN link and two modems";

    // Nobody says goodbye: ModemManager's name is never released on the bus.
    bus.KillBus();
    ASSERT_TRUE(RunUntil([&] { return device->Modems()->RetryDelayMs().has_value(); })) << "the loss is seen";
    EXPECT_EQ(Strength(), std::nullopt);
    EXPECT_EQ(Cellular(), 1u);
}

TEST_F(LiveDeviceWithModems, RasHangUpOfAModemsLinkGoesToModemManager) {
    bus.StartModemManager();
    bus.Mock("AddModem", "uiu", 0u, kConnected, 50u);
    bus.Mock("AddBearer", "uus", 0u, 7u, "wwan0");
    ASSERT_TRUE(RunUntil([&] { return device->Modems()->Modems().CarrierOf("wwan0").has_value(); }));
    // Room for two entries, with the first entry's size set as the enumeration call expects. The
    // link and the modem's bearer on it come back as one connection.
    RASCONNW connections[2]{};
    connections[0].dwSize = sizeof(RASCONNW);
    DWORD bytes = sizeof connections, count = 0;
    ASSERT_EQ(RasEnumConnectionsW(connections, &bytes, &count), 0u);
    ASSERT_EQ(count, 1u);
    // A zero return means the hang-up request was sent; the mock's record of Bearer/7 confirms it
    // reached ModemManager.
    EXPECT_EQ(RasHangUpW(connections[0].hrasconn), 0u) << "the request went out";
    const std::string bearer = std::string(PrivateSystemBus::kRoot) + "/Bearer/7";
    ASSERT_TRUE(RunUntil([&] { return bus.DisconnectedBearers(0) == std::vector<std::string>{bearer}; }));
}

}  // namespace
