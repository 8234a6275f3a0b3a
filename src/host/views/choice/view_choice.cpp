// views/choice: the table of live views, and the one walk through it that vantlow and
// vantlow-settings share.
#include "host/views/choice/view_choice.h"

#include <unistd.h>

#include <cstdlib>

#include "host/session/screen_scope.h"
#include "host/views/desktop_scale.h"
#include "host/views/choice/view_modules.h"
#include "host/views/headless_view.h"
#include "host/views/terminal/terminal_view.h"
#include "host/views/tray/tray_view.h"

namespace host::views {
namespace {

constexpr ScreenSize kHandsetScreen{480, 640};

// "a", "a, and b", "a, b, and c".
std::string JoinReasons(const std::vector<std::string>& reasons) {
    std::string text;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (i > 0) text += i + 1 == reasons.size() ? ", and " : ", ";
        text += reasons[i];
    }
    return text;
}

// "a, b, c or d": the names VANTLOW_VIEW takes.
std::string KindNames(const std::vector<ViewKind>& kinds) {
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
        text += kinds[i].name;
    }
    return text;
}

// A probe that offers the view when `variable` names a display.
std::function<std::string(const ViewEnvironment&)> WhenSet(const char* variable) {
    return [variable](const ViewEnvironment& environment) {
        return environment.Value(variable).empty() ? std::string(variable) + " is not set" : std::string();
    };
}

// Opens the view of the module `file`, found for the environment's vantlow.
std::unique_ptr<LiveView> OpenFromModule(const ViewEnvironment& environment, const char* view, const char* file,
                                         std::string& why) {
    const ViewModuleEntries entries = LoadViewModule(environment.executable, view, file, why);
    return std::unique_ptr<LiveView>(entries ? entries.open(&why) : nullptr);
}

// The desktop's scale as the display server of the module `file` tells it; a module that
// does not load tells none, and says why.
ServerScaleQuestion AskModule(const ViewEnvironment& environment, const char* view, const char* file) {
    return [&environment, view, file](std::string& said) -> std::optional<int> {
        std::string why;
        const ViewModuleEntries entries = LoadViewModule(environment.executable, view, file, why);
        if (!entries) {
            said = why + ", so the desktop's scale is not asked of it";
            return std::nullopt;
        }
        const int scale = entries.desktop_scale(&said);
        if (scale < 1 || scale > kLargestDesktopScale) return std::nullopt;
        return scale;
    };
}

// The desktop's scale for the tray's icons: GDK_SCALE, else what the Wayland compositor,
// else the X display, tells through its view's module, else 1.
int DesktopScaleOf(const ViewEnvironment& environment) {
    DesktopScaleSources sources;
    sources.variable = environment.variable;
    sources.wayland = AskModule(environment, "Wayland", "vantlow-wayland.so");
    sources.x11 = AskModule(environment, "X11", "vantlow-x11.so");
    return LearnDesktopScale(sources);
}

std::string SessionBusOf(const ViewEnvironment& environment) {
    return tray::SessionBusAddress(environment.Value("DBUS_SESSION_BUS_ADDRESS"), environment.Value("XDG_RUNTIME_DIR"));
}

// Offered wherever there is a session bus; it opens only when a panel's watcher is there.
// Its screen is the virtual one, but whether it opens is asked of the bus, so the screen
// check opens it as well (own_screen says so while there is a bus).
ViewKind Tray() {
    ViewKind kind;
    kind.name = "tray";
    kind.probe = [](const ViewEnvironment& environment) {
        return SessionBusOf(environment).empty() ? std::string("there is no session bus") : std::string();
    };
    // Its boxes, without a notification server, in the first windowed view that opens.
    kind.open = [](const ViewEnvironment& environment, std::string& why) {
        return tray::OpenTrayView(
            SessionBusOf(environment), [environment] { return DesktopScaleOf(environment); },
            [environment] { return OpenBoxView(environment, LiveViewKinds()); }, why);
    };
    kind.own_screen = [](const ViewEnvironment& environment) {
        return SessionBusOf(environment).empty() ? std::string() : "the PC desktop of the session bus";
    };
    kind.scope = [](const ViewEnvironment& environment) { return "session bus " + SessionBusOf(environment); };
    kind.fallback_phrase = "; using the tray instead";
    kind.taskbar = shell::TaskbarKind::Pc;
    return kind;
}

ViewKind Wayland() {
    ViewKind kind;
    kind.name = "wayland";
    kind.probe = WhenSet("WAYLAND_DISPLAY");
    kind.open = [](const ViewEnvironment& environment, std::string& why) {
        return OpenFromModule(environment, "Wayland", "vantlow-wayland.so", why);
    };
    kind.own_screen = [](const ViewEnvironment& environment) {
        return "the output of the Wayland display " + environment.Value("WAYLAND_DISPLAY");
    };
    kind.scope = [](const ViewEnvironment& environment) {
        return session::WaylandScreen(environment.Value("WAYLAND_DISPLAY"), environment.Value("XDG_RUNTIME_DIR"));
    };
    kind.fallback_phrase = "; using the Wayland view instead";
    kind.box_view_name = "the Wayland view";
    return kind;
}

ViewKind X11() {
    ViewKind kind;
    kind.name = "x11";
    kind.probe = WhenSet("DISPLAY");
    kind.open = [](const ViewEnvironment& environment, std::string& why) {
        return OpenFromModule(environment, "X11", "vantlow-x11.so", why);
    };
    kind.own_screen = [](const ViewEnvironment& environment) { return "the X display " + environment.Value("DISPLAY"); };
    kind.scope = [](const ViewEnvironment& environment) { return session::XDisplayScreen(environment.Value("DISPLAY")); };
    kind.fallback_phrase = "; using the X11 view instead";
    kind.box_view_name = "the X11 view";
    return kind;
}

ViewKind Terminal() {
    ViewKind kind;
    kind.name = "terminal";
    kind.probe = [](const ViewEnvironment& environment) {
        return environment.on_terminal ? std::string() : "standard input and output are not a terminal";
    };
    kind.open = [](const ViewEnvironment& environment, std::string& why) {
        std::unique_ptr<LiveView> view = OpenTerminalView(why);
        // On a terminal, what failed is the view itself.
        if (!view && environment.on_terminal) why = "the terminal view cannot open: " + why;
        return view;
    };
    kind.own_screen = [](const ViewEnvironment&) { return std::string(); };
    kind.scope = [](const ViewEnvironment&) { return session::TerminalScreen(STDOUT_FILENO); };
    kind.fallback_phrase = "; using the terminal view instead";
    return kind;
}

ViewKind Headless() {
    ViewKind kind;
    kind.name = "none";
    kind.probe = [](const ViewEnvironment&) { return std::string(); };
    kind.open = [](const ViewEnvironment& environment, std::string&) -> std::unique_ptr<LiveView> {
        return std::make_unique<HeadlessView>(environment.Value("VANTLOW_SNAPSHOT"));
    };
    kind.own_screen = [](const ViewEnvironment&) { return std::string(); };
    kind.scope = [](const ViewEnvironment&) { return std::string(); };  // one for all headless copies
    kind.fallback_phrase = ": running headless, with no view";
    kind.always_said = true;
    return kind;
}

// Takes `kind` as `purpose` wants it: its screen (its own, or `virtual_screen` with no
// source), its session's screen, and for Show the opened view. False, with the reason in
// `why`, when it does not open.
bool Take(const ViewKind& kind, const ViewEnvironment& environment, ChoicePurpose purpose, ScreenSize virtual_screen,
          ViewChoice& choice, std::string& why) {
    const std::string own_screen = kind.own_screen(environment);
    ScreenSize screen = virtual_screen;
    std::string source;
    std::unique_ptr<LiveView> view;
    if (purpose == ChoicePurpose::Show || !own_screen.empty()) {
        view = kind.open(environment, why);
        if (!view) return false;
        if (const std::optional<ScreenSize> native = view->NativeScreen(); native && !own_screen.empty()) {
            screen = *native;
            source = own_screen;
        }
        if (purpose == ChoicePurpose::ScreenOnly) {
            view->Shutdown();
            view.reset();
        }
    } else if (why = kind.probe(environment); !why.empty()) {
        // Whether it would open is all that matters: the screen is the virtual one either way.
        return false;
    }
    choice.kind = kind.name;
    choice.view = std::move(view);
    choice.screen = screen;
    choice.screen_source = source;
    choice.scope = kind.scope(environment);
    choice.taskbar = kind.taskbar;
    return true;
}

}  // namespace

std::string ViewEnvironment::Value(const char* name) const {
    const char* value = variable ? variable(name) : nullptr;
    return value ? value : "";
}

ViewEnvironment ProcessViewEnvironment(std::string executable) {
    ViewEnvironment environment;
    environment.variable = [](const char* name) -> const char* { return std::getenv(name); };
    environment.on_terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    environment.executable = std::move(executable);
    return environment;
}

std::vector<ViewKind> LiveViewKinds() { return {Tray(), Wayland(), X11(), Terminal(), Headless()}; }

ViewChoice ChooseView(const ViewEnvironment& environment, const std::vector<ViewKind>& kinds, ChoicePurpose purpose) {
    ViewChoice choice;
    // The virtual screen, which a view without a screen of its own shows.
    ScreenSize virtual_screen = kHandsetScreen;
    std::string virtual_source = "the handset's default";
    if (const std::string text = environment.Value("VANTLOW_SCREEN"); !text.empty()) {
        if (!ParseScreenSize(text, virtual_screen)) {
            choice.error = "VANTLOW_SCREEN must be " + ScreenSizeGrammar() + ", not '" + text + "'";
            return choice;
        }
        virtual_source = "VANTLOW_SCREEN's";
    }

    // A view asked for opens or is an error.
    if (const std::string asked = environment.Value("VANTLOW_VIEW"); !asked.empty()) {
        const ViewKind* kind = nullptr;
        for (const ViewKind& each : kinds)
            if (each.name == asked) kind = &each;
        if (!kind) {
            choice.error = "VANTLOW_VIEW must be " + KindNames(kinds) + ", not '" + asked + "'";
            return choice;
        }
        std::string why;
        if (!Take(*kind, environment, purpose, virtual_screen, choice, why)) {
            choice.error = why;
            return choice;
        }
        if (choice.screen_source.empty()) choice.screen_source = virtual_source + " (VANTLOW_VIEW=" + asked + ")";
        return choice;
    }

    // Else the first that the environment offers and that opens. Passing over a view it
    // offered is a fallback, and said with why that view did not open (a view it did not
    // offer is no news); ending with no view at all is said with every reason.
    std::vector<std::string> passed;          // why each view before the chosen one is not it
    std::vector<std::string> failed;          // the same, for those offered that did not open
    std::vector<std::string> passed_screens;  // the same, for those with a screen of their own
    for (const ViewKind& kind : kinds) {
        std::string why = kind.probe(environment);
        const bool offered = why.empty();
        if (offered) {
            if (Take(kind, environment, purpose, virtual_screen, choice, why)) {
                const std::vector<std::string>& said = kind.always_said ? passed : failed;
                if (!said.empty()) choice.fallback = JoinReasons(said) + kind.fallback_phrase;
                if (choice.screen_source.empty())
                    choice.screen_source =
                        virtual_source + (passed_screens.empty() ? "" : " (" + JoinReasons(passed_screens) + ")");
                return choice;
            }
            failed.push_back(why);
        }
        passed.push_back(why);
        if (!kind.own_screen(environment).empty()) passed_screens.push_back(why);
    }
    choice.error = "no view opens: " + JoinReasons(passed);
    return choice;
}

tray::BoxView OpenBoxView(const ViewEnvironment& environment, const std::vector<ViewKind>& kinds) {
    tray::BoxView box_view;
    std::vector<std::string> reasons;
    for (const ViewKind& kind : kinds) {
        if (kind.box_view_name.empty()) continue;
        std::string why = kind.probe(environment);
        if (why.empty()) box_view.view = kind.open(environment, why);
        if (box_view.view) {
            box_view.name = kind.box_view_name;
            return box_view;
        }
        reasons.push_back(why);
    }
    box_view.why_none = reasons.empty() ? "no view shows boxes as windows" : JoinReasons(reasons);
    return box_view;
}

}  // namespace host::views
