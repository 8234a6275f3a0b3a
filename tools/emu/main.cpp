// emu: vantlow-emu runs the real program in a scripted virtual handset and reports what
// the user would have seen (message boxes, hang-ups, windows, snapshots) and any leak.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/core/resources.h"
#include "host/core/screen.h"
#include "host/devices/virtual_handset/script.h"
#include "host/devices/virtual_handset/virtual_handset.h"
#include "host/views/png_view.h"
#include "platform/platform.h"

namespace {

// Printed after every argument error and, followed by kHelp, for --help; the options it names are
// the only ones the loop in main accepts.
constexpr char kUsage[] =
    "usage: vantlow-emu [--screen WxH] [--ini FILE] [--taskbar hhtaskbar|tray|pc|none]\n"
    "                   [--uptime MS] [--script FILE|-]\n";

// Printed only by --help, after kUsage and a blank line; main returns 0 at once, so --help ends
// the run even when other valid arguments come after it.
constexpr char kHelp[] =
    "Runs Vantlow in a virtual handset (\\Program Files\\Vantlow\\Vantlow.exe).\n"
    "\n"
    "  --screen WxH       screen size in pixels (default 480x640; sides 1 to 4096)\n"
    "  --ini FILE         the settings file beside the executable, used byte for byte\n"
    "                     (UTF-16LE text); without it there is no settings file\n"
    "  --taskbar KIND     hhtaskbar (default), tray, pc (a PC's desktop: the meters are\n"
    "                     icons of its notification area), or none\n"
    "  --uptime MS        first GetTickCount value (default 0), to show counter wrap\n"
    "  --script FILE|-    the script to run, '-' for standard input; without one the\n"
    "                     program starts and is closed again at once\n"
    "  --help             this text\n"
    "\n"
    "Script: one command a line, '#' starts a comment. Lines before a 'start' line set\n"
    "up the handset; without 'start' the program starts before the first line. Every\n"
    "later line runs when the program is idle. A NAME with spaces is written in double\n"
    "quotes (\"My ISP\"); inside quotes \\\" is a quote and \\\\ a backslash.\n"
    "\n"
    "  start                                 wait MS\n"
    "  cpu PERCENT                           memory LOAD [AVAIL_BYTES TOTAL_BYTES]\n"
    "  storage FREE_BYTES TOTAL_BYTES        registry HKLM|HKCU\\KEY NAME VALUE\n"
    "  registry-delete HKLM|HKCU\\KEY [NAME]  ras connect|disconnect NAME\n"
    "  ras send|receive NAME BYTES           nic add NAME wireless|wired SPEED\n"
    "  nic send|receive NAME PACKETS         nic media NAME connected|disconnected\n"
    "  nic remove NAME                       nic driver present|absent\n"
    "  tap X Y                               answer ok|cancel\n"
    "  rotate WxH                            second-start\n"
    "  snapshot FILE.png [ZOOM]              windows\n"
    "On a PC's desktop (--taskbar pc):\n"
    "  icon-click ID                         icon-right-click ID\n"
    "  menu-pick TEXT                        taskbar-restart\n"
    "  small-icon-size SIDE (8 to 256)\n"
    "menu-pick is the pick in the next popup menu, as answer is for a box.\n"
    "Numbers are decimal. ZOOM (1 to 16) makes each pixel ZOOM x ZOOM.\n"
    "\n"
    "Standard output, a line each, in order: message boxes\n"
    "  messagebox \"CAPTION\" MB_OK|MB_OKCANCEL \"TEXT\" -> ok|cancel\n"
    "hang-ups (hangup \"NAME\"), window lists\n"
    "  window \"CLASS\" \"TITLE\" X,Y WxH visible|hidden\n"
    "popup menus (menu \"ENTRY\"... -> \"ENTRY\"|none) and, on a PC, the notification\n"
    "area's icons whenever an id, size or tooltip changes\n"
    "  icons [ID WxH \"TOOLTIP\"]...\n"
    "then 'exit CODE' and one 'leak KIND COUNT' line per kind of leaked resource.\n"
    "In quoted output \\n is a line break, \\\" a quote and \\\\ a backslash.\n"
    "\n"
    "Exit status: 0 when the run was clean; 1 when something leaked, a snapshot could\n"
    "not be written or the program had to be ended; 2 for bad arguments or a bad script\n"
    "line (reported as script:LINE: message before anything runs).\n";

// Returns 2 so each failing branch of main can end with return UsageError(...); the message, the
// usage lines and the pointer to --help all go to standard error, leaving standard output for the
// run's report.
int UsageError(const std::string& message) {
    std::cerr << "vantlow-emu: " << message << '\n' << kUsage << "Try 'vantlow-emu --help'.\n";
    return 2;
}

// Largest settings file or script read; anything bigger is not what the user meant.
constexpr std::size_t kMaxInputBytes = 64u << 20;

// Reads a whole file (or standard input for "-"). False with a reason when it cannot be
// read (a folder, a device that never ends, an error).
bool ReadInput(const std::string& path, std::string& bytes, std::string& error) {
    // Standard input is used as it is and never closed; any other path is opened in binary mode so
    // the bytes arrive unchanged.
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    // Reads in 64 KiB pieces; the size check after each append stops an endless source once the
    // total passes the limit, so exactly 64 MiB is still accepted while one more byte is not.
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, got);
        if (bytes.size() > kMaxInputBytes) {
            error = "larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
            ok = false;
            break;
        }
        // A short count means end of file or a read error; ferror tells them apart, so a clean end
        // keeps ok true with every byte read so far.
        if (got < sizeof buffer) {
            if (std::ferror(file)) {
                error = std::strerror(errno);
                ok = false;
            }
            break;
        }
    }
    if (file != stdin) std::fclose(file);
    return ok;
}

// The module instance the process entry hands to WinMain.
HINSTANCE ProgramInstance() {
    // The address of a function-local static is nonzero and stays the same for the whole run, so
    // every call hands WinMain the same instance value.
    static int module_anchor;
    return reinterpret_cast<HINSTANCE>(&module_anchor);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace host::handset;
    HandsetOptions options;
    std::string script_path;
    bool have_script = false;

    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inline_value = false;
        // A value may be glued on as --name=value; only arguments starting with -- are split, at
        // the first '=', so --screen=800x600 yields --screen and 800x600, while --help=x falls
        // through to the unknown-argument error quoting the whole word.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inline_value = true;
        }
        if (arg == "--help" && !inline_value) {
            std::cout << kUsage << '\n' << kHelp;
            return 0;
        }
        const bool known = arg == "--screen" || arg == "--ini" || arg == "--taskbar" ||
                           arg == "--uptime" || arg == "--script";
        if (!known) return UsageError("unknown argument '" + args[i] + "'");
        if (!inline_value) {
            // Otherwise the next argument is taken as the value whatever it looks like, so --ini
            // --script reads a file named --script; an option at the very end with no value is an
            // error.
            if (i + 1 >= args.size()) return UsageError(arg + " needs a value");
            value = args[++i];
        }
        // Repeating an option lets the later value win, as each branch simply sets its field
        // again.
        if (arg == "--screen") {
            if (!host::ParseScreenSize(value, options.screen))
                return UsageError("bad --screen '" + value + "': give " + host::ScreenSizeGrammar());
        } else if (arg == "--ini") {
            std::string bytes, error;
            // '-' is refused for --ini, so only --script can read standard input; the settings
            // bytes are copied as read, with no decoding of the text here.
            if (value == "-" || !ReadInput(value, bytes, error))
                return UsageError("cannot read the settings file '" + value + "': " +
                                  (value == "-" ? "give a file" : error));
            options.settings_file.emplace(bytes.begin(), bytes.end());
        } else if (arg == "--taskbar") {
            if (value == "hhtaskbar")
                options.taskbar = TaskbarKind::HHTaskBar;
            else if (value == "tray")
                options.taskbar = TaskbarKind::Tray;
            else if (value == "pc")
                options.taskbar = TaskbarKind::Pc;
            else if (value == "none")
                options.taskbar = TaskbarKind::None;
            else
                return UsageError("bad --taskbar '" + value + "': give hhtaskbar, tray, pc or none");
        } else if (arg == "--uptime") {
            uint64_t uptime = 0;
            // ParseUnsigned fills a 64-bit value so that too large an input is caught before the
            // 32-bit cast: 4294967295 passes, while 4294967296 is rejected instead of wrapping to
            // 0.
            if (!ParseUnsigned(value, uptime) || uptime > 0xFFFFFFFFull)
                return UsageError("bad --uptime '" + value + "': give milliseconds from 0 to 4294967295");
            options.uptime = static_cast<uint32_t>(uptime);
        } else {
            script_path = value;
            have_script = true;
        }
    }

    // Without --script the text stays empty and is still parsed, which gives the empty script.
    std::string script_text;
    if (have_script) {
        std::string error;
        if (!ReadInput(script_path, script_text, error))
            return UsageError("cannot read the script '" + script_path + "': " + error);
    }
    Script script;
    std::vector<std::string> errors;
    // Every parse error is printed before returning 2, and the handset has not been built yet, so
    // a bad script never runs part way.
    if (!ParseScript(script_text, script, errors)) {
        for (const auto& e : errors) std::cerr << e << '\n';
        return 2;
    }

    // options is moved in and not read afterwards; the report goes to standard output and
    // diagnostics to standard error.
    VirtualHandset handset(std::move(options), std::cout, std::cerr);
    handset.SetProgram([] {
        // A one-element array holding only the terminator is an empty command line, and the
        // previous-instance argument is null.
        WCHAR command_line[1] = {0};
        return WinMain(ProgramInstance(), nullptr, command_line, SW_SHOW);
    });
    // The snapshot command writes the screen as every view composes it.
    handset.SetSnapshotWriter([](const host::Image& screen, const std::string& path, int zoom,
                                 std::string& error) { return host::views::WritePngFile(path, screen, zoom, error); });
    // The returned code is what the exit line prints; leaks are only counted after Run has
    // returned.
    const int code = handset.Run(script);

    std::cout << "exit " << code << '\n';
    const auto leaks = host::Leaks();
    for (const auto& leak : leaks)
        std::cout << "leak " << host::ResourceKindName(leak.kind) << ' ' << leak.count << '\n';
    // A hook left in front of the taskbar's procedure outlives the program like a leak.
    const bool hook_left = !handset.TaskbarProcedureIntact();
    // Written in the same leak KIND COUNT form as the resource kinds, so it reads like any other
    // leak.
    if (hook_left) std::cout << "leak taskbar-hook 1\n";
    std::cout.flush();
    // Status 1 covers leaks, a hook left behind and a failed run; otherwise the tool exits 0
    // whatever code the exit line shows.
    return (!leaks.empty() || hook_left || handset.Failed()) ? 1 : 0;
}
