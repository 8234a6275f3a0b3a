// vantlow: the program on this Linux machine, with its real figures, in a view of the
// user's choice (an X display, the terminal, or none). It reads no command line; the
// host's few choices come from the environment:
//   VANTLOW_VIEW=x11|terminal|none  the view (default: X11 when DISPLAY reaches a server,
//                                   else the terminal when stdin and stdout are one, else none)
//   VANTLOW_SCREEN=WxH              the screen the program sees (default 480x640), unless
//                                   the view has a screen of its own
//   VANTLOW_ROOT=DIR                read /proc and /sys below DIR (tests' fixture trees)
//   VANTLOW_SNAPSHOT=FILE.png       headless only: the screen whenever it changed
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/device.h"
#include "host/core/display.h"
#include "host/devices/live_linux/live_device.h"
#include "host/session/close_signals.h"
#include "host/session/single_instance.h"
#include "host/shell/shell.h"
#include "host/views/headless_view.h"
#include "host/views/terminal/terminal_view.h"
#include "host/window/window_manager.h"
#include "platform/platform.h"
#include "x11_loader.h"

namespace {

constexpr host::ScreenSize kHandsetScreen{480, 640};
constexpr int kMaxScreenSide = 4096;

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "WxH", each side from 1 to kMaxScreenSide.
bool ParseScreen(std::string_view text, host::ScreenSize& screen) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto side = [](std::string_view part, int& out) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return error == std::errc() && end == part.data() + part.size() && !part.empty() && out >= 1 &&
               out <= kMaxScreenSide;
    };
    host::ScreenSize parsed;
    if (!side(text.substr(0, x), parsed.width) || !side(text.substr(x + 1), parsed.height)) return false;
    screen = parsed;
    return true;
}

std::unique_ptr<host::views::LiveView> Headless() {
    return std::make_unique<host::views::HeadlessView>(std::string(Environment("VANTLOW_SNAPSHOT")));
}

// The view VANTLOW_VIEW asks for, or the best one this session offers. Null with the
// reason in `error` when the asked-for view cannot open.
std::unique_ptr<host::views::LiveView> ChooseView(std::string_view asked, std::string& error) {
    if (asked == "x11") return LoadX11View(error);
    if (asked == "terminal") return host::views::OpenTerminalView(error);
    if (asked == "none") return Headless();
    if (!asked.empty()) {
        error = "VANTLOW_VIEW must be x11, terminal or none, not '" + std::string(asked) + "'";
        return nullptr;
    }
    std::string why;
    if (!Environment("DISPLAY").empty())
        if (auto view = LoadX11View(why)) return view;
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        if (auto view = host::views::OpenTerminalView(why)) return view;
        std::fprintf(stderr, "vantlow: %s; running without a view\n", why.c_str());
    }
    return Headless();
}

// The module instance the process entry hands to WinMain.
HINSTANCE ProgramInstance() {
    static int module_anchor;
    return reinterpret_cast<HINSTANCE>(&module_anchor);
}

}  // namespace

int main() {
    // Signals first, before anything could start a thread that would take them.
    host::session::CloseSignals signals;
    ::signal(SIGPIPE, SIG_IGN);

    host::ScreenSize screen = kHandsetScreen;
    if (const std::string_view text = Environment("VANTLOW_SCREEN"); !text.empty() && !ParseScreen(text, screen)) {
        std::fprintf(stderr, "vantlow: VANTLOW_SCREEN must be WxH, each side from 1 to %d\n", kMaxScreenSide);
        return 2;
    }
    std::string error;
    std::unique_ptr<host::views::LiveView> view = ChooseView(Environment("VANTLOW_VIEW"), error);
    if (!view) {
        std::fprintf(stderr, "vantlow: %s\n", error.c_str());
        return 2;
    }

    host::live::LiveDeviceOptions options;
    const std::string_view root = Environment("VANTLOW_ROOT");
    if (!root.empty()) options.machine.root = std::string(root);
    host::live::LiveDevice device(std::move(options));
    host::AttachDevice(&device);
    host::AttachDisplay(view.get());

    int code = 0;
    {
        host::shell::Shell shell(view->NativeScreen().value_or(screen), host::shell::TaskbarKind::HHTaskBar);
        device.Start();
        view->Connect(shell);

        host::session::SingleInstance instance(host::session::SingleInstance::DefaultScope(root));
        host::system::AttachMutexNamespace(&instance);
        host::AddWaitSource(&instance);
        host::AddWaitSource(&signals);

        WCHAR command_line[1] = {0};
        code = WinMain(ProgramInstance(), nullptr, command_line, SW_SHOW);
        // A second start posts its close to the running copy's window and returns.
        host::wm::DispatchPostedToHostWindows();

        host::RemoveWaitSource(&signals);
        host::RemoveWaitSource(&instance);
        host::system::AttachMutexNamespace(nullptr);
    }
    view->Shutdown();
    host::AttachDisplay(nullptr);
    host::AttachDevice(nullptr);
    return code;
}
