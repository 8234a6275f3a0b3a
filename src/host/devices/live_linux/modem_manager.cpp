// host/devices/live_linux: ModemManagerWatch: the system bus opened without waiting, the
// signals and answers that keep the modem table current, the questions bound to the owner
// they were asked of, and the bus lost and reached again after a growing delay.
#include "host/devices/live_linux/modem_manager.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/bus/bus_driver.h"
#include "host/devices/live_linux/bus_properties.h"

namespace host::live {

namespace {

constexpr char kService[] = "org.freedesktop.ModemManager1";
constexpr char kRootPath[] = "/org/freedesktop/ModemManager1";
constexpr char kModemInterface[] = "org.freedesktop.ModemManager1.Modem";
constexpr char kBearerInterface[] = "org.freedesktop.ModemManager1.Bearer";
constexpr char kSimpleInterface[] = "org.freedesktop.ModemManager1.Modem.Simple";
using bus::kBusDriver;

constexpr char kAddedMatch[] =
    "type='signal',path='/org/freedesktop/ModemManager1',interface='org.freedesktop.DBus.ObjectManager',"
    "member='InterfacesAdded'";
constexpr char kRemovedMatch[] =
    "type='signal',path='/org/freedesktop/ModemManager1',interface='org.freedesktop.DBus.ObjectManager',"
    "member='InterfacesRemoved'";
constexpr char kPropertiesMatch[] =
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
    "path_namespace='/org/freedesktop/ModemManager1'";

// Messages handled in one wake at most; the rest wait for the next (the bus's time-out is
// then 0, so the loop comes back at once after what else it has to do).
constexpr int kMaxStepsPerWake = 64;

uint64_t MonotonicMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

// The bus calls back with the question itself, which names the bearer it was about;
// dropping it cancels the call.
struct ModemManagerWatch::BearerQuestion {
    ModemManagerWatch* watch;
    std::string path;
    bus::BusSlot call;
};

struct ModemManagerWatch::Handlers {
    static int NameOwner(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* watch = static_cast<ModemManagerWatch*>(userdata);
        // No owner is an answer too (NameHasNoOwner): ModemManager does not run.
        const char* owner = nullptr;
        if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read_basic(m, 's', &owner) <= 0)
            owner = "";
        watch->OwnerChanged(owner);
        return 0;
    }

    static int NameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* watch = static_cast<ModemManagerWatch*>(userdata);
        if (const auto change = bus::ReadNameOwnerChanged(m, kService)) watch->OwnerChanged(change->new_owner);
        return 0;
    }

    static int ManagedObjects(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* watch = static_cast<ModemManagerWatch*>(userdata);
        // sd-bus holds the call's slot while it calls back: the question may go here.
        watch->modems_question_.reset();
        // Only the owner's answer is true of its modems (an error, the bus's own included,
        // says nothing of them).
        if (!watch->FromOwner(m) || sd_bus_message_is_method_error(m, nullptr)) return 0;
        std::vector<std::pair<std::string, BusProperties>> modems;
        if (ReadManagedObjects(m, kModemInterface, modems) < 0) return 0;  // a malformed answer changes nothing
        watch->table_.Clear();
        for (const auto& [path, properties] : modems) watch->table_.SetModem(path, properties);
        watch->MarkChanged();
        watch->AskForUnknownBearers();
        return 0;
    }

    static int InterfacesAdded(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* watch = static_cast<ModemManagerWatch*>(userdata);
        if (!watch->FromOwner(m)) return 0;
        const char* path = nullptr;
        std::optional<BusProperties> modem;
        if (sd_bus_message_read_basic(m, 'o', &path) <= 0 || ReadInterfaceProperties(m, kModemInterface, modem) < 0 ||
            !modem)
            return 0;
        watch->table_.SetModem(path, *modem);
        watch->MarkChanged();
        watch->AskForUnknownBearers();
        return 0;
    }

    static int InterfacesRemoved(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* watch = static_cast<ModemManagerWatch*>(userdata);
        if (!watch->FromOwner(m)) return 0;
        const char* path = nullptr;
        std::vector<std::string> interfaces;
        if (sd_bus_message_read_basic(m, 'o', &path) <= 0 || ReadNames(m, interfaces) < 0) return 0;
        if (std::find(interfaces.begin(), interfaces.end(), kModemInterface) == interfaces.end()) return 0;
        if (watch->table_.RemoveModem(path)) watch->MarkChanged();
        return 0;
    }

    static int PropertiesChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* watch = static_cast<ModemManagerWatch*>(userdata);
        const char* path = sd_bus_message_get_path(m);
        if (!watch->FromOwner(m) || !path) return 0;
        const char* interface = nullptr;
        BusProperties changed;
        std::vector<std::string> invalidated;
        if (sd_bus_message_read_basic(m, 's', &interface) <= 0 || ReadProperties(m, changed) < 0 ||
            ReadNames(m, invalidated) < 0)
            return 0;
        if (std::strcmp(interface, kModemInterface) == 0) {
            // A modem removed in the meantime is not brought back by its last signal.
            if (!watch->table_.UpdateModem(path, changed, invalidated)) return 0;
            watch->MarkChanged();
            watch->AskForUnknownBearers();
        } else if (std::strcmp(interface, kBearerInterface) == 0) {
            if (watch->table_.UpdateBearer(path, changed, invalidated)) watch->MarkChanged();
        }
        return 0;
    }

    static int BearerProperties(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* question = static_cast<BearerQuestion*>(userdata);
        ModemManagerWatch* watch = question->watch;
        const std::string path = std::move(question->path);
        // sd-bus holds the call's slot while it calls back: the question may go here.
        std::erase_if(watch->bearer_questions_, [&](const auto& asked) { return asked.get() == question; });
        // The bus's own errors (a time-out, the connection closing) say nothing of the bearer.
        if (!watch->FromOwner(m)) return 0;
        BusProperties properties;
        // A bearer that cannot be read (gone already, or a malformed answer) is known to
        // name no interface, so that it is not asked for again and again.
        if (sd_bus_message_is_method_error(m, nullptr) || ReadProperties(m, properties) < 0) properties.clear();
        if (watch->table_.SetBearer(path, properties)) watch->MarkChanged();
        return 0;
    }

    static int DisconnectAnswer(sd_bus_message*, void*, sd_bus_error*) {
        // Refused (by policy) or done: either way the link's own events tell what follows.
        return 0;
    }
};

ModemManagerWatch::ModemManagerWatch(std::function<void()> changed)
    : ModemManagerWatch(std::move(changed), Options()) {}

ModemManagerWatch::ModemManagerWatch(std::function<void()> changed, Options options)
    : changed_(std::move(changed)),
      options_(options),
      lost_notice_("the system bus", "no modem signal strength until it is back") {
    if (options_.first_retry_ms == 0) options_.first_retry_ms = 1;
    options_.longest_retry_ms = std::max(options_.longest_retry_ms, options_.first_retry_ms);
}

// The questions are cancelled, then the connection closes with the calls it owns; none
// calls back.
ModemManagerWatch::~ModemManagerWatch() = default;

void ModemManagerWatch::Start() {
    if (!bus_ && !retry_due_) Connect();
    if (dirty_) {
        dirty_ = false;
        if (changed_) changed_();
    }
}

void ModemManagerWatch::Connect() {
    ++attempts_;
    retry_due_ = false;
    wait_.Arm(0);
    sd_bus* bus = nullptr;
    // Opening starts the connection and its authentication, and queues the Hello; none of
    // it waits for the bus (its socket is non-blocking, and every answer is processed
    // later, as it comes).
    if (sd_bus_open_system_with_description(&bus, "vantlow-modems") < 0 || !bus) {
        ScheduleRetry();
        return;
    }
    bus_.reset(bus);
    reached_ = false;
    // The matches go out before the question of ModemManager's owner, so that the bus
    // answers it with them in place: no change in between is missed.
    const std::string owner_match = bus::NameOwnerChangedMatch(kService);
    const char* const matches[] = {owner_match.c_str(), kAddedMatch, kRemovedMatch, kPropertiesMatch};
    sd_bus_message_handler_t handlers[] = {Handlers::NameOwnerChanged, Handlers::InterfacesAdded,
                                           Handlers::InterfacesRemoved, Handlers::PropertiesChanged};
    for (std::size_t i = 0; i < std::size(matches); ++i) {
        // Without an install callback, a match the bus refuses closes the connection,
        // which is then tried again like a lost one.
        const int r = sd_bus_add_match_async(bus_.get(), nullptr, matches[i], handlers[i], nullptr, this);
        if (r < 0) {
            Lost(-r);
            return;
        }
    }
    AskForOwner();
}

void ModemManagerWatch::AskForOwner() {
    const int r = sd_bus_call_method_async(bus_.get(), nullptr, kBusDriver, "/org/freedesktop/DBus", kBusDriver,
                                           "GetNameOwner", Handlers::NameOwner, this, "s", kService);
    if (r < 0) Lost(-r);
}

void ModemManagerWatch::OwnerChanged(const std::string& owner) {
    if (owner == owner_) return;
    owner_ = owner;
    DropQuestions();
    table_.Clear();
    MarkChanged();
    if (!owner_.empty()) AskForModems();
}

bool ModemManagerWatch::FromOwner(sd_bus_message* message) const {
    const char* sender = sd_bus_message_get_sender(message);
    return sender && !owner_.empty() && owner_ == sender;
}

void ModemManagerWatch::AskForModems() {
    // Asked of the owner itself, by its unique name: that never starts ModemManager
    // through bus activation, and an answer from an owner that has gone since is known.
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_method_async(bus_.get(), &slot, owner_.c_str(), kRootPath, "org.freedesktop.DBus.ObjectManager",
                                 "GetManagedObjects", Handlers::ManagedObjects, this, "") >= 0)
        modems_question_.reset(slot);
}

void ModemManagerWatch::AskForUnknownBearers() {
    if (!bus_ || owner_.empty()) return;
    for (const std::string& bearer : table_.UnknownBearers()) {
        const bool asked = std::any_of(bearer_questions_.begin(), bearer_questions_.end(),
                                       [&](const auto& question) { return question->path == bearer; });
        if (asked) continue;
        auto question = std::make_unique<BearerQuestion>(BearerQuestion{this, bearer, nullptr});
        sd_bus_slot* slot = nullptr;
        if (sd_bus_call_method_async(bus_.get(), &slot, owner_.c_str(), bearer.c_str(),
                                     "org.freedesktop.DBus.Properties", "GetAll", Handlers::BearerProperties,
                                     question.get(), "s", kBearerInterface) < 0)
            continue;
        question->call.reset(slot);
        bearer_questions_.push_back(std::move(question));
    }
}

void ModemManagerWatch::DropQuestions() {
    modems_question_.reset();
    bearer_questions_.clear();
}

bool ModemManagerWatch::Disconnect(const std::string& name) {
    if (!bus_ || owner_.empty()) return false;
    const std::optional<ModemTable::Carrier> carrier = table_.CarrierOf(name);
    if (!carrier) return false;
    return sd_bus_call_method_async(bus_.get(), nullptr, owner_.c_str(), carrier->modem.c_str(), kSimpleInterface,
                                    "Disconnect", Handlers::DisconnectAnswer, nullptr, "o",
                                    carrier->bearer.c_str()) >= 0;
}

void ModemManagerWatch::ScheduleRetry() {
    retry_delay_ms_ = retry_delay_ms_ == 0 ? options_.first_retry_ms
                                           : std::min(retry_delay_ms_ * 2, options_.longest_retry_ms);
    retry_due_ = true;
    wait_.Arm(MonotonicMicroseconds() + uint64_t{retry_delay_ms_} * 1000u);
}

std::optional<uint32_t> ModemManagerWatch::RetryDelayMs() const {
    if (!retry_due_) return std::nullopt;
    return retry_delay_ms_;
}

void ModemManagerWatch::Lost(int error) {
    DropQuestions();
    bus_.reset();
    if (reached_) lost_notice_.Failed(error);
    reached_ = false;
    if (!owner_.empty() || !table_.Empty()) MarkChanged();
    owner_.clear();
    table_.Clear();
    wait_.Arm(0);
    ScheduleRetry();
}

void ModemManagerWatch::Process() {
    for (int i = 0; i < kMaxStepsPerWake; ++i) {
        const int r = sd_bus_process(bus_.get(), nullptr);
        if (r < 0) {
            Lost(-r);
            return;
        }
        if (!reached_ && sd_bus_is_ready(bus_.get()) > 0) {
            // The bus answered: a later loss is told, and retried from the first delay.
            reached_ = true;
            retry_delay_ms_ = 0;
            lost_notice_.Worked();
        }
        if (r == 0) break;
    }
    if (sd_bus_is_open(bus_.get()) <= 0) Lost(ECONNRESET);
}

void ModemManagerWatch::WatchDescriptors(std::vector<pollfd>& out) { wait_.Watch(bus_.get(), out); }

bool ModemManagerWatch::Owns(int fd) const {
    if (fd < 0) return false;
    return wait_.IsTimer(fd) || (bus_ && fd == sd_bus_get_fd(bus_.get()));
}

void ModemManagerWatch::DescriptorReady(int fd, short) {
    if (wait_.IsTimer(fd)) {
        // A handler of the same wake may have armed it anew: only a timer that fired ran out.
        if (!wait_.TakeExpiry()) return;
        if (retry_due_ && !bus_) Connect();
        else if (bus_) Process();
    } else if (bus_ && fd == sd_bus_get_fd(bus_.get())) {
        Process();
    }
    if (dirty_) {
        dirty_ = false;
        if (changed_) changed_();
    }
}

}  // namespace host::live
