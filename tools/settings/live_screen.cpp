// settings tool: the live program's screen, with the X server asked through a libX11
// loaded at run time.
#include "live_screen.h"

#include <dlfcn.h>

namespace settings_tool {
namespace {

constexpr int kMaxScreenSide = 4096;

// The few Xlib entry points needed, as functions: Display is opaque here, and
// DisplayWidth and DisplayHeight are macros, so their function forms are used.
struct Xlib {
    using OpenDisplay = void* (*)(const char*);
    using DefaultScreen = int (*)(void*);
    using ScreenSide = int (*)(void*, int);
    using CloseDisplay = int (*)(void*);
    OpenDisplay open = nullptr;
    DefaultScreen default_screen = nullptr;
    ScreenSide width = nullptr;
    ScreenSide height = nullptr;
    CloseDisplay close = nullptr;
};

// libX11 stays loaded once found: unloading it gains nothing in a short-lived tool.
bool LoadXlib(Xlib& xlib, std::string& why) {
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = ::dlerror();
        why = std::string("libX11 cannot be loaded: ") + (error ? error : "unknown error");
        return false;
    }
    xlib.open = reinterpret_cast<Xlib::OpenDisplay>(::dlsym(library, "XOpenDisplay"));
    xlib.default_screen = reinterpret_cast<Xlib::DefaultScreen>(::dlsym(library, "XDefaultScreen"));
    xlib.width = reinterpret_cast<Xlib::ScreenSide>(::dlsym(library, "XDisplayWidth"));
    xlib.height = reinterpret_cast<Xlib::ScreenSide>(::dlsym(library, "XDisplayHeight"));
    xlib.close = reinterpret_cast<Xlib::CloseDisplay>(::dlsym(library, "XCloseDisplay"));
    if (!xlib.open || !xlib.default_screen || !xlib.width || !xlib.height || !xlib.close) {
        why = "libX11 lacks the functions that tell a screen's size";
        return false;
    }
    return true;
}

}  // namespace

bool ParseScreen(const std::string& text, Screen& screen) {
    const auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 9) return false;
    int sides[2] = {0, 0};
    const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        for (char c : parts[i]) {
            if (c < '0' || c > '9') return false;
            sides[i] = sides[i] * 10 + (c - '0');
        }
        if (sides[i] < 1 || sides[i] > kMaxScreenSide) return false;
    }
    screen.width = sides[0];
    screen.height = sides[1];
    return true;
}

std::optional<Screen> QueryXScreen(const std::string& name, std::string& why) {
    Xlib xlib;
    if (!LoadXlib(xlib, why)) return std::nullopt;
    void* display = xlib.open(name.c_str());
    if (!display) {
        why = "no X server answers on DISPLAY " + name;
        return std::nullopt;
    }
    const int number = xlib.default_screen(display);
    Screen screen;
    screen.width = xlib.width(display, number);
    screen.height = xlib.height(display, number);
    xlib.close(display);
    if (screen.width < 1 || screen.height < 1 || screen.width > kMaxScreenSide || screen.height > kMaxScreenSide) {
        why = "the X screen of " + name + " is " + std::to_string(screen.width) + "x" +
              std::to_string(screen.height) + ", beyond what the program can be shown";
        return std::nullopt;
    }
    return screen;
}

ScreenChoice LiveProgramScreen(const host::session::EnvironmentReader& environment, const XScreenQuery& query_x) {
    auto value = [&environment](const char* name) {
        const char* text = environment(name);
        return std::string(text ? text : "");
    };
    const std::string view = value("VANTLOW_VIEW");
    const std::string display = value("DISPLAY");
    std::string not_x;
    if (!view.empty() && view != "x11") {
        not_x = "VANTLOW_VIEW=" + view;
    } else if (display.empty()) {
        not_x = "DISPLAY is not set";
    } else if (const std::optional<Screen> screen = query_x(display, not_x)) {
        return {*screen, "the X display " + display};
    }
    Screen screen;
    const std::string asked = value("VANTLOW_SCREEN");
    if (!asked.empty() && ParseScreen(asked, screen)) return {screen, "VANTLOW_SCREEN's (" + not_x + ")"};
    return {Screen{}, "the handset's default (" + not_x + ")"};
}

}  // namespace settings_tool
