// settings tool: the autostart entry written, removed and described.
#include "autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "embedded_files.h"
#include "text_files.h"
#include "user_files.h"

namespace settings_tool {
namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that need a backslash inside the quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// Rejects any byte below 0x20 and DEL before decoding, so tab and newline fail too; the rest must
// then decode with DecodeText reporting success and no warnings at all.
bool IsUtf8WithoutControls(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    const DecodedText decoded = DecodeText(std::vector<uint8_t>(text.begin(), text.end()));
    return decoded.ok && decoded.warnings.empty();
}

// The value of the first `key` line of `text` (vantlow's entry has one group), if any.
bool EntryValue(const std::string& text, const std::string& key, std::string& value) {
    // Splits on '\n' and matches only where the key starts the line and '=' follows at once: for
    // key Hidden, the line Hidden=true gives true, while Hidden = true or NoHidden=true do not
    // match; the value is the rest of the line unchanged.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (line.substr(0, key.size() + 1) == key + "=") {
            value = std::string(line.substr(key.size() + 1));
            return true;
        }
        // Past the last newline this moves beyond the end, which ends the loop; when no line
        // matches, value is left untouched and the result is false.
        start = end + 1;
    }
    return false;
}

bool ReadText(const std::string& file, std::string& text, std::string& error) {
    std::vector<uint8_t> bytes;
    // A file over 64 KiB fails like a missing one; the bytes are copied into the string unchanged.
    if (!ReadFileBounded(file, 64 * 1024, bytes, error)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

std::string AutostartFile(const host::session::EnvironmentReader& environment) {
    const std::string config = ConfigHome(environment);
    // An empty config home gives an empty path rather than one under the filesystem root.
    return config.empty() ? std::string() : config + "/autostart/vantlow.desktop";
}

std::string DesktopExecValue(const std::string& program) {
    std::string value;
    // Quotes are added only when a reserved character occurs; inside them only the four characters
    // of kEscapedInQuotes get a backslash, so a space needs none.
    if (program.find_first_of(kReserved) == std::string::npos) {
        value = program;
    } else {
        value = "\"";
        for (char c : program) {
            if (kEscapedInQuotes.find(c) != std::string_view::npos) value += '\\';
            value += c;
        }
        value += '"';
    }
    // The file's own string escape comes on top: each backslash is written twice. A
    // percent sign would start a field code.
    std::string escaped;
    // Worked through: /a$b holds a reserved character, becomes "/a\$b" after quoting and "/a\\$b"
    // here, while /x%y needs no quotes, since percent is not reserved, and becomes /x%%y.
    for (char c : value) {
        if (c == '\\') escaped += '\\';
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

std::string DesktopTryExecValue(const std::string& program) {
    std::string escaped;
    // TryExec gets no quoting and no percent doubling: only each backslash is written twice.
    for (char c : program) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string AutostartEntry(const std::string& vantlow, std::string& error) {
    // Checked first, so a path that no escape could make valid yields an empty entry and the
    // reason, which AutostartOn reports without writing.
    if (!IsUtf8WithoutControls(vantlow)) {
        error = "its path holds a control character or is not UTF-8, which a desktop entry cannot hold";
        return {};
    }
    std::string entry;
    std::size_t start = 0;
    const std::string_view source = kDesktopEntry;
    // Copies the embedded entry a line at a time, replacing every line that begins exactly with
    // Exec= or TryExec=; each output line gets its own '\n', so the result ends with one even when
    // the embedded text does not.
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view line = source.substr(start, end - start);
        if (line.substr(0, 5) == "Exec=")
            entry += "Exec=" + DesktopExecValue(vantlow);
        else if (line.substr(0, 8) == "TryExec=")
            entry += "TryExec=" + DesktopTryExecValue(vantlow);
        else
            entry += line;
        entry += '\n';
        start = end + 1;
    }
    return entry;
}

int AutostartOn(const std::string& file, const std::string& vantlow, std::ostream& out, std::ostream& err) {
    // Checked before anything is written, so when there is no executable vantlow at that path the
    // autostart folder is left as it was.
    if (::access(vantlow.c_str(), X_OK) != 0) {
        err << "vantlow-settings: there is no vantlow to start beside this tool (" << vantlow << ": "
            << std::strerror(errno) << "); nothing written\n";
        return 1;
    }
    std::string error;
    const std::string entry = AutostartEntry(vantlow, error);
    if (entry.empty()) {
        err << "vantlow-settings: " << vantlow << " cannot be started from a desktop entry: " << error << '\n';
        return 1;
    }
    std::string present;
    std::string unused;
    // A read failure is ignored here: a missing, unreadable or oversized file is simply written
    // again, and only an exact byte match with the new entry skips the write.
    if (ReadText(file, present, unused) && present == entry) {
        out << "autostart is already on: " << file << " starts " << vantlow << " at login\n";
        return 0;
    }
    // Folders are made before the file, so a config home that does not exist yet works; both
    // failures share one message using whichever error was set.
    if (!MakeFolders(FolderOf(file), error) ||
        !WriteFileReplacing(file, std::vector<uint8_t>(entry.begin(), entry.end()), error)) {
        err << "vantlow-settings: " << file << " cannot be written: " << error << '\n';
        return 1;
    }
    out << "autostart is on: " << file << " starts " << vantlow << " at login\n";
    return 0;
}

int AutostartOff(const std::string& file, std::ostream& out, std::ostream& err) {
    // A missing file counts as success, so turning autostart off twice exits 0 both times; any
    // other unlink failure gives 1.
    if (::unlink(file.c_str()) != 0) {
        if (errno == ENOENT) {
            out << "autostart is already off: there is no " << file << '\n';
            return 0;
        }
        err << "vantlow-settings: " << file << " cannot be removed: " << std::strerror(errno) << '\n';
        return 1;
    }
    out << "autostart is off: " << file << " removed\n";
    return 0;
}

int AutostartStatus(const std::string& file, std::ostream& out) {
    std::string text, error;
    // Any read failure, not only a missing file, is reported as off, and status returns 0 in every
    // case.
    if (!ReadText(file, text, error)) {
        out << "autostart is off: there is no " << file << '\n';
        return 0;
    }
    std::string hidden, exec;
    // Only the exact value true counts as hidden; the Exec shown is the raw value from the file,
    // still carrying the escapes DesktopExecValue added.
    if (EntryValue(text, "Hidden", hidden) && hidden == "true") {
        out << "autostart is off: " << file << " is there but hidden (Hidden=true)\n";
        return 0;
    }
    if (!EntryValue(text, "Exec", exec)) exec = "(no Exec line)";
    out << "autostart is on: " << file << " runs " << exec << " at login\n";
    return 0;
}

}  // namespace settings_tool
