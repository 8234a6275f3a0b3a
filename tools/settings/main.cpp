// settings tool: vantlow-settings checks a settings file the way the program reads it,
// converts text from any editor into the form the program reads, says which file the
// live vantlow reads, edits that file safely, and starts vantlow at login.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "autostart.h"
#include "host/core/text_file.h"
#include "host/session/program_path.h"
#include "host/core/screen.h"
#include "host/session/settings_encoding.h"
#include "live_screen.h"
#include "settings_check.h"
#include "settings_edit.h"
#include "text_files.h"
#include "user_files.h"

namespace {

using namespace settings_tool;

// Printed after every usage error and ahead of kHelp.
constexpr char kUsage[] =
    "usage: vantlow-settings check FILE [--screen WxH]\n"
    "       vantlow-settings convert [--to-utf8] IN OUT\n"
    "       vantlow-settings path\n"
    "       vantlow-settings edit\n"
    "       vantlow-settings autostart [on | off]\n";

// Printed only for --help or help; the exit statuses it gives are those the commands below return.
constexpr char kHelp[] =
    "check FILE [--screen WxH]\n"
    "  Reads FILE with the program's own reader and shows what the program makes of each\n"
    "  line, the values each meter uses once brought into range for the screen, and where\n"
    "  the meters stand in portrait and in landscape, warning of meters that overlap. It\n"
    "  reads FILE as vantlow on Linux does: UTF-16LE as it is, UTF-8 as the UTF-16LE\n"
    "  text of its lines (a handset reads UTF-16LE only). Without --screen, the screen is\n"
    "  the one vantlow would see, by vantlow's own choice of a view: the Wayland output\n"
    "  when WAYLAND_DISPLAY reaches a compositor with layer-shell, else the X screen when\n"
    "  DISPLAY reaches an X server, else VANTLOW_SCREEN, else the handset's 480x640; the\n"
    "  first line says which.\n"
    "  Exit status: 0 every line is used as written; 1 something was skipped or changed\n"
    "  (marked !); 2 the file cannot be read (or bad arguments, or vantlow would not\n"
    "  start here: a bad VANTLOW_SCREEN or VANTLOW_VIEW, or a view asked for that cannot\n"
    "  open).\n"
    "\n"
    "convert IN OUT\n"
    "  Writes OUT as the program reads it: UTF-16LE with a byte-order mark and CR LF line\n"
    "  ends. IN is UTF-8 or ASCII text from any editor (UTF-16 with a byte-order mark is\n"
    "  taken too); every line is kept. OUT may not be IN.\n"
    "convert --to-utf8 IN OUT\n"
    "  The other way: UTF-8 with LF line ends, for editing.\n"
    "  Exit status: 0 written; 2 nothing written.\n"
    "\n"
    "path\n"
    "  Prints the settings file the vantlow beside this tool reads, alone on standard\n"
    "  output (\"$EDITOR\" \"$(vantlow-settings path)\" opens it), and on standard error why:\n"
    "  a vantlow.ini beside it, else $XDG_CONFIG_HOME/vantlow/vantlow.ini\n"
    "  (~/.config/vantlow/vantlow.ini by default).\n"
    "\n"
    "edit\n"
    "  Opens that file as UTF-8 text in $VISUAL, else $EDITOR, else editor or vi (the\n"
    "  commented example when there is none yet). Once the editor ends, the check reads\n"
    "  the result: a line the program would skip or misread is an error, and on a terminal\n"
    "  you are asked whether to edit again; values brought into range are warnings. The\n"
    "  file is installed through a new file renamed over it (a running vantlow restarts\n"
    "  with it): beside the executable as UTF-16LE, as a handset reads it; in\n"
    "  ~/.config in its own encoding, UTF-8 for a new file or one vantlow misreads.\n"
    "  A file left unchanged installs nothing.\n"
    "  Exit status: 0 installed or unchanged; 1 nothing installed (an error left in,\n"
    "  the editor failed, or no terminal to ask on); 2 bad arguments.\n"
    "\n"
    "autostart [on | off]\n"
    "  on writes $XDG_CONFIG_HOME/autostart/vantlow.desktop (~/.config/autostart by\n"
    "  default), which starts the vantlow beside this tool at login; off removes it;\n"
    "  alone, says whether it is on.\n"
    "  Exit status: 0 done or already so; 1 failed; 2 bad arguments.\n"
    "\n"
    "See vantlow-settings(1) and vantlow.ini(5); every setting is described in\n"
    "docs/settings.md (installed in /usr/share/doc/vantlow).\n";

// Every argument error ends here with status 2: the message, then the usage, both on standard
// error.
int UsageError(const std::string& message) {
    std::cerr << "vantlow-settings: " << message << '\n' << kUsage << "Try 'vantlow-settings --help'.\n";
    return 2;
}

int Check(const std::vector<std::string>& args) {
    std::string path;
    Screen screen;
    bool have_path = false, have_screen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        // rfind from position 0 is a prefix test, so both "--screen" and "--screen=..." enter this
        // branch.
        if (arg.rfind("--screen", 0) == 0) {
            // "--screen=640x480" takes the text after '='; "--screen 640x480" takes the next
            // argument; a bare "--screen" at the end, or something like "--screenx", is an error.
            if (arg.size() > 8 && arg[8] == '=') {
                value = arg.substr(9);
            } else if (arg == "--screen" && i + 1 < args.size()) {
                value = args[++i];
            } else {
                return UsageError("--screen needs a value");
            }
            host::ScreenSize size;
            if (!host::ParseScreenSize(value, size))
                return UsageError("bad --screen '" + value + "': give " + host::ScreenSizeGrammar());
            // A later --screen replaces an earlier one.
            screen = Screen{size.width, size.height};
            have_screen = true;
        } else if (!have_path && (arg.rfind("--", 0) != 0 || arg.size() == 2)) {
            path = arg;
            have_path = true;
        } else {
            return UsageError("unexpected argument '" + arg + "'");
        }
    }
    if (!have_path) return UsageError("check needs a FILE");
    std::vector<uint8_t> bytes;
    std::string error;
    // The file is read before any screen is chosen, so an unreadable file is reported even where
    // there is no live screen; the byte limit bounds what is read.
    if (!ReadFileBounded(path, kMaxSettingsBytes, bytes, error)) {
        // On standard output, with the rest of the check's report.
        std::cout << path << ": cannot be read: " << error << '\n';
        return kUnreadable;
    }
    // Without --screen the screen line is the first line of output, as the help promises.
    if (!have_screen) {
        const ScreenChoice live = LiveProgramScreen();
        // Unlike Edit, a refusal ends the check, since there is no screen to check against.
        if (!live.refusal.empty()) {
            std::cerr << "vantlow-settings: " << live.refusal << "; give --screen WxH to check for a screen\n";
            return kUnreadable;
        }
        screen = live.screen;
        std::cout << "screen: " << screen.width << 'x' << screen.height << ", " << live.source << '\n';
    }
    // The exit status is the one CheckSettingsBytes returns.
    return CheckSettingsBytes(bytes, path, screen, std::cout);
}

int Convert(const std::vector<std::string>& args) {
    bool to_utf8 = false;
    std::vector<std::string> paths;
    for (const auto& arg : args) {
        // --to-utf8 may stand anywhere; any other "--..." is rejected, while "--" alone counts as
        // a path.
        if (arg == "--to-utf8")
            to_utf8 = true;
        else if (arg.rfind("--", 0) == 0 && arg.size() > 2)
            return UsageError("unexpected argument '" + arg + "'");
        else
            paths.push_back(arg);
    }
    if (paths.size() != 2) return UsageError("convert needs IN and OUT");
    const std::string& in = paths[0];
    const std::string& out = paths[1];
    // The string test catches the plain case; SameFile catches other names it reports as the same
    // file. Writing OUT would otherwise replace the input it is read from.
    if (in == out || SameFile(in, out)) {
        std::cerr << "vantlow-settings: '" << out << "' is the input file itself; give another OUT\n";
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileBounded(in, kMaxSettingsBytes, bytes, error)) {
        std::cerr << "vantlow-settings: '" << in << "' cannot be read: " << error << '\n';
        return 2;
    }
    const DecodedText decoded = DecodeText(bytes);
    // A decoding error writes nothing; warnings are printed but do not stop the conversion.
    if (!decoded.ok) {
        std::cerr << "vantlow-settings: '" << in << "': " << decoded.error << "; nothing written\n";
        return 2;
    }
    for (const auto& warning : decoded.warnings) std::cerr << "vantlow-settings: '" << in << "': " << warning << '\n';
    // Every line is kept, and the count reported below is the count of these lines.
    const auto lines = host::TextLines(decoded.text);
    const std::vector<uint8_t> result = EncodeSettingsText(lines, to_utf8 ? Encoding::Utf8 : Encoding::Utf16Le);
    if (!WriteFileReplacing(out, result, error)) {
        std::cerr << "vantlow-settings: '" << out << "' cannot be written: " << error << '\n';
        return 2;
    }
    std::cout << out << ": " << lines.size() << " line(s) written as "
              << (to_utf8 ? "UTF-8 with LF line ends" : "UTF-16LE with a byte-order mark and CR LF line ends")
              << '\n';
    return 0;
}

// Returns 0 when there are no arguments, so the callers' if (misuse) falls through; otherwise
// UsageError's 2.
int NoArguments(const char* command, const std::vector<std::string>& args) {
    return args.empty() ? 0 : UsageError(std::string(command) + " takes no argument, not '" + args[0] + "'");
}

int Path(const std::vector<std::string>& args) {
    if (const int misuse = NoArguments("path", args)) return misuse;
    // std::getenv is passed in, so the location is worked out from whatever environment lookup the
    // caller gives.
    const host::session::SettingsLocation location = LiveSettings(std::getenv);
    struct stat info {};
    // stat is used only to say whether the file exists yet.
    const bool exists = ::stat(location.file.c_str(), &info) == 0;
    // The path alone on standard output, for "$EDITOR" "$(vantlow-settings path)".
    std::cout << location.file << '\n' << std::flush;
    std::cerr << "  " << location.reason << "; "
              << (exists ? "it is there" : "not there yet: vantlow uses its defaults") << '\n';
    // Further notes on standard error; path still exits 0 whatever they say.
    if (const std::string warning = host::session::SettingsEncodingWarning(location.file); !warning.empty())
        std::cerr << "  " << warning << '\n';
    if (const std::string problem = host::session::PlanProgramPath(location.module_path).problem; !problem.empty())
        std::cerr << "  " << problem << '\n';
    return 0;
}

int Edit(const std::vector<std::string>& args) {
    if (const int misuse = NoArguments("edit", args)) return misuse;
    // Without vantlow's screen the file is still worth editing: checked for the
    // handset's, and said so.
    const ScreenChoice live = LiveProgramScreen();
    // Not fatal here: per ScreenChoice, live.screen then holds the handset's 480x640, and the
    // message says so.
    if (!live.refusal.empty())
        std::cerr << "vantlow-settings: " << live.refusal << "; checking for the handset's 480x640 instead\n";
    EditRequest request;
    const host::session::SettingsLocation location = LiveSettings(std::getenv);
    request.file = location.file;
    request.beside_executable = BesideVantlow(location);
    request.editor = EditorCommand(std::getenv, IsOnPath);
    request.screen = live.screen;
    request.screen_source = live.source;
    request.scratch = ScratchFolder(std::getenv);
    // can_ask is true only when standard input is a terminal; isatty returns 1 or 0.
    request.can_ask = ::isatty(STDIN_FILENO);
    return EditSettings(request, {std::cin, std::cout, std::cerr});
}

int Autostart(const std::vector<std::string>& args) {
    // The file is worked out first, but bad arguments are still reported first, with 2, before a
    // missing autostart folder, with 1.
    const std::string file = AutostartFile(std::getenv);
    if (args.size() > 1 || (args.size() == 1 && args[0] != "on" && args[0] != "off"))
        return UsageError("autostart takes on or off");
    if (file.empty()) {
        std::cerr << "vantlow-settings: neither XDG_CONFIG_HOME nor HOME is an absolute path: there is no "
                     "autostart folder\n";
        return 1;
    }
    // With no argument it only reports whether autostart is on.
    if (args.empty()) return AutostartStatus(file, std::cout);
    if (args[0] == "on") return AutostartOn(file, VantlowBesideTool(), std::cout, std::cerr);
    return AutostartOff(file, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name; the command is then taken off the front, and each command gets only
    // its own arguments.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return UsageError("give a command");
    const std::string command = args[0];
    args.erase(args.begin());
    // Help goes to standard output and exits 0, unlike usage errors.
    if (command == "--help" || command == "help") {
        std::cout << kUsage << '\n' << kHelp;
        return 0;
    }
    if (command == "check") return Check(args);
    if (command == "convert") return Convert(args);
    if (command == "path") return Path(args);
    if (command == "edit") return Edit(args);
    if (command == "autostart") return Autostart(args);
    return UsageError("unknown command '" + command + "'");
}
