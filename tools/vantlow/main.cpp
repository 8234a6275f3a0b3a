// vantlow: the program on this Linux machine, with its real figures, in a view of the
// user's choice (a Wayland compositor, an X display, the terminal, or none). Its command
// line only answers --help and --version; the host's few choices come from the environment:
//   VANTLOW_VIEW=tray|wayland|x11|terminal|none  the view (default: the tray when a
//                                   StatusNotifierWatcher runs on the session bus, else
//                                   Wayland when WAYLAND_DISPLAY
//                                   reaches a compositor with layer-shell, else X11 when
//                                   DISPLAY reaches a server, else the terminal when stdin
//                                   and stdout are one, else none; a panel's watcher
//                                   that comes later restarts it in the tray)
//   VANTLOW_SCREEN=WxH              the screen the program sees (default 480x640), unless
//                                   the view has a screen of its own
//   VANTLOW_ROOT=DIR                read /proc and /sys below DIR (tests' fixture trees)
//   VANTLOW_SNAPSHOT=FILE.png       headless only: the screen whenever it changed
// The settings file is the user's (host::session::LocateSettings); a change to it
// restarts the program in place, in this same process, under the same name.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "command_line.h"
#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/wait.h"
#include "host/devices/live_linux/live_device.h"
#include "host/session/close_signals.h"
#include "host/session/program_path.h"
#include "host/session/settings_encoding.h"
#include "host/session/settings_location.h"
#include "host/session/settings_watch.h"
#include "host/session/single_instance.h"
#include "host/shell/shell.h"
#include "host/system/host_mutexes.h"
#include "host/views/choice/view_choice.h"
#include "host/views/live_view.h"
#include "host/views/tray/watcher_arrival.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"

namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The module instance the process entry hands to WinMain.
HINSTANCE ProgramInstance() {
    static int module_anchor;
    return reinterpret_cast<HINSTANCE>(&module_anchor);
}

bool Print(std::FILE* stream, const std::string& text) {
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

// Whether `path` still names the file this process runs: a file replaced or deleted
// since the start (an upgrade while it runs) is another program or none.
bool IsRunningFile(const std::string& path) {
    struct stat file {}, running {};
    return !path.empty() && ::stat(path.c_str(), &file) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
           file.st_dev == running.st_dev && file.st_ino == running.st_ino;
}

// Runs this executable again in this process, with the same arguments and environment:
// the program reads its settings once, and its statics start from their defaults only in
// a new process. By its path while that is still this file, since the kernel names the
// process after the last part of the path it runs (`pgrep vantlow` finds it so); else
// through /proc/self/exe, which names it "exe" until TakeBackProgramName. Every
// descriptor is close-on-exec, so the new program inherits none. The closing signals
// stay blocked across it: one that comes meanwhile waits for the new program's signalfd
// instead of killing it half started. Returns only on failure.
int RunAgain(char** argv, const std::string& executable) {
    std::fflush(nullptr);
    if (IsRunningFile(executable)) ::execv(executable.c_str(), argv);
    ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "vantlow: cannot restart: %s\n", std::strerror(errno));
    return 1;
}

// A restart through /proc/self/exe leaves the process named "exe": it takes back the
// name it was started by, the last part of argv[0], which is what the kernel gave it
// then (at most 15 bytes).
void TakeBackProgramName(const char* argv0) {
    char current[16] = {};
    if (!argv0 || ::prctl(PR_GET_NAME, current) != 0 || std::string_view(current) != "exe") return;
    std::string_view name(argv0);
    name.remove_prefix(name.rfind('/') + 1);  // npos + 1 is 0: a bare name stays whole
    if (name.empty() || name == "exe") return;
    const std::string truncated(name.substr(0, sizeof current - 1));
    ::prctl(PR_SET_NAME, truncated.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    TakeBackProgramName(argc > 0 ? argv[0] : nullptr);
    // The command line first: its answers neither start the program nor reach a running copy.
    const CommandLine command_line = ParseCommandLine(argc, argv);
    const std::string executable = host::live::RunningExecutable();
    const host::session::SettingsLocation settings = host::session::LocateSettings(executable, std::getenv);
    switch (command_line.command) {
        case Command::Help: return Print(stdout, HelpText(settings, executable)) ? 0 : 1;
        case Command::Version: return Print(stdout, VersionText()) ? 0 : 1;
        case Command::Misuse:
            Print(stderr, "vantlow: " + command_line.problem + "\n" + kUsageLine + "Try 'vantlow --help'.\n");
            return 2;
        case Command::Run: break;
    }

    // Signals next, before anything could start a thread that would take them.
    host::session::CloseSignals signals;
    ::signal(SIGPIPE, SIG_IGN);

    // A panel that starts after vantlow (at login) takes the meters: its watcher is
    // followed from before the choice, so that one coming meanwhile is not missed, and
    // only while vantlow shows elsewhere by its own choice.
    std::unique_ptr<host::tray::WatcherArrival> watcher_arrival;
    if (Environment("VANTLOW_VIEW").empty()) {
        std::string why;
        watcher_arrival = host::tray::WatcherArrival::Follow(why);
    }

    // The view and its screen, chosen as vantlow-settings chooses them for its check.
    host::views::ViewChoice chosen = host::views::ChooseView(host::views::ProcessViewEnvironment(executable),
                                                             host::views::LiveViewKinds(),
                                                             host::views::ChoicePurpose::Show);
    if (!chosen.view) {
        std::fprintf(stderr, "vantlow: %s\n", chosen.error.c_str());
        return 2;
    }
    if (!chosen.fallback.empty()) std::fprintf(stderr, "vantlow: %s\n", chosen.fallback.c_str());
    if (chosen.taskbar == host::shell::TaskbarKind::Pc) watcher_arrival.reset();
    host::views::LiveView* view = chosen.view.get();
    if (const std::string warning = host::session::SettingsEncodingWarning(settings.file); !warning.empty())
        std::fprintf(stderr, "vantlow: %s\n", warning.c_str());

    // The program reads its settings beside its module: the folder of the user's file,
    // through a short alias of it where its real path would not reach the program.
    host::session::ProgramModulePath program_path(settings.module_path);
    if (!program_path.Problem().empty()) std::fprintf(stderr, "vantlow: %s\n", program_path.Problem().c_str());

    host::live::LiveDeviceOptions options;
    const std::string_view root = Environment("VANTLOW_ROOT");
    if (!root.empty()) options.machine.root = std::string(root);
    options.module_path = [&program_path] { return program_path.Path(); };
    host::live::LiveDevice device(std::move(options));

    int code = 0;
    bool restart = false;
    {
        // Each attachment ends with its scope, in the reverse order of its start: the
        // wait sources and the mutex namespace first, then the view shut down and
        // detached, the device last.
        host::DeviceAttachment attached_device(device);
        host::views::LiveViewAttachment attached_view(*view);
        host::shell::Shell shell(chosen.screen, chosen.taskbar);
        device.Start();
        view->Connect(shell);

        host::session::SingleInstance instance(host::session::SingleInstance::DefaultScope(root, chosen.scope));
        // Before WinMain reads the file, so that no later change goes unseen.
        host::session::SettingsWatch watch(settings.file, host::session::SettingsWatch::kDefaultQuietMs, [&] {
            // A second start is there to close the running copy, not to run on.
            if (restart || instance.FoundRunningCopy()) return;
            restart = true;
            std::fprintf(stderr, "vantlow: %s changed: restarting\n", settings.file.c_str());
            host::wm::EndProgram();
        });
        if (!watch.Watching())
            std::fprintf(stderr, "vantlow: %s cannot be watched (%s): a change takes effect at the next start\n",
                         settings.file.c_str(), std::strerror(watch.SetupError()));
        const host::system::MutexNamespaceAttachment mutex_names(instance);
        const host::WaitSourceAttachment instance_waits(instance);
        const host::WaitSourceAttachment signal_waits(signals);
        const host::WaitSourceAttachment watch_waits(watch);
        std::unique_ptr<host::WaitSourceAttachment> arrival_waits;
        if (watcher_arrival) {
            watcher_arrival->OnArrival([&] {
                if (restart || instance.FoundRunningCopy()) return;
                restart = true;
                std::fprintf(stderr, "vantlow: a panel's tray came on the session bus: restarting in it\n");
                host::wm::EndProgram();
            });
            arrival_waits = std::make_unique<host::WaitSourceAttachment>(*watcher_arrival);
        }

        WCHAR command_line_text[1] = {0};
        code = WinMain(ProgramInstance(), nullptr, command_line_text, SW_SHOW);
        // A second start posts its close to the running copy's window and returns.
        host::wm::DispatchPostedToHostWindows();
    }
    // Only with everything detached and the view shut down.
    if (restart) return RunAgain(argv, executable);
    return code;
}
