// tests/views: the one choice of a view and its screen, on a table of fake views: the
// order and the fallbacks said, VANTLOW_VIEW and VANTLOW_SCREEN, and that a choice made
// for the screen alone (vantlow-settings') agrees with the one that shows the meters
// (vantlow's) in every case while it opens only views with a screen of their own, and
// leaves none standing; the tray's box view, taken from the same table. Then the live
// table itself, where no display is reached.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "host/views/choice/view_choice.h"
#include "host/views/headless_view.h"

namespace host::views {
namespace {

using Variables = std::map<std::string, std::string>;

ViewEnvironment EnvironmentOf(const Variables& variables, bool on_terminal = false) {
    ViewEnvironment environment;
    environment.variable = [variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    environment.on_terminal = on_terminal;
    environment.executable = "/nonexistent/bin/vantlow";
    return environment;
}

// How one fake view behaves in a case, and what became of it.
struct FakeBehaviour {
    bool offered = false;
    bool opens = false;
    int opened = 0;    // views made
    int standing = 0;  // views made and not yet destroyed
    int shut = 0;      // Shutdown calls
};

class FakeView final : public LiveView {
public:
    FakeView(FakeBehaviour& behaviour, std::optional<ScreenSize> screen) : behaviour_(behaviour), screen_(screen) {
        ++behaviour_.opened;
        ++behaviour_.standing;
    }
    ~FakeView() override { --behaviour_.standing; }
    std::optional<ScreenSize> NativeScreen() override { return screen_; }
    void Shutdown() override { ++behaviour_.shut; }

private:
    FakeBehaviour& behaviour_;
    std::optional<ScreenSize> screen_;
};

// Like the live table: two views with a screen of their own ("wl" 1280x720, "x" 1024x768),
// one without ("term"), and "none", which always opens and is said when fallen back to.
std::vector<ViewKind> FakeKinds(std::map<std::string, FakeBehaviour>& behaviours) {
    std::vector<ViewKind> kinds;
    auto add = [&](const std::string& name, std::optional<ScreenSize> screen) {
        FakeBehaviour& behaviour = behaviours[name];
        ViewKind kind;
        kind.name = name;
        kind.probe = [&behaviour, name](const ViewEnvironment&) {
            return behaviour.offered ? std::string() : name + " is not offered";
        };
        kind.open = [&behaviour, name, screen](const ViewEnvironment&, std::string& why) -> std::unique_ptr<LiveView> {
            // As the live openers do, it fails first on what the probe looks at.
            if (!behaviour.offered || !behaviour.opens) {
                why = name + (behaviour.offered ? " does not open" : " is not offered");
                return nullptr;
            }
            return std::make_unique<FakeView>(behaviour, screen);
        };
        kind.own_screen = [name, screen](const ViewEnvironment&) { return screen ? name + "'s screen" : ""; };
        kind.scope = [name](const ViewEnvironment&) { return name + "-scope"; };
        kind.fallback_phrase = name == "none" ? ": running headless, with no view" : "; using " + name + " instead";
        kind.always_said = name == "none";
        kinds.push_back(kind);
    };
    add("wl", ScreenSize{1280, 720});
    add("x", ScreenSize{1024, 768});
    add("term", std::nullopt);
    add("none", std::nullopt);
    behaviours["none"].offered = behaviours["none"].opens = true;
    return kinds;
}

TEST(ViewChoice, TheSameViewAndScreenWhetherShownOrOnlyMeasured) {
    // Each fake view: "" neither offered nor opening, "o" offered but failing, "oo" both.
    // The terminal is never "o": measuring does not open a view without a screen of its
    // own, and takes it as the probe says (the screen is the virtual one either way).
    const struct {
        const char* what;
        Variables variables;
        const char* wl;
        const char* x;
        const char* term;
        std::string kind, error;  // one of them
        int width, height;
        std::string source, fallback;
    } cases[] = {
        {"nothing offered", {}, "", "", "", "none", "", 480, 640,
         "the handset's default (wl is not offered, and x is not offered)",
         "wl is not offered, x is not offered, and term is not offered: running headless, with no view"},
        {"the first offered", {}, "oo", "oo", "oo", "wl", "", 1280, 720, "wl's screen", ""},
        {"the first fails", {}, "o", "oo", "oo", "x", "", 1024, 768, "x's screen", "wl does not open; using x instead"},
        {"only a later one offered", {}, "", "oo", "", "x", "", 1024, 768, "x's screen", ""},
        {"a terminal without displays", {}, "", "", "oo", "term", "", 480, 640,
         "the handset's default (wl is not offered, and x is not offered)", ""},
        {"a terminal after a failed display", {}, "", "o", "oo", "term", "", 480, 640,
         "the handset's default (wl is not offered, and x does not open)",
         "x does not open; using term instead"},
        {"every display fails", {}, "o", "o", "", "none", "", 480, 640,
         "the handset's default (wl does not open, and x does not open)",
         "wl does not open, x does not open, and term is not offered: running headless, with no view"},
        {"VANTLOW_SCREEN", {{"VANTLOW_SCREEN", "800x600"}}, "", "", "oo", "term", "", 800, 600,
         "VANTLOW_SCREEN's (wl is not offered, and x is not offered)", ""},
        {"VANTLOW_SCREEN under a screen of its own", {{"VANTLOW_SCREEN", "800x600"}}, "", "oo", "", "x", "", 1024,
         768, "x's screen", ""},
        {"an empty VANTLOW_SCREEN is none", {{"VANTLOW_SCREEN", ""}}, "", "", "oo", "term", "", 480, 640,
         "the handset's default (wl is not offered, and x is not offered)", ""},
        {"a bad VANTLOW_SCREEN, even under a screen of its own", {{"VANTLOW_SCREEN", "0x5000"}}, "oo", "oo", "", "",
         "VANTLOW_SCREEN must be WxH, each side from 1 to 4096, not '0x5000'", 0, 0, "", ""},
        {"a view asked for", {{"VANTLOW_VIEW", "x"}}, "oo", "oo", "", "x", "", 1024, 768, "x's screen", ""},
        {"a view without a screen asked for", {{"VANTLOW_VIEW", "term"}, {"VANTLOW_SCREEN", "320x240"}}, "oo", "oo",
         "oo", "term", "", 320, 240, "VANTLOW_SCREEN's (VANTLOW_VIEW=term)", ""},
        {"a view asked for that fails", {{"VANTLOW_VIEW", "x"}}, "oo", "o", "oo", "", "x does not open", 0, 0, "",
         ""},
        {"a view asked for that is not offered", {{"VANTLOW_VIEW", "term"}}, "oo", "oo", "", "",
         "term is not offered", 0, 0, "", ""},
        {"no such view", {{"VANTLOW_VIEW", "tv"}}, "oo", "oo", "oo", "",
         "VANTLOW_VIEW must be wl, x, term or none, not 'tv'", 0, 0, "", ""},
    };
    for (const ChoicePurpose purpose : {ChoicePurpose::Show, ChoicePurpose::ScreenOnly}) {
        const bool show = purpose == ChoicePurpose::Show;
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (show ? ", shown" : ", measured");
            std::map<std::string, FakeBehaviour> behaviours;
            const std::vector<ViewKind> kinds = FakeKinds(behaviours);
            for (const auto& [name, mark] : {std::pair{"wl", c.wl}, {"x", c.x}, {"term", c.term}}) {
                behaviours[name].offered = mark[0] == 'o';
                behaviours[name].opens = mark[0] && mark[1] == 'o';
            }
            {
                const ViewChoice choice = ChooseView(EnvironmentOf(c.variables), kinds, purpose);
                EXPECT_EQ(choice.error, c.error) << what;
                EXPECT_EQ(choice.kind, c.kind) << what;
                EXPECT_EQ(choice.screen_source, c.source) << what;
                if (c.error.empty()) {
                    EXPECT_EQ(choice.screen.width, c.width) << what;
                    EXPECT_EQ(choice.screen.height, c.height) << what;
                    EXPECT_EQ(choice.scope, c.kind + "-scope") << what;
                    EXPECT_EQ(choice.fallback, c.fallback) << what;
                }
                // Shown, the chosen view stands and is handed over; measured, none stands.
                EXPECT_EQ(choice.view != nullptr, show && c.error.empty()) << what;
                for (const auto& [name, behaviour] : behaviours)
                    EXPECT_EQ(behaviour.standing, show && name == c.kind ? 1 : 0) << what << ": " << name;
            }
            if (!show) {
                // Measuring opens a view only to read its own screen, and shuts it down.
                EXPECT_EQ(behaviours["term"].opened + behaviours["none"].opened, 0) << what;
                for (const char* name : {"wl", "x"})
                    EXPECT_EQ(behaviours[name].shut, behaviours[name].opened) << what << ": " << name;
            }
        }
    }
}

// The tray's box view without a notification server: the first view that shows boxes as
// windows whose probe passes and that opens; the others are neither opened nor asked.
TEST(ViewChoice, TheTraysBoxViewIsTheFirstWindowedViewThatOpens) {
    const struct {
        const char* what;
        const char* wl;
        const char* x;
        std::string name, why_none;  // one of them
        int wl_tried, x_tried;       // asked to open
    } cases[] = {
        {"both open", "oo", "oo", "the wl view", "", 1, 0},
        {"the first fails", "o", "oo", "the x view", "", 1, 1},
        {"the first not offered", "", "oo", "the x view", "", 0, 1},
        {"none opens", "", "o", "", "wl is not offered, and x does not open", 0, 1},
    };
    for (const auto& c : cases) {
        std::map<std::string, FakeBehaviour> behaviours;
        std::vector<ViewKind> kinds = FakeKinds(behaviours);
        std::map<std::string, int> tried;
        for (ViewKind& kind : kinds) {
            kind.open = [open = kind.open, &tried, name = kind.name](const ViewEnvironment& environment,
                                                                     std::string& why) {
                ++tried[name];
                return open(environment, why);
            };
            if (kind.name == "wl" || kind.name == "x") kind.box_view_name = "the " + kind.name + " view";
        }
        // The terminal and none show no boxes as windows, however ready they are.
        behaviours["term"].offered = behaviours["term"].opens = true;
        auto set = [&](const char* name, const std::string& how) {
            behaviours[name].offered = !how.empty();
            behaviours[name].opens = how == "oo";
        };
        set("wl", c.wl);
        set("x", c.x);
        const tray::BoxView box_view = OpenBoxView(EnvironmentOf({}), kinds);
        EXPECT_EQ(box_view.view != nullptr, !c.name.empty()) << c.what;
        EXPECT_EQ(box_view.name, c.name) << c.what;
        EXPECT_EQ(box_view.why_none, c.why_none) << c.what;
        EXPECT_EQ(tried["wl"], c.wl_tried) << c.what;
        EXPECT_EQ(tried["x"], c.x_tried) << c.what;
        EXPECT_EQ(tried["term"] + tried["none"], 0) << c.what;
    }
    // In the live table the windowed views are Wayland and X11, in that order.
    const tray::BoxView live = OpenBoxView(EnvironmentOf({}), LiveViewKinds());
    EXPECT_EQ(live.view, nullptr);
    EXPECT_EQ(live.why_none, "WAYLAND_DISPLAY is not set, and DISPLAY is not set");
}

// The live table where no display answers: no compositor, no X server, no terminal.
TEST(ViewChoice, TheLiveTableWithoutADisplay) {
    std::vector<std::string> names;
    for (const ViewKind& kind : LiveViewKinds()) names.push_back(kind.name);
    EXPECT_EQ(names, (std::vector<std::string>{"tray", "wayland", "x11", "terminal", "none"}));

    ViewChoice choice = ChooseView(EnvironmentOf({}), LiveViewKinds(), ChoicePurpose::Show);
    EXPECT_EQ(choice.kind, "none");
    EXPECT_NE(dynamic_cast<HeadlessView*>(choice.view.get()), nullptr);
    EXPECT_EQ(choice.scope, "");
    EXPECT_EQ(choice.fallback,
              "there is no session bus, WAYLAND_DISPLAY is not set, DISPLAY is not set, and standard input and output "
              "are not a terminal: "
              "running headless, with no view");
    EXPECT_EQ(choice.screen_source, "the handset's default (WAYLAND_DISPLAY is not set, and DISPLAY is not set)");

    // A display whose view's module is not where this vantlow's tree keeps it.
    choice = ChooseView(EnvironmentOf({{"DISPLAY", ":9"}}), LiveViewKinds(), ChoicePurpose::ScreenOnly);
    EXPECT_EQ(choice.kind, "none");
    EXPECT_EQ(choice.screen_source,
              "the handset's default (WAYLAND_DISPLAY is not set, and the X11 view's module is missing: tried "
              "/nonexistent/bin/vantlow-x11.so and /nonexistent/bin/../lib/vantlow/vantlow-x11.so)");
    choice = ChooseView(EnvironmentOf({{"VANTLOW_VIEW", "wayland"}, {"WAYLAND_DISPLAY", "wayland-9"}}),
                        LiveViewKinds(), ChoicePurpose::ScreenOnly);
    EXPECT_EQ(choice.error,
              "the Wayland view's module is missing: tried /nonexistent/bin/vantlow-wayland.so and "
              "/nonexistent/bin/../lib/vantlow/vantlow-wayland.so");
}

}  // namespace
}  // namespace host::views
