// tests/tray: a StatusNotifierItem with its menu and watcher client on a private session
// bus: its registration with a watcher there first, come later and restarted; its
// properties as a panel reads them; its change signals; and the clicks and menu events a
// panel sends, malformed ones included.
#include <gtest/gtest.h>

#include <optional>

#include "host/views/tray/dbus_menu.h"
#include "host/views/tray/status_notifier_item.h"
#include "host/views/tray/watcher_client.h"
#include "session_bus_fixture.h"

namespace tray_test {
namespace {

using host::tray::DbusMenu;
using host::tray::MenuEntry;
using host::tray::Pixmap;
using host::tray::SessionBus;
using host::tray::StatusNotifierItem;
using host::tray::WatcherClient;

// Path where the menu object is exported, and the object path the item advertises as its Menu
// property.
constexpr char kMenuPath[] = "/MenuBar";

// A watcher of the test's own: it owns the watcher's name and notes each registration
// with the connection that sent it.
class StandInWatcher {
public:
    // sender is the calling connection's unique name; service is the string the item passed.
    struct Registration {
        std::string sender;
        std::string service;
    };

    // Object first, name second, so a registration routed by the name finds its handler; the
    // watcher's service name doubles as the interface name.
    void Start() {
        sd_bus* bus = nullptr;
        ASSERT_GE(sd_bus_open_user(&bus), 0);
        bus_.reset(bus);
        sd_bus_slot* slot = nullptr;
        ASSERT_GE(sd_bus_add_object_vtable(bus, &slot, WatcherClient::kWatcherPath, WatcherClient::kWatcherService,
                                           kTable, this),
                  0);
        object_.reset(slot);
        ASSERT_GE(sd_bus_request_name(bus, WatcherClient::kWatcherService, 0), 0);
    }
    void Stop() {
        object_.reset();
        // Flushing sends anything still queued, such as a reply, before the connection is dropped
        // and the watcher's name released.
        if (bus_) sd_bus_flush(bus_.get());
        bus_.reset();
    }
    sd_bus* Get() const { return bus_.get(); }
    const std::vector<Registration>& Registrations() const { return registrations_; }

private:
    // Every call with a string argument is recorded and answered, repeats from the same item
    // included.
    static int Register(sd_bus_message* m, void* userdata, sd_bus_error*) {
        const char* service = nullptr;
        const int r = sd_bus_message_read(m, "s", &service);
        if (r < 0) return r;
        static_cast<StandInWatcher*>(userdata)->registrations_.push_back({sd_bus_message_get_sender(m), service});
        return sd_bus_reply_method_return(m, "");
    }
    static constexpr sd_bus_vtable kTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", Register, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    BusConnection bus_;
    BusSlot object_;
    std::vector<Registration> registrations_;
};

// An item as the live host will make it: its own connection, its menu and its watcher client.
struct TrayItem {
    // Each list keeps the order the callbacks fired in.
    struct Heard {
        std::vector<std::pair<int, int>> activations;
        std::vector<std::pair<int, int>> menus;
        std::vector<std::pair<int, std::string>> scrolls;
        std::vector<int32_t> chosen;
    };

    // The number ends the item's service name, as in "...-<pid>-1"; the callbacks capture this, so
    // a TrayItem must stay where it was built.
    explicit TrayItem(int number = 1) {
        EXPECT_EQ(connection.Open("tray-test"), 0);
        // The second handler is null; a SecondaryActivate call is still answered without error.
        item.emplace(connection.Get(), number, "vantlow-test", "Vantlow", kMenuPath,
                     StatusNotifierItem::Handlers{
                         [this](int x, int y) { heard.activations.push_back({x, y}); },
                         nullptr,
                         [this](int x, int y) { heard.menus.push_back({x, y}); },
                         [this](int delta, std::string_view o) { heard.scrolls.push_back({delta, std::string(o)}); },
                     });
        menu.emplace(connection.Get(), kMenuPath, [this](int32_t id) { heard.chosen.push_back(id); });
        // Started last, after item and menu are exported, with the item's service name to
        // register.
        watcher.emplace(connection.Get(), item->ServiceName(), nullptr);
        EXPECT_EQ(item->Export(), 0);
        EXPECT_EQ(menu->Export(), 0);
        EXPECT_EQ(watcher->Start(), 0);
    }

    // Declared first, so it is destroyed after watcher, menu and item, which go in that order
    // while the connection is still open.
    SessionBus connection;
    Heard heard;
    std::optional<StatusNotifierItem> item;
    std::optional<DbusMenu> menu;
    std::optional<WatcherClient> watcher;
};

using StatusNotifierTest = PrivateSessionBus;

TEST_F(StatusNotifierTest, RegistersWithTheWatcherThereFirst) {
    StandInWatcher watcher;
    watcher.Start();
    TrayItem tray;
    // Registration is checked from both sides: one call at the watcher, naming the item's service,
    // sent from the item's connection.
    ASSERT_TRUE(Until([&] { return tray.watcher->Registered(); }, {&tray.connection}, {watcher.Get()}));
    ASSERT_EQ(watcher.Registrations().size(), 1u);
    EXPECT_EQ(watcher.Registrations()[0].service, tray.item->ServiceName());
    EXPECT_EQ(watcher.Registrations()[0].sender, UniqueName(tray.connection.Get()));
    EXPECT_TRUE(tray.item->NameOwned());
    // rfind at position 0 tests that the name starts with the prefix built from this process id
    // and item number 1.
    EXPECT_EQ(tray.item->ServiceName().rfind("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1", 0), 0u);
}

// A panel that failed to set an item up drops it while its watcher runs on: the item
// registers again, a few times at most; a drop sent by another connection, or of another
// item, is not the watcher's word and changes nothing.
TEST_F(StatusNotifierTest, AnItemTheWatcherDropsRegistersAgainAFewTimes) {
    StandInWatcher watcher;
    watcher.Start();
    TrayItem tray;
    ASSERT_TRUE(Until([&] { return tray.watcher->Registered(); }, {&tray.connection}, {watcher.Get()}));
    const auto drop = [&](sd_bus* sender, const std::string& item) {
        ASSERT_GE(sd_bus_emit_signal(sender, WatcherClient::kWatcherPath, WatcherClient::kWatcherService,
                                     "StatusNotifierItemUnregistered", "s", item.c_str()),
                  0);
        // Flushed so each drop leaves at once, before the next step.
        sd_bus_flush(sender);
    };
    sd_bus* other = nullptr;
    ASSERT_GE(sd_bus_open_user(&other), 0);
    BusConnection other_bus(other);
    // Sent by a connection other than the watcher's, so it must be ignored.
    drop(other, tray.item->ServiceName());
    // From the watcher, but about a service name that is not this item's: also ignored.
    drop(watcher.Get(), "org.kde.StatusNotifierItem-1-99");
    // Registrations must reach exactly drops + 1, one initial plus one per drop; a re-registration
    // from either ignored drop would overshoot. Drops 1, 2 and 3 give 2, 3 and 4.
    for (std::size_t drops = 1; drops <= 3; ++drops) {
        drop(watcher.Get(), tray.item->ServiceName());
        ASSERT_TRUE(Until([&] { return watcher.Registrations().size() == drops + 1 && tray.watcher->Registered(); },
                          {&tray.connection}, {watcher.Get()}))
            << "drop " << drops;
    }
    // One drop too many goes unanswered: the watcher's restart, told after it, is the
    // only registration that follows (the client handles the bus's messages in order).
    drop(watcher.Get(), tray.item->ServiceName());
    // Stopped after the fourth drop was sent, so the client handles that drop before learning of
    // the restart.
    watcher.Stop();
    StandInWatcher restarted;
    restarted.Start();
    ASSERT_TRUE(Until([&] { return restarted.Registrations().size() == 1 && tray.watcher->Registered(); },
                      {&tray.connection}, {restarted.Get()}));
    // Five in all: the first, three after drops and one for the restarted watcher.
    EXPECT_EQ(tray.watcher->Registrations(), 5);
}

TEST_F(StatusNotifierTest, NoWatcherIsToldThenTheItemRegistersWhenOneComesAndAgainAfterItRestarts) {
    TrayItem tray;
    // Known turns true once the client has found out whether a watcher exists, here that none
    // does.
    ASSERT_TRUE(Until([&] { return tray.watcher->Known(); }, {&tray.connection}, {}));
    EXPECT_FALSE(tray.watcher->WatcherPresent());
    EXPECT_FALSE(tray.watcher->Registered());

    StandInWatcher first;
    first.Start();
    ASSERT_TRUE(Until([&] { return tray.watcher->Registered(); }, {&tray.connection}, {first.Get()}));
    EXPECT_EQ(first.Registrations().size(), 1u);

    first.Stop();
    // Losing the watcher also clears Registered.
    ASSERT_TRUE(Until([&] { return !tray.watcher->WatcherPresent(); }, {&tray.connection}, {}));
    EXPECT_FALSE(tray.watcher->Registered());

    StandInWatcher restarted;
    restarted.Start();
    ASSERT_TRUE(Until([&] { return tray.watcher->Registered(); }, {&tray.connection}, {restarted.Get()}));
    ASSERT_EQ(restarted.Registrations().size(), 1u);
    EXPECT_EQ(restarted.Registrations()[0].service, tray.item->ServiceName());
    // The client counts both registrations, with the first and the restarted watcher.
    EXPECT_EQ(tray.watcher->Registrations(), 2);
}

// A gate holds a registration back until it allows it, with the first watcher and a
// restarted one alike: here the second item waits for the first one's answer even when
// it hears of the watcher first, so that the watcher learns of them in their order.
TEST_F(StatusNotifierTest, AGateHoldsTheRegistrationBackUntilItAllowsIt) {
    TrayItem first(1);
    TrayItem second(2);
    // The gate is asked with the watcher's current owner and allows the second item only once the
    // first item's client reports that same owner and has had its answer.
    second.watcher->SetRegistrationGate([&](const std::string& owner) {
        return first.watcher->Owner() == owner && first.watcher->Answered();
    });
    // A fresh watcher each run, so the gate must also follow an owner that changed.
    for (int run = 1; run <= 2; ++run) {
        StandInWatcher watcher;
        watcher.Start();
        // The watcher's connection is not driven, so the first item cannot have its answer yet and
        // the gate must hold.
        ASSERT_TRUE(Until([&] { return second.watcher->WatcherPresent(); }, {&second.connection}, {}));
        EXPECT_TRUE(second.watcher->Held());
        second.watcher->RegisterIfAllowed();
        // Driving both items and the watcher lets the first register while the second stays held,
        // which the count of one confirms.
        ASSERT_TRUE(Until([&] { return first.watcher->Registered(); }, {&first.connection, &second.connection},
                          {watcher.Get()}));
        EXPECT_EQ(watcher.Registrations().size(), 1u) << "run " << run;
        // The first item is answered now, so this call gets through the gate and registers the
        // second.
        second.watcher->RegisterIfAllowed();
        EXPECT_FALSE(second.watcher->Held());
        ASSERT_TRUE(Until([&] { return second.watcher->Registered(); }, {&second.connection}, {watcher.Get()}));
        ASSERT_EQ(watcher.Registrations().size(), 2u);
        EXPECT_EQ(watcher.Registrations()[0].service, first.item->ServiceName());
        EXPECT_EQ(watcher.Registrations()[1].service, second.item->ServiceName());
        // Both clients must see the watcher go, so each run starts without one.
        watcher.Stop();
        ASSERT_TRUE(Until([&] { return !first.watcher->WatcherPresent() && !second.watcher->WatcherPresent(); },
                          {&first.connection, &second.connection}, {}));
    }
}

// The bus going away is told once, and leaves the pieces on it inert.
TEST_F(StatusNotifierTest, ALostBusIsToldOnce) {
    int lost = 0;
    // Counts how often the connection reports losing the bus.
    SessionBus connection([&] { ++lost; });
    ASSERT_EQ(connection.Open("tray-test"), 0);
    WatcherClient watcher(connection.Get(), "org.kde.StatusNotifierItem-1-1", nullptr);
    ASSERT_EQ(watcher.Start(), 0);
    ASSERT_TRUE(Until([&] { return watcher.Known(); }, {&connection}, {}));
    // Kills the daemon mid-test; TearDown's own StopBus then returns at once.
    StopBus();
    ASSERT_TRUE(Until([&] { return lost > 0; }, {&connection}, {}));
    EXPECT_FALSE(connection.IsOpen());
    std::vector<pollfd> fds;
    // After the loss the connection offers no descriptors, so later polling never touches its
    // socket.
    connection.WatchDescriptors(fds);
    EXPECT_TRUE(fds.empty());
    // Still one, although Until kept driving the connection after the loss.
    EXPECT_EQ(lost, 1);
}

// A watcher that refuses the item is no registration, and says why.
TEST_F(StatusNotifierTest, AWatcherThatRefusesLeavesTheItemUnregisteredWithTheReason) {
    BusConnection refuser = Connect();
    const auto refuse = [](sd_bus_message*, void*, sd_bus_error* error) {
        // sd_bus_error_set fills the error and returns a negative errno, so sd-bus replies with
        // this error rather than a return.
        return sd_bus_error_set(error, "org.example.Refused", "no room");
    };
    const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", +refuse, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    sd_bus_slot* slot = nullptr;
    ASSERT_GE(sd_bus_add_object_vtable(refuser.get(), &slot, WatcherClient::kWatcherPath,
                                       WatcherClient::kWatcherService, table, nullptr),
              0);
    // Declared after table, so the slot is released before the table it points into.
    const BusSlot object(slot);
    ASSERT_GE(sd_bus_request_name(refuser.get(), WatcherClient::kWatcherService, 0), 0);
    TrayItem tray;
    // The refusal text carries the error's message, "no room".
    ASSERT_TRUE(Until([&] { return !tray.watcher->Refusal().empty(); }, {&tray.connection}, {refuser.get()}));
    EXPECT_TRUE(tray.watcher->WatcherPresent());
    EXPECT_FALSE(tray.watcher->Registered());
    EXPECT_NE(tray.watcher->Refusal().find("no room"), std::string::npos);
}

// Reads one property of the item as a panel does.
class PanelTest : public PrivateSessionBus {
protected:
    void SetUp() override {
        PrivateSessionBus::SetUp();
        panel_ = Connect();
        // Built after the base SetUp has pointed the bus address at the daemon, so item and panel
        // share that bus.
        tray_.emplace();
        // A panel learns of the item from the watcher, once the item owns its name.
        ASSERT_TRUE(Until([&] { return tray_->item->NameOwned(); }, {&tray_->connection}, {}));
    }
    void TearDown() override {
        // Item first, then panel, then the daemon.
        tray_.reset();
        panel_.reset();
        PrivateSessionBus::TearDown();
    }
    BusMessage Get(const char* property) {
        // Properties.Get with the item's interface and one property name; the EXPECT names the
        // property on failure, and the answer is returned either way.
        BusMessage answer = CallItem("org.freedesktop.DBus.Properties", "Get", StatusNotifierItem::kObjectPath,
                                     [&](sd_bus_message* m) {
                                         sd_bus_message_append(m, "ss", StatusNotifierItem::kInterface, property);
                                     });
        EXPECT_TRUE(answer && !sd_bus_message_is_method_error(answer.get(), nullptr)) << property;
        return answer;
    }
    BusMessage CallItem(const char* interface, const char* member, const char* path,
                        const std::function<void(sd_bus_message*)>& arguments) {
        // Only the item's connection is listed; Call drives the panel as the caller.
        return Call(panel_.get(), tray_->item->ServiceName(), path, interface, member, arguments, {&tray_->connection});
    }
    static std::string ErrorName(const BusMessage& answer) {
        // Yields "" both for a successful answer and for no answer at all.
        const sd_bus_error* error = answer ? sd_bus_message_get_error(answer.get()) : nullptr;
        return error && error->name ? error->name : "";
    }

    BusConnection panel_;
    std::optional<TrayItem> tray_;
};

// a(iiay) read back: each size with its bytes.
std::vector<std::pair<Pixmap, std::vector<uint8_t>>> ReadPixmaps(sd_bus_message* m) {
    // Expects m at an a(iiay) and leaves it past that array; each size's bytes are kept raw beside
    // it, and the Pixmap's own argb stays empty.
    std::vector<std::pair<Pixmap, std::vector<uint8_t>>> out;
    EXPECT_GE(sd_bus_message_enter_container(m, 'a', "(iiay)"), 0);
    // Each struct is width, height and a byte array; the loop ends when no further struct can be
    // entered.
    while (sd_bus_message_enter_container(m, 'r', "iiay") > 0) {
        Pixmap size;
        const void* data = nullptr;
        size_t length = 0;
        EXPECT_GE(sd_bus_message_read(m, "ii", &size.width, &size.height), 0);
        EXPECT_GE(sd_bus_message_read_array(m, 'y', &data, &length), 0);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.push_back({size, std::vector<uint8_t>(bytes, bytes + length)});
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return out;
}

// side × side pixels of one colour: Filled(16, c) holds 256 entries.
Pixmap Filled(int side, uint32_t argb) { return Pixmap{side, side, std::vector<uint32_t>(side * side, argb)}; }

TEST_F(PanelTest, PropertiesReadBackAsAPanelSeesThem) {
    Pixmap small = Filled(16, 0x80FF4020);
    // The second pixel differs so the byte order shows across a pixel boundary.
    small.argb[1] = 0x01020304;
    ASSERT_TRUE(tray_->item->SetPicture({small, Filled(32, 0xFF00FF00)}));
    tray_->item->SetToolTip("CPU", "42% busy");

    struct Text {
        const char* property;
        char type;
        std::string expected;
    };
    // Each string or object path arrives in a variant of the given type; IconName is empty because
    // the item shows pixmaps.
    for (const Text& text : {Text{"Category", 's', "Hardware"}, Text{"Id", 's', "vantlow-test"},
                             Text{"Title", 's', "Vantlow"}, Text{"Status", 's', "Active"}, Text{"IconName", 's', ""},
                             Text{"Menu", 'o', kMenuPath}}) {
        BusMessage answer = Get(text.property);
        const char* value = nullptr;
        ASSERT_GE(sd_bus_message_read(answer.get(), "v", std::string(1, text.type).c_str(), &value), 0) << text.property;
        EXPECT_EQ(value, text.expected) << text.property;
    }
    // Seeded with values other than the expected ones, so a read that writes nothing still fails;
    // a 'b' is read into an int.
    int is_menu = 1;
    ASSERT_GE(sd_bus_message_read(Get("ItemIsMenu").get(), "v", "b", &is_menu), 0);
    EXPECT_EQ(is_menu, 0);
    int32_t window = 1;
    ASSERT_GE(sd_bus_message_read(Get("WindowId").get(), "v", "i", &window), 0);
    EXPECT_EQ(window, 0);

    BusMessage icon = Get("IconPixmap");
    ASSERT_GE(sd_bus_message_enter_container(icon.get(), 'v', "a(iiay)"), 0);
    const auto sizes = ReadPixmaps(icon.get());
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].first.width, 16);
    EXPECT_EQ(sizes[1].first.height, 32);
    // Four bytes per pixel: 16 × 16 × 4 = 1024 and 32 × 32 × 4 = 4096; the first pixel 0x80FF4020
    // must arrive as 80 FF 40 20.
    ASSERT_EQ(sizes[0].second.size(), 16u * 16u * 4u);
    ASSERT_EQ(sizes[1].second.size(), 32u * 32u * 4u);
    // Network order: alpha first, whatever the machine's.
    EXPECT_EQ(std::vector<uint8_t>(sizes[0].second.begin(), sizes[0].second.begin() + 8),
              (std::vector<uint8_t>{0x80, 0xFF, 0x40, 0x20, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(std::vector<uint8_t>(sizes[1].second.begin(), sizes[1].second.begin() + 4),
              (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x00}));

    // A struct of icon name, pixmaps, title and text; the icon name is read only to get past it,
    // and no pixmaps are sent.
    BusMessage tip = Get("ToolTip");
    ASSERT_GE(sd_bus_message_enter_container(tip.get(), 'v', "(sa(iiay)ss)"), 0);
    ASSERT_GE(sd_bus_message_enter_container(tip.get(), 'r', "sa(iiay)ss"), 0);
    const char* icon_name = nullptr;
    ASSERT_GE(sd_bus_message_read(tip.get(), "s", &icon_name), 0);
    EXPECT_TRUE(ReadPixmaps(tip.get()).empty());
    const char* title = nullptr;
    const char* text = nullptr;
    ASSERT_GE(sd_bus_message_read(tip.get(), "ss", &title, &text), 0);
    EXPECT_STREQ(title, "CPU");
    EXPECT_STREQ(text, "42% busy");
}

TEST_F(PanelTest, PicturesThatDoNotFitAreRefused) {
    const Pixmap good = Filled(16, 1);
    ASSERT_TRUE(tray_->item->SetPicture({good}));
    // Each bad size comes with a good one: 255 entries for 16 × 16 is one short of 256, then zero
    // and negative sides, then a side one past kMaxPixmapSide.
    for (const Pixmap& bad : {Pixmap{16, 16, std::vector<uint32_t>(255, 0)}, Pixmap{0, 0, {}},
                              Pixmap{-1, -1, std::vector<uint32_t>(1, 0)}, Filled(host::tray::kMaxPixmapSide + 1, 0)})
        EXPECT_FALSE(tray_->item->SetPicture({good, bad})) << bad.width;
    EXPECT_FALSE(tray_->item->SetPicture({}));
    BusMessage icon = Get("IconPixmap");
    ASSERT_GE(sd_bus_message_enter_container(icon.get(), 'v', "a(iiay)"), 0);
    // One size: every refusal left the earlier one-size picture in place.
    EXPECT_EQ(ReadPixmaps(icon.get()).size(), 1u);
}

TEST_F(PanelTest, ChangeSignalsGoOutOnlyForAChangeAndAtMostOnceAFlush) {
    int new_icons = 0;
    int new_tips = 0;
    // Captures nothing and counts through userdata, one int per signal name.
    const auto count = [](sd_bus_message*, void* userdata, sd_bus_error*) {
        ++*static_cast<int*>(userdata);
        return 0;
    };
    // The matches filter on the item connection's unique name, so signals from elsewhere are not
    // counted.
    const std::string from = UniqueName(tray_->connection.Get());
    sd_bus_slot* icon_slot = nullptr;
    sd_bus_slot* tip_slot = nullptr;
    ASSERT_GE(sd_bus_match_signal(panel_.get(), &icon_slot, from.c_str(), StatusNotifierItem::kObjectPath,
                                  StatusNotifierItem::kInterface, "NewIcon", count, &new_icons),
              0);
    ASSERT_GE(sd_bus_match_signal(panel_.get(), &tip_slot, from.c_str(), StatusNotifierItem::kObjectPath,
                                  StatusNotifierItem::kInterface, "NewToolTip", count, &new_tips),
              0);
    const BusSlot icon_match(icon_slot);
    const BusSlot tip_match(tip_slot);
    const Pixmap a = Filled(16, 0xFF000000);
    const Pixmap b = Filled(16, 0xFFFFFFFF);
    host::tray::StatusNotifierItem& item = *tray_->item;

    // After this flush the told values are picture b and tooltip "1%".
    item.SetPicture({a});
    item.SetPicture({b});
    item.SetToolTip("CPU", "1%");
    item.Flush();  // one of each, however many sets
    item.SetPicture({b});
    item.SetToolTip("CPU", "1%");
    item.Flush();  // unchanged: none
    // Back at b before the flush, so nothing differs from what was last told.
    item.SetPicture({a});
    item.SetPicture({b});
    item.Flush();  // back to what was told: none
    // A flush with nothing set sends nothing.
    item.Flush();
    item.SetToolTip("CPU", "2%");
    item.Flush();  // the text only
    // The answer to a later call comes after every signal sent before it.
    Get("Id");
    EXPECT_EQ(new_icons, 1);
    EXPECT_EQ(new_tips, 2);
    // The item's own counters agree with what the panel heard: one icon and two tooltip signals.
    EXPECT_EQ(item.IconSignals(), 1);
    EXPECT_EQ(item.ToolTipSignals(), 2);
}

TEST_F(PanelTest, ClicksAndScrollsCallBackAndMalformedCallsAreRefused) {
    const char* iface = StatusNotifierItem::kInterface;
    const char* path = StatusNotifierItem::kObjectPath;
    EXPECT_EQ(ErrorName(CallItem(iface, "Activate", path, [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 10, 20); })), "");
    EXPECT_EQ(ErrorName(CallItem(iface, "ContextMenu", path, [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 3, 4); })), "");
    // The item has no handler for this one, yet the call is answered without error.
    EXPECT_EQ(ErrorName(CallItem(iface, "SecondaryActivate", path, [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 5, 6); })), "");
    EXPECT_EQ(ErrorName(CallItem(iface, "Scroll", path, [](sd_bus_message* m) { sd_bus_message_append(m, "is", -2, "vertical"); })), "");
    // A wrong signature, a wrong orientation, an unknown method: an error each, no call back.
    EXPECT_EQ(ErrorName(CallItem(iface, "Activate", path, [](sd_bus_message* m) { sd_bus_message_append(m, "s", "x"); })),
              SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_EQ(ErrorName(CallItem(iface, "Activate", path, nullptr)), SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_EQ(ErrorName(CallItem(iface, "Scroll", path, [](sd_bus_message* m) { sd_bus_message_append(m, "is", 1, "sideways"); })),
              SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_NE(ErrorName(CallItem(iface, "Explode", path, nullptr)), "");
    // One entry per list: the refused calls reached no handler.
    EXPECT_EQ(tray_->heard.activations, (std::vector<std::pair<int, int>>{{10, 20}}));
    EXPECT_EQ(tray_->heard.menus, (std::vector<std::pair<int, int>>{{3, 4}}));
    EXPECT_EQ(tray_->heard.scrolls, (std::vector<std::pair<int, std::string>>{{-2, "vertical"}}));
}

TEST_F(PanelTest, TheMenuShowsItsEntriesAndAClickCallsBackWithTheEntry) {
    // Ids 1 to 3 are taken; entry 3 is disabled.
    ASSERT_TRUE(tray_->menu->SetEntries({{1, "Settings", true}, {2, "Exit", true}, {3, "Greyed", false}}));
    // Id 0 is refused, as it is the root's id in the layout.
    EXPECT_FALSE(tray_->menu->SetEntries({{0, "Root", true}}));
    // A repeated id refuses the whole set; the layout below still shows the first set.
    EXPECT_FALSE(tray_->menu->SetEntries({{4, "A", true}, {4, "B", true}}));
    const char* iface = DbusMenu::kInterface;

    BusMessage layout = CallItem(iface, "GetLayout", kMenuPath, [](sd_bus_message* m) {
        // Parent 0, depth -1 and an empty property list.
        sd_bus_message_append(m, "iias", 0, -1, 0);
    });
    ASSERT_EQ(ErrorName(layout), "");
    uint32_t revision = 0;
    // The revision comes before the root and must equal the menu's own.
    ASSERT_GE(sd_bus_message_read(layout.get(), "u", &revision), 0);
    EXPECT_EQ(revision, tray_->menu->Revision());
    ASSERT_GE(sd_bus_message_enter_container(layout.get(), 'r', "ia{sv}av"), 0);
    int32_t root = -1;
    ASSERT_GE(sd_bus_message_read(layout.get(), "i", &root), 0);
    EXPECT_EQ(root, 0);
    ASSERT_GE(sd_bus_message_skip(layout.get(), "a{sv}"), 0);
    ASSERT_GE(sd_bus_message_enter_container(layout.get(), 'a', "v"), 0);
    std::vector<std::pair<int32_t, std::string>> shown;
    // Each child is a variant wrapping the same struct as the root: id, properties, children.
    while (sd_bus_message_enter_container(layout.get(), 'v', "(ia{sv}av)") > 0) {
        ASSERT_GE(sd_bus_message_enter_container(layout.get(), 'r', "ia{sv}av"), 0);
        int32_t id = 0;
        ASSERT_GE(sd_bus_message_read(layout.get(), "i", &id), 0);
        ASSERT_GE(sd_bus_message_enter_container(layout.get(), 'a', "{sv}"), 0);
        std::string label;
        while (sd_bus_message_enter_container(layout.get(), 'e', "sv") > 0) {
            const char* name = nullptr;
            sd_bus_message_read(layout.get(), "s", &name);
            // Only "label" is read; any other property is skipped.
            if (std::string_view(name) == "label") {
                const char* value = nullptr;
                sd_bus_message_read(layout.get(), "v", "s", &value);
                label = value;
            } else {
                sd_bus_message_skip(layout.get(), "v");
            }
            sd_bus_message_exit_container(layout.get());
        }
        sd_bus_message_exit_container(layout.get());
        // Children of children are skipped, then the struct and the variant are left.
        sd_bus_message_skip(layout.get(), "av");
        sd_bus_message_exit_container(layout.get());
        sd_bus_message_exit_container(layout.get());
        shown.push_back({id, label});
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int32_t, std::string>>{{1, "Settings"}, {2, "Exit"}, {3, "Greyed"}}));

    const auto event = [&](int32_t id, const char* what) {
        return ErrorName(CallItem(iface, "Event", kMenuPath, [&](sd_bus_message* m) {
            // Event takes id, event name, variant data and a timestamp; an empty string goes as
            // the data.
            sd_bus_message_append(m, "isvu", id, what, "s", "", 0u);
        }));
    };
    // An enabled entry clicked, the single event that reaches the callback.
    EXPECT_EQ(event(2, "clicked"), "");
    EXPECT_EQ(event(1, "hovered"), "");  // not a choice
    EXPECT_EQ(event(3, "clicked"), "");  // disabled: not a choice
    // An id with no entry is refused with the menu's own error name.
    EXPECT_EQ(event(99, "clicked"), "com.canonical.dbusmenu.Error.UnknownId");
    // Data and timestamp are missing.
    EXPECT_EQ(ErrorName(CallItem(iface, "Event", kMenuPath, [](sd_bus_message* m) { sd_bus_message_append(m, "is", 2, "clicked"); })),
              SD_BUS_ERROR_INVALID_ARGS);
    // An unknown parent id for GetLayout gives the same error name.
    EXPECT_EQ(ErrorName(CallItem(iface, "GetLayout", kMenuPath, [](sd_bus_message* m) { sd_bus_message_append(m, "iias", 42, -1, 0); })),
              "com.canonical.dbusmenu.Error.UnknownId");

    // A group: known ids chosen, unknown ones listed back.
    BusMessage group = CallItem(iface, "EventGroup", kMenuPath, [](sd_bus_message* m) {
        // The leading 2 is the array's element count: entry 1 clicked, then id 77 clicked.
        sd_bus_message_append(m, "a(isvu)", 2, 1, "clicked", "i", 0, 0u, 77, "clicked", "i", 0, 0u);
    });
    ASSERT_EQ(ErrorName(group), "");
    const void* unknown = nullptr;
    size_t size = 0;
    // The answer lists the ids that had no entry: one int32, 77.
    ASSERT_GE(sd_bus_message_read_array(group.get(), 'i', &unknown, &size), 0);
    ASSERT_EQ(size, sizeof(int32_t));
    EXPECT_EQ(*static_cast<const int32_t*>(unknown), 77);
    // 2 from the earlier single click, 1 from the group; 77 reached no callback.
    EXPECT_EQ(tray_->heard.chosen, (std::vector<int32_t>{2, 1}));

    uint32_t version = 0;
    // Version is read on the menu's interface at the menu's path.
    BusMessage answer = Call(panel_.get(), tray_->item->ServiceName(), kMenuPath, "org.freedesktop.DBus.Properties",
                             "Get", [&](sd_bus_message* m) { sd_bus_message_append(m, "ss", iface, "Version"); },
                             {&tray_->connection});
    ASSERT_GE(sd_bus_message_read(answer.get(), "v", "u", &version), 0);
    EXPECT_EQ(version, 3u);
}

}  // namespace
}  // namespace tray_test
