// host/views/tray: StatusNotifierItem, one icon of the notification area exported on the
// session bus (org.kde.StatusNotifierItem at /StatusNotifierItem, under a bus name of its
// own): its picture at the item's size and twice it, its tooltip, and the clicks, the
// menu request and the scrolls a panel sends it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bus/bus_owners.h"

struct sd_bus;

namespace host::tray {

// A picture of width x height pixels, row by row, each 0xAARRGGBB (alpha not
// premultiplied) in the machine's own order.
struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    bool operator==(const Pixmap&) const = default;
};

// The largest side a pixmap may have: a panel's icon, twice over, with room to spare.
constexpr int kMaxPixmapSide = 512;

class StatusNotifierItem {
public:
    static constexpr char kObjectPath[] = "/StatusNotifierItem";
    static constexpr char kInterface[] = "org.kde.StatusNotifierItem";

    // What a panel asks of the item, with the screen point it names (or the scroll's
    // steps and "vertical" / "horizontal").
    struct Handlers {
        std::function<void(int x, int y)> activate;
        std::function<void(int x, int y)> secondary_activate;
        std::function<void(int x, int y)> context_menu;
        std::function<void(int delta, std::string_view orientation)> scroll;
    };

    // `number` tells this item from the program's others in its bus name;
    // `menu_path` is where its DbusMenu is exported on the same connection.
    StatusNotifierItem(sd_bus* bus, int number, std::string id, std::string title, std::string menu_path,
                       Handlers handlers);
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Exports the object and asks for the bus name (not waiting for it: the bus handles
    // the request before any later message of this connection, a registration included).
    // 0, or a negative error number.
    int Export();
    // org.kde.StatusNotifierItem-<pid>-<number>.
    const std::string& ServiceName() const { return service_; }
    // Whether the bus gave the name (false until it answered, and when it refused).
    bool NameOwned() const { return name_owned_; }

    // The picture, in one or more sizes (the item's and twice it). False, changing
    // nothing, when a pixmap is empty, larger than kMaxPixmapSide or its pixels are not
    // width x height.
    bool SetPicture(std::vector<Pixmap> sizes);
    void SetToolTip(std::string title, std::string text);
    // Tells the panels what changed since the last flush (NewIcon, NewToolTip), each at
    // most once; the owner calls it once a wake.
    void Flush();

    // Signals sent so far, for the tests' and the log's sake.
    int IconSignals() const { return icon_signals_; }
    int ToolTipSignals() const { return tooltip_signals_; }

private:
    struct Vtable;
    friend struct Vtable;

    sd_bus* bus_;
    std::string service_;
    std::string id_;
    std::string title_;
    std::string menu_path_;
    Handlers handlers_;
    std::vector<Pixmap> picture_;
    std::string tooltip_title_;
    std::string tooltip_text_;
    // What the panels were last told of; a flush compares with it.
    std::vector<Pixmap> flushed_picture_;
    std::string flushed_tooltip_title_;
    std::string flushed_tooltip_text_;
    bool name_owned_ = false;
    int icon_signals_ = 0;
    int tooltip_signals_ = 0;
    bus::BusSlot object_;
    bus::BusSlot name_request_;
};

}  // namespace host::tray
