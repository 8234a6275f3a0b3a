// views/x11: Xft.dpi read from the display's resources with Xlib's resource manager.
#include "host/views/x11/x11_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstring>

#include "host/views/desktop_scale.h"

namespace host::views {
namespace {

// The RESOURCE_MANAGER text of the X display `name`; nothing, with why, when it cannot
// be opened; empty when it has no resources.
std::optional<std::string> DisplayResources(const char* name, std::string& why) {
    Display* display = XOpenDisplay(name);
    if (!display) {
        why = "cannot be opened";
        return std::nullopt;
    }
    const char* resources = XResourceManagerString(display);
    std::string text = resources ? resources : "";
    XCloseDisplay(display);
    return text;
}

}  // namespace

std::optional<std::string> XftDpiOfResources(const std::string& resources) {
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database) return std::nullopt;
    char* type = nullptr;
    XrmValue value{};
    std::optional<std::string> found;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        found = std::string(value.addr, ::strnlen(value.addr, value.size));
    XrmDestroyDatabase(database);
    return found;
}

std::optional<int> X11DesktopScale(const char* name, std::string& said) {
    std::string why;
    const std::optional<std::string> resources = DisplayResources(name, why);
    if (!resources) {
        said = std::string("the X display ") + name + " " + why + ", so its Xft.dpi is not known";
        return std::nullopt;
    }
    const std::optional<std::string> dpi = XftDpiOfResources(*resources);
    if (!dpi) return std::nullopt;  // no resource: the display is at scale 1
    const std::optional<int> scale = ScaleOfXftDpi(*dpi);
    if (!scale) said = "the X resource Xft.dpi \"" + *dpi + "\" is not a resolution of 48 to 431 dots per inch; ignored";
    return scale;
}

}  // namespace host::views
