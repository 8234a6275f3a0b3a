// tests/tray: desktop notifications against a stand-in server on a private session bus:
// the button chosen comes back, a close without one says so, signals from anyone but the
// server that showed it or about a button never offered change nothing, and a bus without
// a server is told.
#include <gtest/gtest.h>

#include <optional>

#include "host/views/tray/notifications_client.h"
#include "session_bus_fixture.h"

namespace tray_test {
namespace {

using host::tray::NotificationAction;
using host::tray::NotificationOutcome;
using host::tray::NotificationsClient;
using host::tray::SessionBus;
using Kind = NotificationOutcome::Kind;

// Interface name under which the server object exports its methods at NotificationsClient::kPath
// and under which Emit sends its signals.
constexpr char kServerInterface[] = "org.freedesktop.Notifications";

// A notification server of the test's own: it numbers what it is shown and closes on request.
class StandInServer {
public:
    // One Notify call as received: the id this server handed back, the two texts, and the action
    // strings in the flat order they arrived, key then label for each button.
    struct Shown {
        uint32_t id;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
    };

    // The object is exported before the name is requested, so a Notify routed by the name already
    // finds its handler; a failed ASSERT here only returns from Start, and the calling test goes
    // on.
    void Start() {
        bus_ = PrivateSessionBus::Connect();
        sd_bus_slot* slot = nullptr;
        ASSERT_GE(sd_bus_add_object_vtable(bus_.get(), &slot, NotificationsClient::kPath, kServerInterface, kTable, this), 0);
        object_.reset(slot);
        ASSERT_GE(sd_bus_request_name(bus_.get(), NotificationsClient::kService, 0), 0);
    }
    // Dropping the object and then the connection is how a test makes the server leave the bus
    // while its notifications are still showing.
    void Stop() {
        object_.reset();
        bus_.reset();
    }
    sd_bus* Get() const { return bus_.get(); }
    const std::vector<Shown>& ShownSoFar() const { return shown_; }
    std::vector<uint32_t> Closed() const { return closed_; }

    // A signal as any connection may send it: the server itself, or another.
    static void Emit(sd_bus* from, const char* member, uint32_t id, const std::string& key_or_reason) {
        // The member picks the signature: ActionInvoked carries the id and an action key as "us";
        // any other member carries the id and a reason parsed from the decimal string as "uu", so
        // a non-numeric string throws from std::stoul.
        if (std::string_view(member) == "ActionInvoked")
            ASSERT_GE(sd_bus_emit_signal(from, NotificationsClient::kPath, kServerInterface, member, "us", id,
                                         key_or_reason.c_str()),
                      0);
        else
            ASSERT_GE(sd_bus_emit_signal(from, NotificationsClient::kPath, kServerInterface, member, "uu", id,
                                         static_cast<uint32_t>(std::stoul(key_or_reason))),
                      0);
    }

private:
    // Only the leading fields and the action array are read; the hints and timeout stay unread. A
    // negative read result is returned as is, and sd-bus then answers with an error instead of an
    // id.
    static int Notify(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* server = static_cast<StandInServer*>(userdata);
        const char* app = nullptr;
        uint32_t replaces = 0;
        const char* icon = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        char** actions = nullptr;
        int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
        if (r >= 0) r = sd_bus_message_read_strv(m, &actions);
        if (r < 0) return r;
        // Ids are pre-incremented from zero, so the first notification gets 1 and the second 2;
        // summary and body are copied out of the message here.
        Shown shown{++server->next_id_, summary, body, {}};
        // sd_bus_message_read_strv allocates each string and the array, so every entry is freed
        // after its copy and the array last; a null array yields no actions.
        for (char** action = actions; action && *action; ++action) {
            shown.actions.emplace_back(*action);
            free(*action);
        }
        free(actions);
        server->shown_.push_back(shown);
        return sd_bus_reply_method_return(m, "u", shown.id);
    }
    // Any id is recorded, shown or not; the close signal with reason 3 is queued before the empty
    // reply, so it leaves the server first.
    static int Close(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* server = static_cast<StandInServer*>(userdata);
        uint32_t id = 0;
        const int r = sd_bus_message_read(m, "u", &id);
        if (r < 0) return r;
        server->closed_.push_back(id);
        sd_bus_emit_signal(server->bus_.get(), NotificationsClient::kPath, kServerInterface, "NotificationClosed",
                           "uu", id, 3u);
        return sd_bus_reply_method_return(m, "");
    }
    static constexpr sd_bus_vtable kTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("CloseNotification", "u", "", Close, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    // Declared before object_, so on destruction the slot is released before its connection.
    BusConnection bus_;
    BusSlot object_;
    uint32_t next_id_ = 0;
    std::vector<Shown> shown_;
    std::vector<uint32_t> closed_;
};

class NotificationsTest : public PrivateSessionBus {
protected:
    void SetUp() override {
        PrivateSessionBus::SetUp();
        // Opened only after the base SetUp has pointed DBUS_SESSION_BUS_ADDRESS at the private
        // daemon, so the client joins that bus.
        ASSERT_EQ(connection_.Open("tray-test"), 0);
        client_.emplace(connection_.Get(), "vantlow");
        ASSERT_EQ(client_->Start(), 0);
    }
    void TearDown() override {
        client_.reset();
        PrivateSessionBus::TearDown();
    }

    // A box with two buttons, shown; its outcome lands in `outcome`.
    uint64_t ShowBox(std::optional<NotificationOutcome>& outcome) {
        return client_->Notify("Disconnect?", "The cellular link stays up otherwise.",
                               {{"yes", "Disconnect"}, {"no", "Keep"}},
                               [&outcome](const NotificationOutcome& o) { outcome = o; });
    }
    bool UntilOutcome(std::optional<NotificationOutcome>& outcome, std::vector<sd_bus*> others) {
        return Until([&] { return outcome.has_value(); }, {&connection_}, others);
    }
    // Everything `from` sent the client before now was handled: the client answers a
    // ping from it only after what came before.
    void Settle(sd_bus* from, std::vector<sd_bus*> others) {
        // Call adds from to the driven connections, so the pinging side is processed without being
        // listed.
        BusMessage answer = Call(from, UniqueName(connection_.Get()), "/", "org.freedesktop.DBus.Peer", "Ping",
                                 nullptr, {&connection_}, std::move(others));
        ASSERT_TRUE(answer && !sd_bus_message_is_method_error(answer.get(), nullptr));
    }
    // The server is driven too, since it must answer Notify before the ticket can count as
    // showing.
    bool UntilShowing(uint64_t ticket, sd_bus* server) {
        return Until([&] { return client_->Showing(ticket); }, {&connection_}, {server});
    }

    SessionBus connection_;
    std::optional<NotificationsClient> client_;
};

TEST_F(NotificationsTest, TheChosenButtonComesBackOnce) {
    StandInServer server;
    server.Start();
    std::optional<NotificationOutcome> outcome;
    const uint64_t ticket = ShowBox(outcome);
    ASSERT_NE(ticket, 0u);
    ASSERT_TRUE(UntilShowing(ticket, server.Get()));
    ASSERT_EQ(server.ShownSoFar().size(), 1u);
    const StandInServer::Shown& shown = server.ShownSoFar()[0];
    EXPECT_EQ(shown.summary, "Disconnect?");
    EXPECT_EQ(shown.actions, (std::vector<std::string>{"yes", "Disconnect", "no", "Keep"}));

    StandInServer::Emit(server.Get(), "ActionInvoked", shown.id, "no");
    ASSERT_TRUE(UntilOutcome(outcome, {server.Get()}));
    EXPECT_EQ(outcome->kind, Kind::kChosen);
    // The key comes back, not the label.
    EXPECT_EQ(outcome->action, "no");
    // The server's close after the choice is no second outcome.
    outcome.reset();
    StandInServer::Emit(server.Get(), "NotificationClosed", shown.id, "2");
    Settle(server.Get(), {});
    EXPECT_FALSE(outcome);
    EXPECT_EQ(client_->Pending(), 0u);
}

TEST_F(NotificationsTest, AClosedNotificationIsNoChoiceWhoeverClosedIt) {
    StandInServer server;
    server.Start();
    std::optional<NotificationOutcome> dismissed;
    std::optional<NotificationOutcome> closed_by_us;
    const uint64_t theirs = ShowBox(dismissed);
    // Both Notify calls leave the client's single connection in order, so ShownSoFar()[0] belongs
    // to theirs and [1] to ours.
    const uint64_t ours = ShowBox(closed_by_us);
    ASSERT_TRUE(UntilShowing(theirs, server.Get()));
    ASSERT_TRUE(UntilShowing(ours, server.Get()));
    ASSERT_EQ(server.ShownSoFar().size(), 2u);

    // A close from the server's side settles only the first box; the second stays pending.
    StandInServer::Emit(server.Get(), "NotificationClosed", server.ShownSoFar()[0].id, "2");
    ASSERT_TRUE(UntilOutcome(dismissed, {server.Get()}));
    EXPECT_EQ(dismissed->kind, Kind::kClosedWithoutChoice);
    EXPECT_FALSE(closed_by_us);

    ASSERT_TRUE(client_->Close(ours));
    ASSERT_TRUE(UntilOutcome(closed_by_us, {server.Get()}));
    EXPECT_EQ(closed_by_us->kind, Kind::kClosedWithoutChoice);
    EXPECT_EQ(server.Closed(), (std::vector<uint32_t>{server.ShownSoFar()[1].id}));
    // The outcome has been given, so the ticket no longer names a live notification and a second
    // Close is refused.
    EXPECT_FALSE(client_->Close(ours));
}

// Closed by the program before the server even answered: the close follows the answer.
TEST_F(NotificationsTest, AClosePutBeforeTheServerAnsweredFollowsTheAnswer) {
    StandInServer server;
    server.Start();
    std::optional<NotificationOutcome> outcome;
    const uint64_t ticket = ShowBox(outcome);
    // The server has not answered yet; the close is accepted, and the server still sees one Notify
    // followed by CloseNotification for the id it returned.
    ASSERT_TRUE(client_->Close(ticket));
    ASSERT_TRUE(UntilOutcome(outcome, {server.Get()}));
    EXPECT_EQ(outcome->kind, Kind::kClosedWithoutChoice);
    ASSERT_EQ(server.ShownSoFar().size(), 1u);
    EXPECT_EQ(server.Closed(), (std::vector<uint32_t>{server.ShownSoFar()[0].id}));
}

TEST_F(NotificationsTest, SignalsFromAnotherSenderOrOfAButtonNeverOfferedChangeNothing) {
    StandInServer server;
    server.Start();
    BusConnection impostor = Connect();
    std::optional<NotificationOutcome> outcome;
    ASSERT_TRUE(UntilShowing(ShowBox(outcome), server.Get()));
    const uint32_t id = server.ShownSoFar().at(0).id;

    // Right id and member, but sent by a connection that does not own the server's name.
    StandInServer::Emit(impostor.get(), "ActionInvoked", id, "no");
    StandInServer::Emit(impostor.get(), "NotificationClosed", id, "2");
    // The ping follows the two signals from the same connection, so once it is answered the client
    // has handled both.
    Settle(impostor.get(), {server.Get()});
    // "default" was never offered as a button and id + 1 was never shown, even though both come
    // from the real server.
    StandInServer::Emit(server.Get(), "ActionInvoked", id, "default");
    StandInServer::Emit(server.Get(), "ActionInvoked", id + 1, "no");
    Settle(server.Get(), {impostor.get()});
    EXPECT_FALSE(outcome);

    StandInServer::Emit(server.Get(), "ActionInvoked", id, "yes");
    ASSERT_TRUE(UntilOutcome(outcome, {server.Get()}));
    EXPECT_EQ(outcome->action, "yes");
}

TEST_F(NotificationsTest, AServerThatGoesClosesItsNotificationsWithoutAChoice) {
    StandInServer server;
    server.Start();
    std::optional<NotificationOutcome> outcome;
    ASSERT_TRUE(UntilShowing(ShowBox(outcome), server.Get()));
    server.Stop();
    ASSERT_TRUE(UntilOutcome(outcome, {}));
    EXPECT_EQ(outcome->kind, Kind::kClosedWithoutChoice);
}

TEST_F(NotificationsTest, NoServerIsTold) {
    std::optional<NotificationOutcome> outcome;
    // Nobody owns the notification service on this bus, yet a nonzero ticket is still returned and
    // nothing is left pending afterwards.
    ASSERT_NE(ShowBox(outcome), 0u);
    ASSERT_TRUE(UntilOutcome(outcome, {}));
    EXPECT_EQ(outcome->kind, Kind::kNoServer);
    EXPECT_EQ(client_->Pending(), 0u);
}

// A server that answers Notify with something else than an id fails the notification.
TEST_F(NotificationsTest, AMalformedAnswerFailsTheNotification) {
    BusConnection server = Connect();
    // Capture-free, so unary plus turns it into the plain function pointer SD_BUS_METHOD needs;
    // the table declares "s" as the reply so sd-bus lets a string go where the client expects an
    // id.
    const auto wrong = [](sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "s", "?"); };
    const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "s", +wrong, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    sd_bus_slot* slot = nullptr;
    ASSERT_GE(sd_bus_add_object_vtable(server.get(), &slot, NotificationsClient::kPath, kServerInterface, table, nullptr), 0);
    // Declared after table, so the slot goes before the table it points into.
    const BusSlot object(slot);
    ASSERT_GE(sd_bus_request_name(server.get(), NotificationsClient::kService, 0), 0);
    std::optional<NotificationOutcome> outcome;
    ShowBox(outcome);
    ASSERT_TRUE(UntilOutcome(outcome, {server.get()}));
    EXPECT_EQ(outcome->kind, Kind::kFailed);
}

}  // namespace
}  // namespace tray_test
