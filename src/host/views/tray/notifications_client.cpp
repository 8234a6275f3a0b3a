// host/views/tray: NotificationsClient: Notify's answer names the server (its unique
// name) and the id; only that server's signals about that id finish a notification, an
// action only when it is one of the buttons offered.
#include "host/views/tray/notifications_client.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/bus/bus_driver.h"

namespace host::tray {

namespace {

// Neither rule names a sender, so these signals arrive from any server; FindById then keeps only
// those whose sender and id match a pending notification.
constexpr char kActionMatch[] =
    "type='signal',path='/org/freedesktop/Notifications',interface='org.freedesktop.Notifications',"
    "member='ActionInvoked'";
constexpr char kClosedMatch[] =
    "type='signal',path='/org/freedesktop/Notifications',interface='org.freedesktop.Notifications',"
    "member='NotificationClosed'";
// Let the server decide how long it shows.
constexpr int32_t kServerTimeout = -1;

}  // namespace

// One notification, from Notify until its outcome. It lives in pending_, and its address is the
// userdata of its Notify call. The unique_ptr keeps that address fixed while the vector grows.
struct NotificationsClient::Notification {
    NotificationsClient* client;
    uint64_t ticket;
    std::vector<std::string> keys;
    Done done;
    bus::BusSlot call;   // Notify, until its answer
    std::string server;  // the unique name that answered
    uint32_t id = 0;     // the server's id, 0 until it answered
    // Set by Close. When the answer has not come yet, Answer sends CloseNotification as soon as it
    // learns the server and the id.
    bool close_asked = false;
};

struct NotificationsClient::Handlers {
    static int Answer(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* notification = static_cast<Notification*>(userdata);
        NotificationsClient* client = notification->client;
        // The call ends with this answer, so its slot is let go first. Finish below may destroy
        // the notification.
        notification->call.reset();
        if (const sd_bus_error* error = sd_bus_message_get_error(m)) {
            // Errors saying nothing owns or can start the service mean there is no server
            // (kNoServer). Any other error is kFailed. The detail is the error's message, else its
            // name, else empty.
            const bool no_server = sd_bus_error_has_names(error, SD_BUS_ERROR_SERVICE_UNKNOWN,
                                                          SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_NO_REPLY) ||
                                   sd_bus_error_has_name(error, "org.freedesktop.DBus.Error.Spawn.ServiceNotFound");
            NotificationOutcome outcome{no_server ? NotificationOutcome::Kind::kNoServer
                                                  : NotificationOutcome::Kind::kFailed,
                                        "", error->message ? error->message : (error->name ? error->name : "")};
            client->Finish(notification, std::move(outcome));
            return 0;
        }
        const char* sender = sd_bus_message_get_sender(m);
        uint32_t id = 0;
        // Without a sender or an id, later signals could not be matched to this notification. An
        // id of 0 is refused because 0 is what marks "not answered" everywhere else.
        if (!sender || sd_bus_message_read_basic(m, 'u', &id) <= 0 || id == 0) {
            client->Finish(notification, {NotificationOutcome::Kind::kFailed, "", "the server's answer had no id"});
            return 0;
        }
        // From now on the unique name and the id together pick out this notification's signals. A
        // Close that came before the answer is sent now.
        notification->server = sender;
        notification->id = id;
        if (notification->close_asked) client->SendClose(*notification);
        return 0;
    }

    static int ActionInvoked(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* client = static_cast<NotificationsClient*>(userdata);
        uint32_t id = 0;
        const char* key = nullptr;
        if (sd_bus_message_read(m, "us", &id, &key) <= 0) return 0;
        // FindById compares the signal's sender as well, so another server's notification with the
        // same id is not mistaken for this one.
        Notification* notification = client->FindById(m, id);
        // A key that was not offered (a server's own "default", say) is no choice.
        if (!notification || std::find(notification->keys.begin(), notification->keys.end(), key) ==
                                 notification->keys.end())
            return 0;
        client->Finish(notification, {NotificationOutcome::Kind::kChosen, key, ""});
        return 0;
    }

    static int Closed(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* client = static_cast<NotificationsClient*>(userdata);
        uint32_t id = 0;
        uint32_t reason = 0;
        if (sd_bus_message_read(m, "uu", &id, &reason) <= 0) return 0;
        // Whatever reason the server gives, the outcome is the same kClosedWithoutChoice.
        if (Notification* notification = client->FindById(m, id))
            client->Finish(notification, {NotificationOutcome::Kind::kClosedWithoutChoice, "", ""});
        return 0;
    }

    // A server that went takes its notifications with it.
    static int OwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* client = static_cast<NotificationsClient*>(userdata);
        const std::optional<bus::NameOwnerChange> change = bus::ReadNameOwnerChanged(m, kService);
        // An empty old owner means a server arrived, which ends nothing.
        if (!change || change->old_owner.empty()) return 0;
        const std::string& before = change->old_owner;
        // The search restarts after each Finish. Finish erases from pending_, and the callback may
        // add to it; either would invalidate an iterator. Notifications still without an id are
        // left to their Notify call's answer.
        for (;;) {
            const auto gone = std::find_if(client->pending_.begin(), client->pending_.end(),
                                           [&](const auto& n) { return n->id != 0 && n->server == before; });
            if (gone == client->pending_.end()) break;
            client->Finish(gone->get(), {NotificationOutcome::Kind::kClosedWithoutChoice, "", "the server went"});
        }
        return 0;
    }
};

NotificationsClient::NotificationsClient(sd_bus* bus, std::string app_name)
    : bus_(bus), app_name_(std::move(app_name)) {}

// The calls are cancelled before the matches go: nothing calls back afterwards.
NotificationsClient::~NotificationsClient() { pending_.clear(); }

int NotificationsClient::Start() {
    // Starting again does nothing. A failed add resets all three slots, so the client listens for
    // all the signals or none, and Start may be tried again.
    if (action_match_) return 0;
    const std::string owner_match = bus::NameOwnerChangedMatch(kService);
    const char* const rules[] = {kActionMatch, kClosedMatch, owner_match.c_str()};
    sd_bus_message_handler_t handlers[] = {Handlers::ActionInvoked, Handlers::Closed, Handlers::OwnerChanged};
    bus::BusSlot* slots[] = {&action_match_, &closed_match_, &owner_match_};
    for (std::size_t i = 0; i < std::size(rules); ++i) {
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_add_match_async(bus_, &slot, rules[i], handlers[i], nullptr, this);
        if (r < 0) {
            for (bus::BusSlot* owned : slots) owned->reset();
            return r;
        }
        slots[i]->reset(slot);
    }
    return 0;
}

uint64_t NotificationsClient::Notify(const std::string& summary, const std::string& body,
                                     const std::vector<NotificationAction>& actions, Done done) {
    // The ticket is next_ticket_, which starts at 1 and advances only after a successful send.
    // That leaves 0 free to mean failure. Example: two successes return 1 and 2; a failure between
    // them returns 0 and leaves the counter at 2.
    auto notification = std::make_unique<Notification>(Notification{this, next_ticket_, {}, std::move(done), nullptr, "", 0, false});
    sd_bus_message* made = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &made, kService, kPath, kService, "Notify");
    // On any failure the notification is dropped before it reaches pending_, so `done` never runs.
    if (r < 0) return 0;
    const bus::BusMessage call(made);
    // The application name, 0 as the id to replace (so a new notification), an empty icon name,
    // then the summary and the body.
    r = sd_bus_message_append(made, "susss", app_name_.c_str(), 0u, "", summary.c_str(), body.c_str());
    // as: key, label, key, label...
    if (r >= 0) r = sd_bus_message_open_container(made, 'a', "s");
    for (const NotificationAction& action : actions) {
        if (r >= 0) r = sd_bus_message_append(made, "ss", action.key.c_str(), action.label.c_str());
        // Keys are recorded even once an append has failed; such a failure ends Notify below, so
        // only a fully built call keeps them.
        notification->keys.push_back(action.key);
    }
    if (r >= 0) r = sd_bus_message_close_container(made);
    // An empty hints dictionary (count 0), then the expiry time.
    if (r >= 0) r = sd_bus_message_append(made, "a{sv}i", 0, kServerTimeout);
    sd_bus_slot* slot = nullptr;
    // The notification itself is the userdata. This is why Answer can finish it without searching
    // by id.
    if (r >= 0) r = sd_bus_call_async(bus_, &slot, made, Handlers::Answer, notification.get(), 0);
    if (r < 0) return 0;
    notification->call.reset(slot);
    pending_.push_back(std::move(notification));
    // Returns the ticket just used, then advances the counter.
    return next_ticket_++;
}

bool NotificationsClient::Close(uint64_t ticket) {
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& n) { return n->ticket == ticket; });
    if (found == pending_.end()) return false;
    Notification& notification = **found;
    notification.close_asked = true;
    // The outcome is not given here. It comes when the server's NotificationClosed signal arrives.
    if (notification.id != 0) SendClose(notification);  // else once the server answered
    return true;
}

bool NotificationsClient::Showing(uint64_t ticket) const {
    // True only between the server's answer and the outcome. Once the outcome is given, the
    // notification has left pending_.
    return std::any_of(pending_.begin(), pending_.end(), [&](const auto& n) { return n->ticket == ticket && n->id != 0; });
}

void NotificationsClient::SendClose(const Notification& notification) {
    // Sent to the unique name that answered, not to the well-known name. The reply is not awaited.
    sd_bus_call_method_async(bus_, nullptr, notification.server.c_str(), kPath, kService, "CloseNotification", nullptr,
                             nullptr, "u", notification.id);
}

NotificationsClient::Notification* NotificationsClient::FindById(sd_bus_message* signal, uint32_t id) {
    const char* sender = sd_bus_message_get_sender(signal);
    if (!sender || id == 0) return nullptr;
    const auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const auto& n) { return n->id == id && n->server == sender; });
    return found == pending_.end() ? nullptr : found->get();
}

void NotificationsClient::Finish(Notification* notification, NotificationOutcome outcome) {
    // The search makes a second Finish of the same notification do nothing.
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& n) { return n.get() == notification; });
    if (found == pending_.end()) return;
    // `done` is moved out because erasing destroys the notification. It is called last so that it
    // may call Notify or Close, and sees Pending() without this one.
    Done done = std::move(notification->done);
    pending_.erase(found);  // before the owner hears: it may notify again
    if (done) done(outcome);
}

}  // namespace host::tray
