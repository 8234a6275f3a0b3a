// host/views/tray: StatusNotifierItem: the item's properties written with sd-bus's typed
// appends (pixels in network byte order), its methods read against their signatures by
// sd-bus, and the change signals sent at most once a flush.
#include "host/views/tray/status_notifier_item.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>

namespace host::tray {

namespace {

// A meter of the machine's processor and links describes hardware's state, as a battery
// or volume indicator does.
constexpr char kCategory[] = "Hardware";
// The Status property always reports this value.
constexpr char kStatus[] = "Active";

// The sides are checked before their product, so the product stays at most 512 × 512. Example: a
// 16 × 16 pixmap needs exactly 256 pixels; 255 or 257 fails.
bool Valid(const Pixmap& pixmap) {
    return pixmap.width > 0 && pixmap.height > 0 && pixmap.width <= kMaxPixmapSide &&
           pixmap.height <= kMaxPixmapSide &&
           pixmap.argb.size() == static_cast<std::size_t>(pixmap.width) * static_cast<std::size_t>(pixmap.height);
}

// a(iiay): each pixel's bytes A, R, G, B, whatever the machine's order.
int AppendPixmaps(sd_bus_message* reply, const std::vector<Pixmap>& sizes) {
    // An empty `sizes` still yields a valid empty array. An error from one pixmap stops the loop
    // at the next pass's check.
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    for (const Pixmap& pixmap : sizes) {
        if (r < 0) return r;
        std::vector<uint8_t> bytes(pixmap.argb.size() * 4);
        for (std::size_t i = 0; i < pixmap.argb.size(); ++i) {
            const uint32_t pixel = pixmap.argb[i];
            // Shifting takes the bytes from the value, not from memory, so the order on the wire
            // does not depend on the machine. Example: 0x80FF0000 becomes 0x80, 0xFF, 0x00, 0x00.
            bytes[i * 4] = static_cast<uint8_t>(pixel >> 24);
            bytes[i * 4 + 1] = static_cast<uint8_t>(pixel >> 16);
            bytes[i * 4 + 2] = static_cast<uint8_t>(pixel >> 8);
            bytes[i * 4 + 3] = static_cast<uint8_t>(pixel);
        }
        r = sd_bus_message_open_container(reply, 'r', "iiay");
        if (r >= 0) r = sd_bus_message_append(reply, "ii", pixmap.width, pixmap.height);
        if (r >= 0) r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size());
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    // Catches an error from the last pixmap, or from opening the array when there was no pixmap.
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
}

}  // namespace

// The getters and methods sd-bus calls for the exported object. Export registers the item as
// userdata, so Item() recovers it.
struct StatusNotifierItem::Vtable {
    static StatusNotifierItem* Item(void* userdata) { return static_cast<StatusNotifierItem*>(userdata); }

    static int String(sd_bus_message* reply, const char* value) { return sd_bus_message_append(reply, "s", value); }

    static int Category(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return String(reply, kCategory);
    }
    static int Id(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                  sd_bus_error*) {
        return String(reply, Item(userdata)->id_.c_str());
    }
    static int Title(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                     sd_bus_error*) {
        return String(reply, Item(userdata)->title_.c_str());
    }
    static int Status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return String(reply, kStatus);
    }
    // Serves every icon-name property, which leaves panels to use the pixmaps.
    static int Empty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return String(reply, "");
    }
    static int NoPixmaps(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                         sd_bus_error*) {
        return AppendPixmaps(reply, {});
    }
    static int IconPixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                          sd_bus_error*) {
        // Before any SetPicture, picture_ is empty and the array is empty.
        return AppendPixmaps(reply, Item(userdata)->picture_);
    }
    // (sa(iiay)ss): no icon name and no pixmaps of its own (the panel shows the item's),
    // a title and a text.
    static int ToolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                       sd_bus_error*) {
        const StatusNotifierItem* item = Item(userdata);
        // An empty icon name, an empty pixmap array, then the title and the text.
        int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        if (r >= 0) r = sd_bus_message_append(reply, "s", "");
        if (r >= 0) r = AppendPixmaps(reply, {});
        if (r >= 0) r = sd_bus_message_append(reply, "ss", item->tooltip_title_.c_str(), item->tooltip_text_.c_str());
        if (r >= 0) r = sd_bus_message_close_container(reply);
        return r;
    }
    static int ItemIsMenu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                          sd_bus_error*) {
        // False: Activate stands for a click, and the menu is reached through ContextMenu and the
        // Menu path.
        return sd_bus_message_append(reply, "b", 0);
    }
    static int Menu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                    sd_bus_error*) {
        return sd_bus_message_append(reply, "o", Item(userdata)->menu_path_.c_str());
    }
    static int WindowId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                        sd_bus_error*) {
        return sd_bus_message_append(reply, "i", 0);
    }

    // The methods' arguments were checked against their signatures by sd-bus already;
    // the answer goes out before the owner hears of it.
    static int Point(sd_bus_message* m, void* userdata, std::function<void(int, int)> StatusNotifierItem::Handlers::*which) {
        int32_t x = 0;
        int32_t y = 0;
        const int r = sd_bus_message_read(m, "ii", &x, &y);
        if (r < 0) return r;
        // The empty reply is sent before the handler runs, so a handler that takes long does not
        // delay the panel's answer. Returning 1 tells sd-bus the message was handled.
        sd_bus_reply_method_return(m, "");
        // A pointer to a member picks one of the Handlers fields, so the three point methods share
        // this body.
        const auto& handler = Item(userdata)->handlers_.*which;
        if (handler) handler(x, y);
        return 1;
    }
    static int Activate(sd_bus_message* m, void* userdata, sd_bus_error*) {
        return Point(m, userdata, &Handlers::activate);
    }
    static int SecondaryActivate(sd_bus_message* m, void* userdata, sd_bus_error*) {
        return Point(m, userdata, &Handlers::secondary_activate);
    }
    static int ContextMenu(sd_bus_message* m, void* userdata, sd_bus_error*) {
        return Point(m, userdata, &Handlers::context_menu);
    }
    static int Scroll(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        int32_t delta = 0;
        const char* orientation = nullptr;
        const int r = sd_bus_message_read(m, "is", &delta, &orientation);
        if (r < 0) return r;
        // The view points into the message, so a handler keeps it only for the call's length and
        // must copy it to keep it.
        const std::string_view named = orientation;
        // Both capitalizations are accepted. Any other orientation gets an InvalidArgs error, and
        // the handler is not called.
        if (named != "vertical" && named != "horizontal" && named != "Vertical" && named != "Horizontal")
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "orientation is vertical or horizontal");
        sd_bus_reply_method_return(m, "");
        const auto& handler = Item(userdata)->handlers_.scroll;
        if (handler) handler(delta, named);
        return 1;
    }

    static int NameAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
        StatusNotifierItem* item = Item(userdata);
        item->name_request_.reset();
        // The request is over, so its slot goes. Any answer that is not an error counts as owning
        // the name.
        item->name_owned_ = !sd_bus_message_is_method_error(m, nullptr);
        return 0;
    }

    static const sd_bus_vtable kTable[];
};

// Properties the code never changes are CONST. IconPixmap and ToolTip, which SetPicture and
// SetToolTip change, are marked as emitting invalidation. The methods are UNPRIVILEGED, so any
// peer on the bus may call them.
const sd_bus_vtable StatusNotifierItem::Vtable::kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", Category, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", Id, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", Title, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", Status, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", WindowId, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", Empty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "s", Empty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", IconPixmap, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("OverlayIconName", "s", Empty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", NoPixmaps, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", Empty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", NoPixmaps, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", Empty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", ToolTip, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("ItemIsMenu", "b", ItemIsMenu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", Menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", Activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", SecondaryActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", ContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", Scroll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

// The pid and `number` keep the name distinct across processes and items. Example: pid 1234 with
// number 1 gives org.kde.StatusNotifierItem-1234-1.
StatusNotifierItem::StatusNotifierItem(sd_bus* bus, int number, std::string id, std::string title,
                                       std::string menu_path, Handlers handlers)
    : bus_(bus),
      service_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(number)),
      id_(std::move(id)),
      title_(std::move(title)),
      menu_path_(menu_path.empty() ? "/" : std::move(menu_path)),
      handlers_(std::move(handlers)) {}

int StatusNotifierItem::Export() {
    if (object_) return 0;
    // Menu appends this path as an object path. An invalid one is refused here, rather than
    // failing each property read.
    if (sd_bus_object_path_is_valid(menu_path_.c_str()) <= 0) return -EINVAL;
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_add_object_vtable(bus_, &slot, kObjectPath, kInterface, Vtable::kTable, this);
    if (r < 0) return r;
    object_.reset(slot);
    slot = nullptr;
    // The name is asked for only once the object exists. NameAnswer records the result later.
    r = sd_bus_request_name_async(bus_, &slot, service_.c_str(), 0, Vtable::NameAnswer, this);
    if (r < 0) {
        // Withdrawing the object leaves nothing exported, so Export can be tried again from the
        // start.
        object_.reset();
        return r;
    }
    name_request_.reset(slot);
    return 0;
}

bool StatusNotifierItem::SetPicture(std::vector<Pixmap> sizes) {
    // Every pixmap is checked before picture_ is replaced, so a refusal leaves the old picture.
    if (sizes.empty()) return false;
    for (const Pixmap& pixmap : sizes)
        if (!Valid(pixmap)) return false;
    picture_ = std::move(sizes);
    return true;
}

void StatusNotifierItem::SetToolTip(std::string title, std::string text) {
    tooltip_title_ = std::move(title);
    tooltip_text_ = std::move(text);
}

void StatusNotifierItem::Flush() {
    if (!object_) return;
    // Copies are compared, so setting the same picture or tooltip again sends nothing.
    if (picture_ != flushed_picture_) {
        // The copy is taken before the send, so a send that fails is not repeated at the next
        // flush. The counters count only accepted sends.
        flushed_picture_ = picture_;
        if (sd_bus_emit_signal(bus_, kObjectPath, kInterface, "NewIcon", "") >= 0) ++icon_signals_;
    }
    if (tooltip_title_ != flushed_tooltip_title_ || tooltip_text_ != flushed_tooltip_text_) {
        flushed_tooltip_title_ = tooltip_title_;
        flushed_tooltip_text_ = tooltip_text_;
        if (sd_bus_emit_signal(bus_, kObjectPath, kInterface, "NewToolTip", "") >= 0) ++tooltip_signals_;
    }
}

}  // namespace host::tray
