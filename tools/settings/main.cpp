// settings tool: vantlow-settings checks a settings file the way the program reads it,
// and converts text from any editor into the form the program reads.
#include <iostream>
#include <string>
#include <vector>

#include "settings_check.h"
#include "text_files.h"

namespace {

using namespace settings_tool;

constexpr char kUsage[] =
    "usage: vantlow-settings check FILE [--screen WxH]\n"
    "       vantlow-settings convert [--to-utf8] IN OUT\n";

constexpr char kHelp[] =
    "check FILE [--screen WxH]\n"
    "  Reads FILE with the program's own reader and shows what the program makes of each\n"
    "  line, the values each meter uses once brought into range for the screen (default\n"
    "  480x640), and where the meters stand in portrait and in landscape.\n"
    "  Exit status: 0 every line is used as written; 1 something was skipped or changed;\n"
    "  2 the file cannot be read (or bad arguments).\n"
    "\n"
    "convert IN OUT\n"
    "  Writes OUT as the program reads it: UTF-16LE with a byte-order mark and CR LF line\n"
    "  ends. IN is UTF-8 or ASCII text from any editor (UTF-16 with a byte-order mark is\n"
    "  taken too); every line is kept. OUT may not be IN.\n"
    "convert --to-utf8 IN OUT\n"
    "  The other way: UTF-8 with LF line ends, for editing.\n"
    "  Exit status: 0 written; 2 nothing written.\n"
    "\n"
    "The settings are described in docs/settings.md.\n";

int UsageError(const std::string& message) {
    std::cerr << "vantlow-settings: " << message << '\n' << kUsage << "Try 'vantlow-settings --help'.\n";
    return 2;
}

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
        if (sides[i] < 1 || sides[i] > 4096) return false;
    }
    screen.width = sides[0];
    screen.height = sides[1];
    return true;
}

int Check(const std::vector<std::string>& args) {
    std::string path;
    Screen screen;
    bool have_path = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        if (arg.rfind("--screen", 0) == 0) {
            if (arg.size() > 8 && arg[8] == '=') {
                value = arg.substr(9);
            } else if (arg == "--screen" && i + 1 < args.size()) {
                value = args[++i];
            } else {
                return UsageError("--screen needs a value");
            }
            if (!ParseScreen(value, screen))
                return UsageError("bad --screen '" + value + "': give WxH, each side from 1 to 4096");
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
    if (!ReadFileBounded(path, kMaxSettingsBytes, bytes, error)) {
        std::cout << path << ": cannot be read: " << error << '\n';
        return kUnreadable;
    }
    return CheckSettingsBytes(bytes, path, screen, std::cout);
}

int Convert(const std::vector<std::string>& args) {
    bool to_utf8 = false;
    std::vector<std::string> paths;
    for (const auto& arg : args) {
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
    if (!decoded.ok) {
        std::cerr << "vantlow-settings: '" << in << "': " << decoded.error << "; nothing written\n";
        return 2;
    }
    for (const auto& warning : decoded.warnings) std::cerr << "vantlow-settings: '" << in << "': " << warning << '\n';
    const auto lines = SplitLines(decoded.text);
    std::vector<uint8_t> result;
    if (to_utf8) {
        const std::string text = EncodeUtf8(lines);
        result.assign(text.begin(), text.end());
    } else {
        result = EncodeSettingsFile(lines);
    }
    if (!WriteFileReplacing(out, result, error)) {
        std::cerr << "vantlow-settings: '" << out << "' cannot be written: " << error << '\n';
        return 2;
    }
    std::cout << out << ": " << lines.size() << " line(s) written as "
              << (to_utf8 ? "UTF-8 with LF line ends" : "UTF-16LE with a byte-order mark and CR LF line ends")
              << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return UsageError("give a command");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "help") {
        std::cout << kUsage << '\n' << kHelp;
        return 0;
    }
    if (command == "check") return Check(args);
    if (command == "convert") return Convert(args);
    return UsageError("unknown command '" + command + "'");
}
