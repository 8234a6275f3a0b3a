// host/session: a settings file not in UTF-16LE, named for its user.
#include "host/session/settings_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "host/core/text_encoding.h"
#include "host/core/unique_fd.h"

namespace host::session {
namespace {

// The head tells the encoding; a settings file is a few kilobytes anyway.
constexpr std::size_t kHeadBytes = 64 * 1024;

std::vector<uint8_t> ReadHead(const std::string& file) {
    std::vector<uint8_t> bytes;
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return bytes;
    bytes.resize(kHeadBytes);
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::string SettingsEncodingWarning(const std::string& file) {
    const std::vector<uint8_t> head = ReadHead(file);
    const TextEncoding encoding = DetectTextEncoding(head);
    if (encoding == TextEncoding::Empty || encoding == TextEncoding::Utf16Le) return {};
    return file + " is " + TextEncodingName(encoding) +
           ", but settings are read as UTF-16LE, so its lines are misread; convert it with "
           "'vantlow-settings edit' or 'vantlow-settings convert " + file + " NEWFILE'";
}

}  // namespace host::session
