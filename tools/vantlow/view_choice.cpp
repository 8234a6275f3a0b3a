// vantlow: choosing the view, saying each fallback once.
#include "view_choice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/session/screen_scope.h"
#include "host/views/headless_view.h"
#include "host/views/terminal/terminal_view.h"
#include "view_modules.h"

namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

ChosenView Headless() {
    return {std::make_unique<host::views::HeadlessView>(std::string(Environment("VANTLOW_SNAPSHOT"))), {}};
}

ChosenView X11(std::string_view display, std::string& error) {
    return {LoadX11View(error), host::session::XDisplayScreen(display)};
}

ChosenView Wayland(std::string& error, host::views::WaylandFailure& failure) {
    return {LoadWaylandView(error, failure),
            host::session::WaylandScreen(Environment("WAYLAND_DISPLAY"), Environment("XDG_RUNTIME_DIR"))};
}

ChosenView Terminal(std::string& error) {
    return {host::views::OpenTerminalView(error), host::session::TerminalScreen(STDOUT_FILENO)};
}

void Notice(const std::string& text) { std::fprintf(stderr, "vantlow: %s\n", text.c_str()); }

}  // namespace

ChosenView ChooseView(std::string_view asked, std::string& error) {
    const std::string_view display = Environment("DISPLAY");
    const std::string_view wayland = Environment("WAYLAND_DISPLAY");
    host::views::WaylandFailure failure = host::views::WaylandFailure::None;
    if (asked == "wayland") return Wayland(error, failure);
    if (asked == "x11") return X11(display, error);
    if (asked == "terminal") return Terminal(error);
    if (asked == "none") return Headless();
    if (!asked.empty()) {
        error = "VANTLOW_VIEW must be wayland, x11, terminal or none, not '" + std::string(asked) + "'";
        return {};
    }

    // A Wayland session first: its compositor shows the meters as layer surfaces when it
    // offers layer-shell; else X11 through Xwayland, said once with the reason.
    std::string no_wayland;
    if (!wayland.empty()) {
        std::string why;
        if (ChosenView chosen = Wayland(why, failure); chosen.view) return chosen;
        no_wayland = why;
    }
    // Why the X display is not shown: DISPLAY names none, or it cannot be reached.
    std::string no_x11 = "DISPLAY is not set";
    if (!display.empty()) {
        std::string why;
        if (ChosenView chosen = X11(display, why); chosen.view) {
            if (!no_wayland.empty()) Notice(no_wayland + "; using the X11 view through Xwayland instead");
            return chosen;
        }
        no_x11 = why;
    }
    if (!no_wayland.empty()) no_x11 = no_wayland + ", " + no_x11;
    std::string no_terminal = "standard input and output are not a terminal";
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        std::string why;
        if (ChosenView chosen = Terminal(why); chosen.view) {
            // Without a display the terminal is the view asked for, not a fallback.
            if (!display.empty() || !wayland.empty()) Notice(no_x11 + "; using the terminal view instead");
            return chosen;
        }
        no_terminal = "the terminal view cannot open: " + why;
    }
    Notice(no_x11 + ", and " + no_terminal + ": running headless, with no view");
    return Headless();
}
