// tests/x11: the desktop's scale as an X display tells it: Xft.dpi found in the
// resources as Xlib's resource manager finds it, read for real from an Xvfb's root
// window, an unsound value and an unreachable display said.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "host/views/x11/x11_scale.h"
#include "x_server.h"

namespace x11_test {
namespace {

using host::views::X11DesktopScale;
using host::views::XftDpiOfResources;

TEST(DesktopScale, XftDpiIsFoundAsXlibFindsAResource) {
    const struct {
        const char* resources;
        std::optional<std::string> dpi;
    } cases[] = {
        {"Xft.dpi:\t192\n", "192"},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", "144"},
        {"Xft*dpi: 120\n", "120"},
        {"*dpi: 288\n", "288"},
        {"*dpi: 96\nXft.dpi: 192\n", "192"},  // the closer match wins
        {"Xft.dpi: text\n", "text"},           // found, and refused by its parser
        {"", std::nullopt},
        {"Xft.dpix: 192\nXterm.dpi: 192\n", std::nullopt},
        {"garbage without a colon\n\n::\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(XftDpiOfResources(c.resources), c.dpi) << c.resources;
}

// Sets the X resources of `display` (its root window's RESOURCE_MANAGER) to `resources`,
// as xrdb does; whether the server took them.
bool LoadResources(const std::string& display, const std::string& resources) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    XChangeProperty(connection, DefaultRootWindow(connection), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(connection, False);
    XCloseDisplay(connection);
    return true;
}

TEST(DesktopScale, XftDpiIsReadFromTheXDisplay) {
    XServer server;
    // Without a reset at the last client's end, so that the resources outlive the
    // connection that set them.
    if (!server.Start("Xvfb", {"-noreset", "-screen", "0", "320x200x24"})) GTEST_SKIP() << "Xvfb cannot be started";
    const struct {
        std::string resources;
        std::optional<int> scale;
        std::string said;
    } cases[] = {
        {"", std::nullopt, ""},
        {"Xft.dpi:\t192\n", 2, ""},
        {"Xcursor.size: 48\n*dpi: 288\n", 3, ""},
        {"Xft.dpi: 9600\n", std::nullopt, "the X resource Xft.dpi \"9600\" is not a resolution of 48 to 431 dots per inch; ignored"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(LoadResources(server.name(), c.resources));
        std::string said;
        EXPECT_EQ(X11DesktopScale(server.name().c_str(), said), c.scale) << c.resources;
        EXPECT_EQ(said, c.said);
    }
    std::string said;
    EXPECT_EQ(X11DesktopScale("nowhere:-1", said), std::nullopt);
    EXPECT_EQ(said, "the X display nowhere:-1 cannot be opened, so its Xft.dpi is not known");
}

}  // namespace
}  // namespace x11_test
