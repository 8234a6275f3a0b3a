// vantlow: the command line, its help and its version.
#include "command_line.h"

#include <sys/stat.h>

#include <string_view>

#include "host/core/utf.h"
#include "window/caption.h"

const char kUsageLine[] = "usage: vantlow [--help | --version]\n";

// Arguments are read left to right. The first unknown one ends parsing as a misuse, even after
// --help. "-" alone is an unexpected argument, since an option needs more than the dash.
// "--version --help" gives Version; "--help extra" is a misuse.
CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        Command asked;
        if (arg == "--help" || arg == "-h") {
            asked = Command::Help;
        } else if (arg == "--version") {
            asked = Command::Version;
        } else {
            line.command = Command::Misuse;
            line.problem = (arg.size() > 1 && arg[0] == '-' ? "unknown option '" : "unexpected argument '") +
                           std::string(arg) + "'";
            return line;
        }
        // The first of --help and --version answers, as other tools do.
        if (line.command == Command::Run) line.command = asked;
    }
    return line;
}

std::string HelpText(const host::session::SettingsLocation& settings, const std::string& executable) {
    struct stat st {};
    // stat here only tells whether the file exists. Any stat failure is shown as "none yet".
    const bool exists = ::stat(settings.file.c_str(), &st) == 0;
    std::string text = kUsageLine;
    text +=
        "\n"
        "Shows the CPU load with the free memory, the dial-up or cellular link and the\n"
        "wireless network adapters as small meters on this screen. Starting it again on the\n"
        "same screen offers to close the running copy (one copy per user and screen);\n"
        "SIGINT, SIGTERM and SIGHUP close it.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "\n"
        "Views, the first that opens unless VANTLOW_VIEW names one:\n"
        "  tray      an icon for each meter in the tray of the panel that runs a\n"
        "            StatusNotifierWatcher on the session bus; boxes as notifications\n"
        "            (without a notification server, as Wayland or X11 windows)\n"
        "  wayland   a layer surface for each meter on the Wayland compositor\n"
        "            WAYLAND_DISPLAY names (one that offers layer-shell)\n"
        "  x11       a window for each meter on the X display DISPLAY names\n"
        "  terminal  the meters drawn in this terminal (standard input and output)\n"
        "  none      headless: every box is answered with its default button\n"
        "\n"
        "Environment:\n"
        "  VANTLOW_VIEW=tray|wayland|x11|terminal|none\n"
        "                                   the view\n"
        "  VANTLOW_SCREEN=WxH               the screen the program sees when the view has\n"
        "                                   none of its own (default 480x640)\n"
        "  VANTLOW_X11_OVERRIDE_REDIRECT=1  meter windows out of the window manager's hands\n"
        "  VANTLOW_SNAPSHOT=FILE.png        headless: the screen, whenever it changed\n"
        "  VANTLOW_ROOT=DIR                 read /proc and /sys below DIR (for tests)\n"
        "  WAYLAND_DISPLAY, XDG_RUNTIME_DIR the Wayland compositor's socket\n"
        "  DISPLAY                          the X display\n"
        "  DBUS_SESSION_BUS_ADDRESS         the session bus (the tray's)\n"
        "  XDG_CONFIG_HOME, HOME            where the settings file is\n"
        "\n"
        "Settings file: ";
    text += settings.file + (exists ? "\n" : " (none yet: the defaults apply)\n");
    text += "  " + settings.reason;
    // Unless it is already the reason: a file beside the executable comes first.
    text += settings.module_path == executable ? ".\n" : ";\n  a vantlow.ini beside the executable would come first.\n";
    text += "  UTF-16LE or UTF-8 text; 'vantlow-settings edit' edits it, and a change restarts\n"
            "  the running copy with the new settings.\n"
            "\n"
            "See vantlow(1) and vantlow.ini(5).\n";
    return text;
}

std::string VersionText() {
    // The program's caption is "<name> Ver.<version>".
    const std::u16string_view caption = VANTLOW_CAPTION;
    // The version is whatever follows "Ver."; 4 is that mark's length, so a caption "X Ver.1.2"
    // gives "vantlow 1.2". A caption without the mark gives an empty version after the name.
    const std::size_t mark = caption.find(u"Ver.");
    const std::u16string_view version = mark == std::u16string_view::npos ? u"" : caption.substr(mark + 4);
    return "vantlow " + host::Utf16ToUtf8(version) + "\n";
}
