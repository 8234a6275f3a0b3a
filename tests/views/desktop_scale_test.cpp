// tests/views: the desktop's scale from its sources' values: GDK_SCALE as the user writes
// it, Xft.dpi rounded over 96, the outputs' largest scale; and the order of the sources,
// where a bad or silent one gives way to the next and what it says is said once. The
// display servers' own answers are read in tests/x11 and tests/wayland.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/views/desktop_scale.h"

namespace host::views {
namespace {

constexpr std::optional<int> kNone = std::nullopt;

TEST(DesktopScale, GdkScaleIsAWholeScaleFromOneToFour) {
    const struct {
        const char* text;
        std::optional<int> scale;
    } cases[] = {
        {"1", 1}, {"2", 2}, {"4", 4}, {" 3\n", 3}, {"02", 2},
        {"0", kNone}, {"5", kNone}, {"-2", kNone}, {"+2", kNone}, {"2.0", kNone}, {"1.5", kNone},
        {"two", kNone}, {"2x", kNone}, {"", kNone}, {"  ", kNone}, {"99999999999999999999", kNone},
    };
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
    host::views::VariableReader Reader() const {
        return [this](const char* name) -> const char* {
            const auto found = values_.find(name);
            return found == values_.end() ? nullptr : found->second.c_str();
        };
    }

private:
    std::map<std::string, std::string> values_;
};

// A display server of the test's own: its answer, what it says, and whether it was asked.
struct FakeServer {
    std::optional<int> scale;
    std::string says;
    int asked = 0;
    ServerScaleQuestion Question() {
        return [this](std::string& said) {
            ++asked;
            said = says;
            return scale;
        };
    }
};

TEST(DesktopScale, TheFirstSoundSourceDecidesAndABadOneGivesWay) {
    const struct {
        std::map<std::string, std::string> environment;
        FakeServer wayland, x11;
        int scale;
        int wayland_asked, x11_asked;
        std::string said;
    } cases[] = {
        {{}, {2, ""}, {3, ""}, 1, 0, 0, ""},
        {{{"GDK_SCALE", "3"}, {"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {2, ""}, {2, ""}, 3, 0, 0, ""},
        {{{"GDK_SCALE", "0"}}, {}, {}, 1, 0, 0, "vantlow: GDK_SCALE \"0\" is not a whole scale from 1 to 4; ignored\n"},
        {{{"GDK_SCALE", "many"}, {"WAYLAND_DISPLAY", "w"}}, {2, ""}, {}, 2, 1, 0,
         "vantlow: GDK_SCALE \"many\" is not a whole scale from 1 to 4; ignored\n"},
        {{{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {kNone, "no answer"}, {2, ""}, 2, 1, 1, "vantlow: no answer\n"},
        {{{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {kNone, ""}, {kNone, ""}, 1, 1, 1, ""},
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}}, {2, ""}, {2, ""}, 1, 0, 0, ""},
        {{{"DISPLAY", ":0"}}, {2, ""}, {4, ""}, 4, 0, 1, ""},
    };
    for (auto c : cases) {
        const FakeEnvironment environment(c.environment);
        DesktopScaleSources sources{environment.Reader(), c.wayland.Question(), c.x11.Question()};
        testing::internal::CaptureStderr();
        EXPECT_EQ(LearnDesktopScale(sources), c.scale);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(c.wayland.asked, c.wayland_asked);
        EXPECT_EQ(c.x11.asked, c.x11_asked);
    }
}

}  // namespace
}  // namespace host::views
