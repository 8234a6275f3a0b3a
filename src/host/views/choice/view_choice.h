// views/choice: the one choice of a live view and of the screen the program sees in it.
// vantlow makes it to show its meters; vantlow-settings makes the same choice to check a
// settings file against the screen vantlow would see, opening only the views whose
// screen is their own, and closing them again. The views are a table, tried in order
// unless VANTLOW_VIEW names one: each a name, a probe (whether this environment offers
// it, and why not), an opener, the screen it gives and the session's screen it shows on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/screen.h"
#include "host/session/settings_location.h"
#include "host/views/live_view.h"
#include "host/views/tray/tray_view.h"

namespace host::views {

// What the choice reads: the environment, whether standard input and output are a
// terminal, and the vantlow whose view modules are meant.
struct ViewEnvironment {
    session::EnvironmentReader variable;
    bool on_terminal = false;
    std::string executable;

    // The variable's value; empty when it is not set.
    std::string Value(const char* name) const;
};

// This process's environment and terminal, for the vantlow at `executable`.
ViewEnvironment ProcessViewEnvironment(std::string executable);

struct ViewKind {
    std::string name;  // as VANTLOW_VIEW names it
    // Empty when the environment offers the view, so it is worth opening; else why not,
    // for a person ("DISPLAY is not set").
    std::function<std::string(const ViewEnvironment&)> probe;
    // The view, or null with why it cannot open.
    std::function<std::unique_ptr<LiveView>(const ViewEnvironment&, std::string& why)> open;
    // For a view whose screen is its own (LiveView::NativeScreen: an X screen, a Wayland
    // output), what that screen is, for a person ("the X display :0"); empty for a view
    // that shows the virtual screen (VANTLOW_SCREEN, else the handset's), which is then
    // never opened just to learn its screen.
    std::function<std::string(const ViewEnvironment&)> own_screen;
    // The session's screen it shows on, which keeps copies on different screens apart.
    std::function<std::string(const ViewEnvironment&)> scope;
    // Said after the views passed over when the choice falls back to it: "; using the X11
    // view instead".
    std::string fallback_phrase;
    // Falling back to it is said even when no view before it was offered (headless).
    bool always_said = false;
    // The taskbar of the shell the program sees in it: a PC's for the tray, whose panel
    // shows the notification area's icons; the handset's for the others.
    shell::TaskbarKind taskbar = shell::TaskbarKind::HHTaskBar;
    // For a view that shows a box as a window of its own (Wayland, X11), its name for a
    // person ("the Wayland view"): the tray opens it for its boxes when no notification
    // server shows them. Empty for the others.
    std::string box_view_name;
};

// The live views in the order tried: the tray (a panel's StatusNotifierItems), Wayland,
// X11, the terminal, none (headless).
std::vector<ViewKind> LiveViewKinds();

enum class ChoicePurpose {
    Show,        // open the view and keep it
    ScreenOnly,  // learn the screen: a view is opened only when its screen is its own, and closed again
};

struct ViewChoice {
    // Why vantlow does not start here (a bad VANTLOW_SCREEN or VANTLOW_VIEW, a view asked
    // for that cannot open), for a person; empty when a view was chosen.
    std::string error;
    std::string kind;                // the chosen view's name
    std::unique_ptr<LiveView> view;  // Show: the opened view
    ScreenSize screen;               // the screen the program sees
    std::string screen_source;       // where that size comes from, for a person
    std::string scope;               // the session's screen
    shell::TaskbarKind taskbar = shell::TaskbarKind::HHTaskBar;  // the shell's taskbar
    // The one line to say on standard error: the views passed over and why; empty when
    // the choice is what the environment asked for.
    std::string fallback;
};

// The view VANTLOW_VIEW names, else the first of `kinds` the environment offers that
// opens, and the screen the program sees in it: the view's own, else VANTLOW_SCREEN's,
// else the handset's 480x640.
ViewChoice ChooseView(const ViewEnvironment& environment, const std::vector<ViewKind>& kinds, ChoicePurpose purpose);

// The tray's box view: the first of `kinds` that shows boxes as windows, that the
// environment offers and that opens; else none, with why each did not.
tray::BoxView OpenBoxView(const ViewEnvironment& environment, const std::vector<ViewKind>& kinds);

}  // namespace host::views
