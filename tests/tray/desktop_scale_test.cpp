// tests/tray: the desktop's scale from its sources' values: GDK_SCALE as the user writes
// it, Xft.dpi as xrdb loads it (wildcards and all) and rounds it, the outputs' largest
// scale; and the order of the sources, where a bad or unreachable one gives way to the
// next; and Xft.dpi read for real from an Xvfb's root window. The Wayland compositor's
// answer is read in tray_e2e.three under sway.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "../x11/x_server.h"
#include "host/views/tray/desktop_scale.h"

namespace tray_test {
namespace {

using host::tray::LearnDesktopScale;
using host::tray::ScaleOfGdkScale;
using host::tray::ScaleOfOutputs;
using host::tray::ScaleOfXftDpi;
using host::tray::XftDpiOfResources;

// Shorthand for the result when a source's value is refused or absent, so each table reads as
// either a scale or kNone.
constexpr std::optional<int> kNone = std::nullopt;

// Whole numbers 1 to 4 are accepted, with surrounding whitespace and leading zeros ("02" gives 2).
// Signs, fractions, trailing text, empty or blank text and a number too large for any integer are
// all refused.
TEST(DesktopScale, GdkScaleIsAWholeScaleFromOneToFour) {
    const struct {
        const char* text;
        std::optional<int> scale;
    } cases[] = {
        {"1", 1}, {"2", 2}, {"4", 4}, {" 3\n", 3}, {"02", 2},
        {"0", kNone}, {"5", kNone}, {"-2", kNone}, {"+2", kNone}, {"2.0", kNone}, {"1.5", kNone},
        {"two", kNone}, {"2x", kNone}, {"", kNone}, {"  ", kNone}, {"99999999999999999999", kNone},
    };
    // The text is printed in quotes on failure, so the empty and blank cases can be told apart.
    for (const auto& c : cases) EXPECT_EQ(ScaleOfGdkScale(c.text), c.scale) << '"' << c.text << '"';
}

TEST(DesktopScale, XftDpiIsRoundedOverNinetySix) {
    const struct {
        const char* text;
        std::optional<int> scale;
    } cases[] = {
        {"96", 1}, {"96.0", 1}, {"120", 1}, {"143.9", 1}, {"144", 2}, {"192", 2}, {"288", 3}, {"384", 4},
        {"431", 4}, {"48", 1}, {" 192 ", 2},
        {"47", kNone}, {"0", kNone}, {"432", kNone}, {"-96", kNone}, {"96dpi", kNone}, {"9.6.1", kNone},
        {".", kNone}, {"", kNone}, {"1e3", kNone}, {"1000000000000", kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(ScaleOfXftDpi(c.text), c.scale) << '"' << c.text << '"';
}

// The value comes back as raw text, with no parsing. The cases check Xft.dpi, Xft*dpi and *dpi
// matches, and that a fully named entry beats a wildcard. They also check that near names such as
// Xft.dpix or Xterm.dpi never match.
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

// Zero and negative values are ignored, and the largest positive one is capped at 4 (6 and
// INT32_MAX both give 4). A list with no positive value gives kNone.
TEST(DesktopScale, OutputsGiveTheirLargestScaleUpToFour) {
    EXPECT_EQ(ScaleOfOutputs({1}), 1);
    EXPECT_EQ(ScaleOfOutputs({1, 2}), 2);
    EXPECT_EQ(ScaleOfOutputs({3, 2, 1}), 3);
    EXPECT_EQ(ScaleOfOutputs({0, -5, 2}), 2);
    EXPECT_EQ(ScaleOfOutputs({6}), 4);
    EXPECT_EQ(ScaleOfOutputs({INT32_MAX}), 4);
    EXPECT_EQ(ScaleOfOutputs({INT32_MIN, 0}), kNone);
    EXPECT_EQ(ScaleOfOutputs({}), kNone);
}

// An environment of the test's own: the variables named, none else.
class FakeEnvironment {
public:
    explicit FakeEnvironment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    // The lambda captures this, so a reader must not be used after its FakeEnvironment is gone.
    host::tray::VariableReader Reader() const {
        return [this](const char* name) -> const char* {
            const auto found = values_.find(name);
            // An unnamed variable gives nullptr, as getenv does for one that is unset.
            return found == values_.end() ? nullptr : found->second.c_str();
        };
    }

private:
    std::map<std::string, std::string> values_;
};

// GDK_SCALE, when valid, decides even when unreachable Wayland and X names are also set. An
// invalid GDK_SCALE gives way, ends at the default 1, and is reported on standard error.
TEST(DesktopScale, TheFirstSoundSourceDecidesAndABadOneGivesWay) {
    // No display server answers on these names, so they give way to the default.
    const std::string no_compositor = "vantlow-no-such-compositor-" + std::to_string(::getpid());
    const struct {
        std::map<std::string, std::string> environment;
        int scale;
        // Whether standard error must mention GDK_SCALE, that is, whether the bad value was
        // reported.
        bool gdk_scale_said;
    } cases[] = {
        {{}, 1, false},
        {{{"GDK_SCALE", "3"}}, 3, false},
        {{{"GDK_SCALE", "3"}, {"WAYLAND_DISPLAY", no_compositor}, {"DISPLAY", "nowhere:-1"}}, 3, false},
        {{{"GDK_SCALE", "0"}}, 1, true},
        {{{"GDK_SCALE", "many"}, {"WAYLAND_DISPLAY", no_compositor}, {"DISPLAY", "nowhere:-1"}}, 1, true},
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}}, 1, false},
    };
    for (const auto& c : cases) {
        const FakeEnvironment environment(c.environment);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LearnDesktopScale(environment.Reader()), c.scale);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("GDK_SCALE") != std::string::npos, c.gdk_scale_said) << said;
        // With no variables, or with a scale above 1, nothing may be written at all. The other
        // cases are checked only for the GDK_SCALE mention.
        if (c.environment.empty() || c.scale > 1) {
            EXPECT_EQ(said, "");
        }
    }
}

// Each unreachable server is reported exactly once, Wayland before X, and the scale still falls
// back to 1. An absolute WAYLAND_DISPLAY is tried without XDG_RUNTIME_DIR. A relative one cannot
// be located without it. With DISPLAY unset, nothing is said about X.
TEST(DesktopScale, AnUnreachableServerIsSaidOnce) {
    const std::string no_compositor = "vantlow-no-such-compositor-" + std::to_string(::getpid());
    const struct {
        std::map<std::string, std::string> environment;
        std::vector<std::string> lines;
    } cases[] = {
        {{{"WAYLAND_DISPLAY", no_compositor}, {"XDG_RUNTIME_DIR", "/nonexistent"}, {"DISPLAY", "nowhere:-1"}},
         {"vantlow: the Wayland compositor " + no_compositor + " cannot be reached (No such file or directory), so its outputs' scale is not known",
          "vantlow: the X display nowhere:-1 cannot be opened, so its Xft.dpi is not known"}},
        {{{"WAYLAND_DISPLAY", "/nonexistent/" + no_compositor}},
         {"vantlow: the Wayland compositor /nonexistent/" + no_compositor + " cannot be reached (No such file or directory), so its outputs' scale is not known"}},
        {{{"WAYLAND_DISPLAY", no_compositor}},
         {"vantlow: the Wayland compositor " + no_compositor + " cannot be found without XDG_RUNTIME_DIR, so its outputs' scale is not known"}},
    };
    for (const auto& c : cases) {
        const FakeEnvironment environment(c.environment);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LearnDesktopScale(environment.Reader()), 1);
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        // The capture must match exactly, so a repeated or extra report fails the case.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    }
}

// Sets the X resources of `display` (its root window's RESOURCE_MANAGER) to `resources`,
// as xrdb does; whether the server took them.
bool LoadResources(const std::string& display, const std::string& resources) {
    Display* connection = XOpenDisplay(display.c_str());
    // The return value covers only the opening; the property write itself is not checked.
    if (!connection) return false;
    XChangeProperty(connection, DefaultRootWindow(connection), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    // XSync waits until the server has applied the change, so the next connection already sees the
    // new resources.
    XSync(connection, False);
    XCloseDisplay(connection);
    return true;
}

// Only DISPLAY is set, so the scale can come from Xft.dpi alone. The test is skipped where Xvfb
// cannot start.
TEST(DesktopScale, XftDpiIsReadFromTheXDisplay) {
    x11_test::XServer server;
    // Without a reset at the last client's end, so that the resources outlive the
    // connection that set them.
    if (!server.Start("Xvfb", {"-noreset", "-screen", "0", "320x200x24"})) GTEST_SKIP() << "Xvfb cannot be started";
    const FakeEnvironment environment({{"DISPLAY", server.name()}});
    const struct {
        std::string resources;
        int scale;
        std::string said;
    } cases[] = {
        {"", 1, ""},
        {"Xft.dpi:\t192\n", 2, ""},
        {"Xcursor.size: 48\n*dpi: 288\n", 3, ""},
        {"Xft.dpi: 9600\n", 1, "vantlow: the X resource Xft.dpi \"9600\" is not a resolution of 48 to 431 dots per inch; ignored\n"},
    };
    for (const auto& c : cases) {
        // PropModeReplace swaps the whole string each time, so the empty case holds no Xft.dpi
        // left over from another case.
        ASSERT_TRUE(LoadResources(server.name(), c.resources));
        testing::internal::CaptureStderr();
        // "*dpi: 288" reaches 3 through the wildcard match (288/96). 9600 is out of range, so it
        // is reported and ignored, and the result is 1.
        EXPECT_EQ(LearnDesktopScale(environment.Reader()), c.scale) << c.resources;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    }
}

}  // namespace
}  // namespace tray_test
