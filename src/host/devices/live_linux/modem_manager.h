// host/devices/live_linux: ModemManagerWatch, a client of ModemManager on the system bus
// (sd-bus) that keeps a ModemTable of its modems current. Every call is asynchronous: the
// bus's descriptor and a timerfd for its time-out (and for the next connection attempt)
// wait on the one wait, and nothing here ever blocks the message loop, not even at start.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/bus/bus_owners.h"
#include "host/bus/bus_wait.h"
#include "host/devices/live_linux/failure_notice.h"
#include "host/devices/live_linux/modem_state.h"

namespace host::live {

class ModemManagerWatch {
public:
    struct Options {
        // The first wait before connecting again to a bus that could not be reached or
        // was lost; each failure in a row doubles it, up to the longest.
        uint32_t first_retry_ms = 1000;
        uint32_t longest_retry_ms = 64000;
    };

    // `changed` runs (on the program's thread, from DescriptorReady) once after any
    // answer that changed the table, and when ModemManager or the bus went away.
    explicit ModemManagerWatch(std::function<void()> changed);
    ModemManagerWatch(std::function<void()> changed, Options options);
    ~ModemManagerWatch();
    ModemManagerWatch(const ModemManagerWatch&) = delete;
    ModemManagerWatch& operator=(const ModemManagerWatch&) = delete;

    // Opens the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the system's socket) without
    // waiting for it; when it cannot be opened, tries again later.
    void Start();

    const ModemTable& Modems() const { return table_; }
    // Whether the bus has answered since it was opened.
    bool Reached() const { return reached_; }
    // ModemManager's unique name on the bus; empty while it does not run or the bus is away.
    const std::string& Owner() const { return owner_; }
    // Asks ModemManager to disconnect the bearer of the connected modem that carries the
    // link `name` (Modem.Simple.Disconnect). True when the request went out; its answer,
    // a refusal by policy included, is not awaited and changes nothing here.
    bool Disconnect(const std::string& name);

    // The one wait: the bus's descriptor with the events it wants, and the timer.
    void WatchDescriptors(std::vector<pollfd>& out);
    bool Owns(int fd) const;
    void DescriptorReady(int fd, short revents);

    // What the retries stand at: the delay before the next attempt (none while connected
    // or attempting), and the attempts made so far.
    std::optional<uint32_t> RetryDelayMs() const;
    int Attempts() const { return attempts_; }

private:
    void Connect();
    void Process();
    void Lost(int error);
    void ScheduleRetry();
    void MarkChanged() { dirty_ = true; }
    void AskForOwner();
    void AskForModems();
    void AskForUnknownBearers();
    // Cancels the questions asked of the owner (it changed, or the bus went): their answers
    // would no longer be true.
    void DropQuestions();
    void OwnerChanged(const std::string& owner);
    bool FromOwner(sd_bus_message* message) const;

    // The bus's callbacks, which reach the members above.
    struct Handlers;
    friend struct Handlers;
    // A question about one bearer's properties, and the call that asks it.
    struct BearerQuestion;

    std::function<void()> changed_;
    Options options_;
    // The connection owns the matches and the calls whose answers need nothing kept (the
    // owner's name, the hang-ups) as floating slots: they end with it and never call back
    // after it. The questions asked of the owner are owned here, declared after it so that
    // they are cancelled first.
    bus::BusConnection bus_;
    bus::BusSlot modems_question_;  // GetManagedObjects, until its answer
    std::vector<std::unique_ptr<BearerQuestion>> bearer_questions_;
    bus::BusWait wait_;       // the bus's descriptor and time-out, or the next attempt's
    bool retry_due_ = false;  // the timer stands for the next attempt, not the bus
    uint32_t retry_delay_ms_ = 0;
    int attempts_ = 0;
    bool reached_ = false;  // the bus answered since it was opened
    bool dirty_ = false;
    std::string owner_;
    ModemTable table_;
    FailureNotice lost_notice_;
};

}  // namespace host::live
