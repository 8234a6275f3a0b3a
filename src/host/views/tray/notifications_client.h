// host/views/tray: NotificationsClient, desktop notifications for the program's boxes
// (org.freedesktop.Notifications): a summary, a body and buttons go out; the button the
// user chose, a close without a choice, or no server to show it, comes back once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/bus/bus_owners.h"

struct sd_bus;
struct sd_bus_message;

namespace host::tray {

struct NotificationAction {
    std::string key;  // what comes back when it is chosen
    std::string label;
};

struct NotificationOutcome {
    enum class Kind {
        kChosen,               // `action` is the key of the button chosen
        kClosedWithoutChoice,  // closed (timed out, dismissed, closed by the program, or its server went)
        kNoServer,             // no notification server on the bus
        kFailed,               // the server refused it (`detail` says why)
    };
    Kind kind = Kind::kFailed;
    std::string action;
    std::string detail;
};

class NotificationsClient {
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";

    using Done = std::function<void(const NotificationOutcome&)>;

    NotificationsClient(sd_bus* bus, std::string app_name);
    ~NotificationsClient();
    NotificationsClient(const NotificationsClient&) = delete;
    NotificationsClient& operator=(const NotificationsClient&) = delete;

    // Listens for the servers' signals; 0, or a negative error number.
    int Start();

    // Shows a notification; `done` runs once with its outcome (never from inside this
    // call). Its ticket, or 0 when it could not be sent.
    uint64_t Notify(const std::string& summary, const std::string& body, const std::vector<NotificationAction>& actions,
                    Done done);
    // Asks the server to close it; its outcome follows (closed without a choice). False
    // for a ticket not pending.
    bool Close(uint64_t ticket);
    // Whether the server answered that it shows the notification (and its outcome is
    // still to come).
    bool Showing(uint64_t ticket) const;
    // Notifications waiting for their outcome.
    std::size_t Pending() const { return pending_.size(); }

private:
    struct Notification;
    struct Handlers;
    friend struct Handlers;
    Notification* FindById(sd_bus_message* signal, uint32_t id);
    void SendClose(const Notification& notification);
    void Finish(Notification* notification, NotificationOutcome outcome);

    sd_bus* bus_;
    std::string app_name_;
    uint64_t next_ticket_ = 1;
    std::vector<std::unique_ptr<Notification>> pending_;
    bus::BusSlot action_match_;
    bus::BusSlot closed_match_;
    bus::BusSlot owner_match_;
};

}  // namespace host::tray
