// host/session: a settings file in an encoding the live program misreads, named for its user.
#include "host/session/settings_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "host/core/text_encoding.h"
#include "host/core/unique_fd.h"

namespace host::session {
namespace {

// As much as the live device hands the program (kWholeFileLimit): the encoding is told
// from what the program gets, with no character cut in two at the end.
constexpr std::size_t kMostBytes = 16u << 20;

// A failed open, a failed fstat or anything but a regular file gives no bytes.
std::vector<uint8_t> ReadBounded(const std::string& file) {
    std::vector<uint8_t> bytes;
    // O_NONBLOCK keeps the open from waiting on a FIFO at this path, which the S_ISREG check then
    // turns away.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return bytes;
    uint8_t buffer[65536];
    while (bytes.size() < kMostBytes) {
        // The min stops reading at exactly kMostBytes, so the rest of a larger file is never read.
        const ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, kMostBytes - bytes.size()));
        // EINTR is retried; an error or the end keeps what was read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

}  // namespace

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// For "a.ini" this yields convert 'a.ini' 'a.ini.new' && mv 'a.ini.new' 'a.ini', and the && runs
// the rename only when the conversion succeeds.
std::string ConvertInPlaceCommand(const std::string& file) {
    const std::string converted = ShellQuoted(file + ".new");
    return "vantlow-settings convert " + ShellQuoted(file) + " " + converted + " && mv " + converted + " " +
           ShellQuoted(file);
}

std::string SettingsEncodingWarning(const std::string& file) {
    const std::vector<uint8_t> bytes = ReadBounded(file);
    const TextEncoding encoding = DetectTextEncoding(bytes);
    // Encodings the program reads as written return empty here; NotText leaves the switch with its
    // own advice.
    switch (encoding) {
        case TextEncoding::Empty:
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom: return {};
        // A file that is not text gets advice to move it away rather than a conversion command.
        case TextEncoding::NotText:
            return file + " is " + TextEncodingName(encoding) +
                   ", not settings: they are UTF-8 or UTF-16LE text; move it away, and 'vantlow-settings edit' "
                   "starts a new one from the commented example";
        case TextEncoding::Utf16Be:
        // These two fall through to the conversion advice below.
        case TextEncoding::EightBit: break;
    }
    return file + " is " + TextEncodingName(encoding) +
           ", which is read as UTF-16LE and so misread (settings are UTF-8 or UTF-16LE text); convert it with "
           "'vantlow-settings edit' (saving it unchanged) or with: " + ConvertInPlaceCommand(file);
}

}  // namespace host::session
