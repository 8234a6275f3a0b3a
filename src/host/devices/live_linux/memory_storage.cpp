// host/devices/live_linux: /proc/meminfo parsed, statvfs of the home folder's store, and
// where the home folder is.
#include "host/devices/live_linux/memory_storage.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/devices/live_linux/fs_root.h"

namespace host::live {

namespace {

// "Name:   1234 kB" -> bytes; nothing when garbled.
std::optional<uint64_t> MeminfoBytes(std::string_view rest) {
    // A trailing kB sets the scale to 1024, so 16384 kB becomes 16777216 bytes; a value without
    // the suffix is taken as bytes, and the product saturates.
    rest = Trim(rest);
    uint64_t scale = 1;
    if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "kB") {
        scale = 1024;
        rest.remove_suffix(2);
    }
    auto value = ParseUnsigned(rest);
    if (!value) return std::nullopt;
    return SaturatingMultiply(*value, scale);
}

}  // namespace

// Each Figure records whether its name was seen apart from whether its value parsed, so a garbled
// first line is not replaced by a later one.
std::optional<MemoryFigures> ParseMeminfo(std::string_view text) {
    // The first line of each name counts, so that the head MeminfoFiguresRead stops at
    // answers as the whole file does.
    struct Figure {
        bool seen = false;
        std::optional<uint64_t> bytes;
        void Take(std::string_view rest) {
            if (!seen) bytes = MeminfoBytes(rest);
            seen = true;
        }
    } total, available, free;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // A final line without its newline may have been cut off mid-read, so it is dropped.
        if (end == std::string_view::npos) break;  // a cut last line is not trusted
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        std::string_view rest = line.substr(colon + 1);
        if (name == "MemTotal") total.Take(rest);
        else if (name == "MemAvailable") available.Take(rest);
        else if (name == "MemFree") free.Take(rest);
    }
    // A zero total is refused here, which also keeps the division below from dividing by zero.
    if (!total.bytes || *total.bytes == 0) return std::nullopt;
    // MemFree stands in only on kernels without MemAvailable, not for a garbled one.
    const std::optional<uint64_t> usable = available.seen ? available.bytes : free.bytes;
    if (!usable) return std::nullopt;
    MemoryFigures figures;
    figures.total_bytes = *total.bytes;
    figures.available_bytes = *usable;
    // The clamp keeps the subtraction from wrapping when available exceeds total.
    if (figures.available_bytes > figures.total_bytes) figures.available_bytes = figures.total_bytes;
    uint64_t used = figures.total_bytes - figures.available_bytes;
    // used * 100 / total without overflow: used <= total, so the quotient is at most 100.
    figures.load_percent = static_cast<uint32_t>(static_cast<unsigned __int128>(used) * 100 / figures.total_bytes);
    return figures;
}

bool MeminfoFiguresRead(std::string_view head) {
    bool total = false, available = false;
    // Only whole lines count, and each prefix includes its colon, so a name that only begins with
    // MemTotal does not match.
    for (std::size_t end; (end = head.find('\n')) != std::string_view::npos; head.remove_prefix(end + 1)) {
        std::string_view line = head.substr(0, end);
        if (line.substr(0, 9) == "MemTotal:") total = true;
        else if (line.substr(0, 13) == "MemAvailable:") available = true;
        if (total && available) return true;
    }
    return false;
}

std::optional<StorageFigures> StorageOf(const std::string& path, int* error) {
    struct statvfs vfs {};
    // An empty path fails with ENOENT without calling statvfs, and errno is taken right after the
    // failed call.
    const int failed = path.empty() ? ENOENT : ::statvfs(path.c_str(), &vfs) != 0 ? errno : 0;
    if (error) *error = failed;
    if (failed) return std::nullopt;
    // The block counts are in f_frsize units; f_bsize is used when the fragment size is zero.
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    StorageFigures figures;
    figures.total_bytes = SaturatingMultiply(vfs.f_blocks, unit);
    figures.free_bytes = SaturatingMultiply(vfs.f_bfree, unit);
    figures.available_bytes = SaturatingMultiply(vfs.f_bavail, unit);
    // The two clamps keep available at or below free, and free at or below total.
    if (figures.free_bytes > figures.total_bytes) figures.free_bytes = figures.total_bytes;
    if (figures.available_bytes > figures.free_bytes) figures.available_bytes = figures.free_bytes;
    return figures;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // $HOME is used only when it is absolute; otherwise the password entry is read with a buffer
    // of the size sysconf suggests, or 16384, and "/" answers when neither gives an absolute path.
    if (home && home[0] == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

}  // namespace host::live
