// host/views/tray: TrayView, the live view of a PC desktop's panel: each icon of the
// notification area is a StatusNotifierItem that the panels' watcher shows, its popup
// menu a dbusmenu, and a box a desktop notification (without a notification server, a
// window of a box view). The program sees a PC's taskbar ("Shell_TrayWnd") and the
// virtual screen; its windows stay hidden, as on a PC.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/views/live_view.h"

namespace host::tray {

// A view that shows boxes by themselves, as windows of their own, for a desktop whose
// session bus has no notification server: opened by what knows the views (the choice),
// so the tray includes none of them.
struct BoxView {
    std::unique_ptr<views::LiveView> view;  // null when none opens
    std::string name;                       // for a person: "the Wayland view"
    std::string why_none;                   // for a person, when none opens
};
using BoxViewOpener = std::function<BoxView()>;

// The small-icon side the program is told on a desktop at scale 1, which panels show
// without scaling (their usual tray icon size); at scale N it is N times this. Each item
// carries its picture at the program's size and at twice it.
constexpr int kPanelIconSide = 22;

// The session bus's address the environment names (DBUS_SESSION_BUS_ADDRESS, else the
// user's socket $XDG_RUNTIME_DIR/bus when it exists), from those two variables' values;
// empty when there is none.
std::string SessionBusAddress(const std::string& bus_address, const std::string& runtime_dir);

// Empty when a StatusNotifierWatcher owns its name on the bus at `address` (asked once,
// waiting at most a few seconds); else why the tray cannot show, for a person.
std::string WatcherAbsence(const std::string& address);

// The desktop's whole scale (1 to 4), asked once when the view connects.
using DesktopScaleQuestion = std::function<int()>;

// The tray view on the session bus at `address`, or null with why not (no bus, no watcher).
// Its icons are kPanelIconSide times the scale `desktop_scale` answers. Without a
// notification server its boxes go to the view `open_box_view` opens, asked the first
// time one is needed and kept; told only of boxes, it shows nothing else. When none
// opens, a box is answered with its default button.
std::unique_ptr<views::LiveView> OpenTrayView(const std::string& address, DesktopScaleQuestion desktop_scale,
                                              BoxViewOpener open_box_view, std::string& why);

}  // namespace host::tray
