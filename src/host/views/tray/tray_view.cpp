// host/views/tray: TrayView: the notification area's icons as StatusNotifierItems, each
// on a connection of its own (an item's object path is fixed), their menus as dbusmenus,
// boxes as desktop notifications, else in a box view; everything on the host's one wait.
#include "host/views/tray/tray_view.h"

#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "host/bus/bus_owners.h"
#include "host/core/screen.h"
#include "host/core/utf.h"
#include "host/views/tray/dbus_menu.h"
#include "host/views/tray/notifications_client.h"
#include "host/views/tray/session_bus.h"
#include "host/views/tray/status_notifier_item.h"
#include "host/views/tray/watcher_client.h"

namespace host::tray {
namespace {

constexpr uint64_t kWatcherQuestionUsec = 3 * 1000000ull;
constexpr char kMenuPath[] = "/MenuBar";
constexpr unsigned kButtonsMask = 0x0F;

// The icon's picture (COLORREF pixels, transparent ones kTransparentPixel) as a pixmap
// `scale` times its size, each pixel repeated.
Pixmap PixmapOf(const Image& picture, int scale) {
    Pixmap pixmap{picture.width * scale, picture.height * scale, {}};
    pixmap.argb.resize(std::size_t(pixmap.width) * pixmap.height);
    for (int y = 0; y < pixmap.height; ++y)
        for (int x = 0; x < pixmap.width; ++x) {
            const uint32_t pixel = picture.At(x / scale, y / scale);
            pixmap.argb[std::size_t(y) * pixmap.width + x] =
                pixel == kTransparentPixel
                    ? 0
                    : 0xFF000000u | (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
        }
    return pixmap;
}

// The buttons of a box as a notification's actions, each keyed by its answer.
std::vector<NotificationAction> ActionsOf(unsigned type) {
    switch (type & kButtonsMask) {
        case MB_OK: return {{"ok", "OK"}};
        case MB_YESNO: return {{"ok", "Yes"}, {"cancel", "No"}};
        default: return {{"ok", "OK"}, {"cancel", "Cancel"}};
    }
}

// A box closed without a choice: its only button when it has one, else the refusal
// (never "OK" for an offer).
BoxAnswer ClosedAnswer(unsigned type) {
    return (type & kButtonsMask) == MB_OK ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

// One icon of the area as an item on the bus.
struct TrayIcon {
    HWND owner = nullptr;
    uint32_t id = 0;
    // The entry chosen in the panel's menu, handed to the program's menu when it opens.
    unsigned chosen_command = 0;
    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<StatusNotifierItem> item;
    std::unique_ptr<DbusMenu> menu;
    std::unique_ptr<WatcherClient> watcher;
    std::u16string tooltip;
    Image picture;
};

class TrayView : public views::LiveView {
public:
    TrayView(DesktopScaleQuestion desktop_scale, BoxViewOpener open_box_view)
        : desktop_scale_(std::move(desktop_scale)), open_box_view_(std::move(open_box_view)) {}

    int Open(std::string& why) {
        if (const int r = control_.Open("vantlow-tray"); r < 0) {
            why = std::string("the session bus cannot be opened: ") + std::strerror(-r);
            return r;
        }
        notifications_ = std::make_unique<NotificationsClient>(control_.Get(), "vantlow");
        if (notifications_->Start() < 0) notifications_.reset();
        return 0;
    }

    void Connect(shell::Shell& shell) override {
        LiveView::Connect(shell);
        // The program draws its icons for the desktop's scale itself, as on a PC set to
        // a larger text size, rather than having the panel enlarge a small picture.
        const int scale = desktop_scale_ ? desktop_scale_() : 1;
        shell.ChangeSmallIconSide(kPanelIconSide * (scale >= 1 && scale <= 4 ? scale : 1));
    }

    void Shutdown() override {
        icons_.clear();
        shown_icons_.clear();
        icons_changed_ = false;
        notifications_.reset();
        deferred_.clear();
        if (box_view_) box_view_->Shutdown();
        box_view_.reset();
        box_view_fds_.clear();
    }

    void WatchDescriptors(std::vector<pollfd>& out) override {
        control_.WatchDescriptors(out);
        for (const std::unique_ptr<TrayIcon>& icon : icons_) icon->bus->WatchDescriptors(out);
        box_view_fds_.clear();
        if (!box_view_) return;
        const std::size_t first = out.size();
        box_view_->WatchDescriptors(out);
        for (std::size_t i = first; i < out.size(); ++i) box_view_fds_.push_back(out[i].fd);
    }

    void DescriptorReady(int fd, short revents) override {
        if (control_.Owns(fd)) control_.DescriptorReady(fd, revents);
        for (const std::unique_ptr<TrayIcon>& icon : icons_)
            if (icon->bus->Owns(fd)) icon->bus->DescriptorReady(fd, revents);
        // The box view reads only its own descriptors: it takes any other for its display's.
        if (box_view_ && std::find(box_view_fds_.begin(), box_view_fds_.end(), fd) != box_view_fds_.end())
            box_view_->DescriptorReady(fd, revents);
        // Only now that sd-bus dispatches no more: what a panel asked may end the item.
        RunDeferred();
    }

    void BeforeWait() override {
        RunDeferred();
        ShowIcons();
        for (const std::unique_ptr<TrayIcon>& icon : icons_) icon->item->Flush();
        if (!icons_.empty()) CountFrame();
        // After the deferred work, which may have given it a box.
        if (box_view_) box_view_->BeforeWait();
    }

    void NotificationIconsChanged(const std::vector<NotificationIcon>& icons) override {
        // Shown before the wait: a program that takes icons out and puts them back within
        // one turn (to keep their order) shows the panel only where they end.
        shown_icons_ = icons;
        icons_changed_ = true;
    }

    void ShowMessageBox(const MessageBoxRequest& box) override {
        if (!notifications_) {
            ShowWithoutServer(box, "the session bus's notifications cannot be followed");
            return;
        }
        const uint64_t request = box.id;
        const unsigned type = box.type;
        const MessageBoxRequest copy = box;
        const uint64_t ticket = notifications_->Notify(
            Utf16ToUtf8(box.caption), Utf16ToUtf8(box.text), ActionsOf(box.type),
            [this, request, type, copy](const NotificationOutcome& outcome) {
                boxes_.erase(request);
                switch (outcome.kind) {
                    case NotificationOutcome::Kind::kChosen:
                        Defer([request, type, outcome] {
                            AnswerMessageBox(request, outcome.action == "ok" ? BoxAnswer::Ok
                                                      : outcome.action == "cancel" ? BoxAnswer::Cancel
                                                                                   : ClosedAnswer(type));
                        });
                        break;
                    case NotificationOutcome::Kind::kClosedWithoutChoice:
                        Defer([request, type] { AnswerMessageBox(request, ClosedAnswer(type)); });
                        break;
                    case NotificationOutcome::Kind::kNoServer:
                        Defer([this, copy] { ShowWithoutServer(copy, "no notification server is on the session bus"); });
                        break;
                    case NotificationOutcome::Kind::kFailed:
                        Defer([this, copy, outcome] {
                            ShowWithoutServer(copy, "the notification server refused a box: " + outcome.detail);
                        });
                        break;
                }
            });
        if (ticket == 0) {
            ShowWithoutServer(box, "a box cannot be sent to the notification server");
            return;
        }
        boxes_[request] = ticket;
    }

    void CloseMessageBox(uint64_t id) override {
        if (const auto found = boxes_.find(id); found != boxes_.end()) {
            const uint64_t ticket = found->second;
            boxes_.erase(found);
            if (notifications_) notifications_->Close(ticket);
        }
        // A box the box view does not show is no news to it.
        if (box_view_) box_view_->CloseMessageBox(id);
    }

    void ShowPopupMenu(const PopupMenuRequest& request) override {
        TrayIcon* icon = nullptr;
        for (const std::unique_ptr<TrayIcon>& each : icons_)
            if (each->owner == request.owner) icon = each.get();
        unsigned answer = 0;
        if (icon) {
            std::vector<MenuEntry> entries;
            for (const PopupMenuEntry& entry : request.entries) {
                if (entry.command == 0 || entry.command > 0x7FFFFFFFu) continue;
                entries.push_back({static_cast<int32_t>(entry.command), Utf16ToUtf8(entry.text), !entry.grayed});
                if (entry.command == icon->chosen_command && !entry.grayed) answer = entry.command;
            }
            icon->menu->SetEntries(std::move(entries));
            icon->chosen_command = 0;
        }
        // The panel shows the menu itself: the program's is answered at once, with the
        // entry the user chose there, or dismissed once its entries are exported.
        AnswerPopupMenu(request.id, answer);
    }

private:
    // The area's icons as items, in its order. Panels put an item after those there
    // before it: the items after a new one go and come again behind it.
    void ShowIcons() {
        if (!icons_changed_) return;
        icons_changed_ = false;
        std::vector<std::unique_ptr<TrayIcon>> kept;
        bool after_new = false;
        for (const NotificationIcon& shown : shown_icons_) {
            std::unique_ptr<TrayIcon> icon = Take(shown.owner, shown.id);
            if (icon && after_new) icon.reset();
            if (!icon) {
                icon = NewIcon(shown.owner, shown.id);
                after_new = true;
            }
            if (!icon) continue;
            Update(*icon, shown);
            kept.push_back(std::move(icon));
        }
        icons_ = std::move(kept);  // those not in the list end here
        // An icon may have come, or one before another gone.
        RegisterInOrder();
    }

    std::unique_ptr<TrayIcon> Take(HWND owner, uint32_t id) {
        for (std::unique_ptr<TrayIcon>& icon : icons_)
            if (icon && icon->owner == owner && icon->id == id) return std::move(icon);
        return nullptr;
    }

    TrayIcon* Find(HWND owner, uint32_t id) {
        for (const std::unique_ptr<TrayIcon>& icon : icons_)
            if (icon && icon->owner == owner && icon->id == id) return icon.get();
        return nullptr;
    }

    void Defer(std::function<void()> task) { deferred_.push_back(std::move(task)); }

    void RunDeferred() {
        while (!deferred_.empty()) {
            std::vector<std::function<void()>> tasks;
            tasks.swap(deferred_);
            for (const std::function<void()>& task : tasks) task();
        }
    }

    // A click of the user's, once the bus is done dispatching.
    void DeferClick(HWND owner, uint32_t id, IconClick click) {
        Defer([owner, id, click] { ClickNotificationIcon(owner, id, click); });
    }

    std::unique_ptr<TrayIcon> NewIcon(HWND owner, uint32_t id) {
        auto icon = std::make_unique<TrayIcon>();
        icon->owner = owner;
        icon->id = id;
        const int number = ++items_made_;
        icon->bus = std::make_unique<SessionBus>([this] { SayOnce(bus_lost_said_, "the session bus was lost: the meters' icons are gone"); });
        if (icon->bus->Open("vantlow-item") < 0) {
            SayOnce(bus_lost_said_, "the session bus cannot be opened: the meters' icons are gone");
            return nullptr;
        }
        StatusNotifierItem::Handlers handlers;
        handlers.activate = [this, owner, id](int, int) { DeferClick(owner, id, IconClick::Left); };
        handlers.secondary_activate = handlers.activate;
        handlers.context_menu = [this, owner, id](int, int) { DeferClick(owner, id, IconClick::Right); };
        icon->item = std::make_unique<StatusNotifierItem>(icon->bus->Get(), number, "vantlow-" + std::to_string(id),
                                                          "Vantlow", kMenuPath, std::move(handlers));
        icon->menu = std::make_unique<DbusMenu>(icon->bus->Get(), kMenuPath, [this, owner, id](int32_t command) {
            Defer([this, owner, id, command] {
                if (TrayIcon* chosen = Find(owner, id)) {
                    chosen->chosen_command = static_cast<unsigned>(command);
                    ClickNotificationIcon(owner, id, IconClick::Right);
                }
            });
        });
        icon->watcher = std::make_unique<WatcherClient>(icon->bus->Get(), icon->item->ServiceName(),
                                                        [this] { Defer([this] { RegisterInOrder(); }); });
        icon->watcher->SetRegistrationGate(
            [this, shown = icon.get()](const std::string& owner) { return MayRegister(*shown, owner); });
        if (icon->item->Export() < 0 || icon->menu->Export() < 0 || icon->watcher->Start() < 0) {
            SayOnce(export_said_, "an icon cannot be exported on the session bus");
            return nullptr;
        }
        // The program's menu, opened once and dismissed, gives the panel its entries.
        DeferClick(owner, id, IconClick::Right);
        return icon;
    }

    // A panel that follows its watcher's signals shows items in the order they registered:
    // each icon registers with a watcher once the icon before it has that watcher's answer.
    bool MayRegister(const TrayIcon& icon, const std::string& owner) const {
        for (std::size_t i = 0; i < icons_.size(); ++i) {
            if (icons_[i].get() != &icon) continue;
            if (i == 0) return true;
            const WatcherClient& before = *icons_[i - 1]->watcher;
            return before.Owner() == owner && before.Answered();
        }
        return false;  // not in the area's list yet
    }

    void RegisterInOrder() {
        for (const std::unique_ptr<TrayIcon>& icon : icons_) icon->watcher->RegisterIfAllowed();
    }

    void Update(TrayIcon& icon, const NotificationIcon& shown) {
        if (shown.tooltip != icon.tooltip) {
            icon.tooltip = shown.tooltip;
            const std::string text = Utf16ToUtf8(shown.tooltip);
            const std::size_t line_end = text.find('\n');
            icon.item->SetToolTip(text.substr(0, line_end),
                                  line_end == std::string::npos ? std::string() : text.substr(line_end + 1));
        }
        if (shown.picture.width != icon.picture.width || shown.picture.height != icon.picture.height ||
            shown.picture.pixels != icon.picture.pixels) {
            icon.picture = shown.picture;
            if (shown.picture.width > 0 && shown.picture.height > 0)
                icon.item->SetPicture({PixmapOf(shown.picture, 1), PixmapOf(shown.picture, 2)});
        }
    }

    // A box no notification server shows: in the box view, opened the first time one is
    // needed and kept, else answered with its default button; either said once.
    void ShowWithoutServer(const MessageBoxRequest& box, const std::string& why) {
        if (!box_view_tried_) {
            box_view_tried_ = true;
            BoxView opened = open_box_view_ ? open_box_view_() : BoxView{};
            box_view_ = std::move(opened.view);
            std::string said = why + ": boxes ";
            if (box_view_)
                said += "open in " + opened.name;
            else
                said += "are answered with their default button" +
                        (opened.why_none.empty() ? std::string() : " (" + opened.why_none + ")");
            std::fprintf(stderr, "vantlow: %s\n", said.c_str());
        }
        if (box_view_)
            box_view_->ShowMessageBox(box);
        else
            AnswerMessageBox(box.id, DefaultAnswer(box.type));
    }

    static void SayOnce(bool& said, const std::string& text) {
        if (said) return;
        said = true;
        std::fprintf(stderr, "vantlow: %s\n", text.c_str());
    }

    SessionBus control_{[this] { SayOnce(bus_lost_said_, "the session bus was lost: the meters' icons are gone"); }};
    std::unique_ptr<NotificationsClient> notifications_;
    std::vector<std::unique_ptr<TrayIcon>> icons_;
    std::vector<NotificationIcon> shown_icons_;  // the area's icons since the last wait
    bool icons_changed_ = false;
    std::vector<std::function<void()>> deferred_;
    std::map<uint64_t, uint64_t> boxes_;  // box id -> notification ticket
    // The box view: told of boxes, its descriptors and its before-wait only, and never
    // connected to the shell, whose screen stays the virtual one.
    DesktopScaleQuestion desktop_scale_;
    BoxViewOpener open_box_view_;
    std::unique_ptr<views::LiveView> box_view_;
    bool box_view_tried_ = false;
    std::vector<int> box_view_fds_;  // what it watched in the last wait
    int items_made_ = 0;
    bool bus_lost_said_ = false;
    bool export_said_ = false;
};

}  // namespace

std::string SessionBusAddress(const std::string& bus_address, const std::string& runtime_dir) {
    if (!bus_address.empty()) return bus_address;
    if (runtime_dir.empty()) return "";
    const std::string socket = runtime_dir + "/bus";
    struct stat info;
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return "";
    return "unix:path=" + socket;
}

std::string WatcherAbsence(const std::string& address) {
    if (address.empty()) return "no session bus (DBUS_SESSION_BUS_ADDRESS is not set, nor $XDG_RUNTIME_DIR/bus there)";
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return "the session bus cannot be opened";
    bus::BusConnection bus(raw);
    int r = sd_bus_set_address(raw, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(raw, 1);
    if (r >= 0) r = sd_bus_set_method_call_timeout(raw, kWatcherQuestionUsec);
    if (r >= 0) r = sd_bus_start(raw);
    if (r < 0) return "the session bus at " + address + " cannot be reached: " + std::strerror(-r);
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    r = sd_bus_call_method(raw, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error, &reply, "s", WatcherClient::kWatcherService);
    int owned = 0;
    if (r >= 0) r = sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    const std::string failure = error.message ? error.message : (r < 0 ? std::strerror(-r) : "");
    sd_bus_error_free(&error);
    if (r < 0) return "the session bus did not say whether a StatusNotifierWatcher runs: " + failure;
    return owned ? "" : "no StatusNotifierWatcher on the session bus (no panel shows a tray)";
}

std::unique_ptr<views::LiveView> OpenTrayView(const std::string& address, DesktopScaleQuestion desktop_scale,
                                              BoxViewOpener open_box_view, std::string& why) {
    why = WatcherAbsence(address);
    if (!why.empty()) return nullptr;
    auto view = std::make_unique<TrayView>(std::move(desktop_scale), std::move(open_box_view));
    if (view->Open(why) < 0) return nullptr;
    return view;
}

}  // namespace host::tray
