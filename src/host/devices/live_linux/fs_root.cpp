// host/devices/live_linux: reading files and folders below the root, and parsing numbers.
#include "host/devices/live_linux/fs_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace host::live {

FsRoot::FsRoot(std::string root) {
    // Without its trailing slashes; "" and "/" both name the machine's root.
    std::size_t last = root.find_last_not_of('/');
    // Trailing slashes are dropped: "/srv/t//" becomes "/srv/t", while "" and "/" both find no
    // other character and become "/". root_ is therefore never empty.
    root_ = last == std::string::npos ? std::string(1, '/') : root.substr(0, last + 1);
}

std::string FsRoot::Path(std::string_view relative) const {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    std::string path = root_;
    // root_ ends in '/' only when it is the machine root. For example, with root "/srv/t" the path
    // "/proc/stat" becomes "/srv/t/proc/stat", and with root "/" it becomes "/proc/stat".
    if (path.back() != '/') path += '/';
    path += relative;
    return path;
}

std::optional<std::string> ReadFileAt(int folder, const char* path, std::size_t limit, PastLimit past_limit) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    const UniqueFd fd(::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat info {};
    // fstat checks the descriptor that was actually opened, not the path again, so the file that
    // is read is the one that was checked.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // One byte past the limit tells a file that ends there from a longer one.
    const std::size_t wanted = past_limit == PastLimit::kRefuse ? limit + 1 : limit;
    std::string text;
    char buffer[16384];
    while (text.size() < wanted) {
        const std::size_t want = std::min(sizeof buffer, wanted - text.size());
        const ssize_t got = ::read(fd.get(), buffer, want);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        // sysfs answers some attributes with an error (a carrier of a link that is down).
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (text.size() > limit) return std::nullopt;
    return text;
}

std::string_view Trim(std::string_view text) {
    // Only these four characters count as white space.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned digit = static_cast<unsigned>(c - '0');
        // The new digit must not overflow. For example, with value 1844674407370955161, the digit
        // 5 is accepted because (UINT64_MAX - 5) / 10 equals the value, but the digit 6 is refused
        // because the bound drops to ...160. Signs and "+" are not digits, so they are refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<int64_t> ParseSigned(std::string_view text) {
    text = Trim(text);
    bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
        // This check is needed because ParseUnsigned trims again; without it "- 5" would parse as
        // -5.
        if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    }
    auto magnitude = ParseUnsigned(text);
    if (!magnitude) return std::nullopt;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!negative) {
        if (*magnitude > kMax) return std::nullopt;
        return static_cast<int64_t>(*magnitude);
    }
    if (*magnitude > kMax + 1) return std::nullopt;
    // A magnitude of 9223372036854775808 cannot be negated as an int64_t, so the minimum is
    // returned directly.
    if (*magnitude == kMax + 1) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(*magnitude);
}

std::optional<uint64_t> ParseHex(std::string_view text) {
    text = Trim(text);
    // The "0x" prefix and at least one digit are required, so "0x" alone and a bare "ff" are
    // refused.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    text.remove_prefix(2);
    // Sixteen digits fill 64 bits, so the shift never loses bits. Leading zeros count too, so
    // seventeen digits are refused.
    if (text.size() > 16) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

namespace {

std::optional<std::string> FirstWord(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view word = Trim(*text);
    // Only the first word is kept: "up 1\n" gives "up", and text of white space alone gives
    // nothing.
    std::size_t end = word.find_first_of(" \t\n\r");
    if (end != std::string_view::npos) word = word.substr(0, end);
    if (word.empty()) return std::nullopt;
    return std::string(word);
}

// Files of one number are tiny; a longer one is garbled.
constexpr std::size_t kNumberLimit = 128;

}  // namespace


OpenFolder::OpenFolder(const FsRoot& root, std::string_view relative)
    : fd_(::open(root.Path(relative).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

std::optional<std::string> OpenFolder::ReadText(const char* name, std::size_t limit) const {
    if (!fd_) return std::nullopt;
    return ReadFileAt(fd_.get(), name, limit, PastLimit::kCut);
}

std::optional<uint64_t> OpenFolder::ReadUnsigned(const char* name) const {
    auto text = ReadText(name, kNumberLimit);
    return text ? ParseUnsigned(*text) : std::nullopt;
}

std::optional<int64_t> OpenFolder::ReadSigned(const char* name) const {
    auto text = ReadText(name, kNumberLimit);
    return text ? ParseSigned(*text) : std::nullopt;
}

std::optional<uint64_t> OpenFolder::ReadHex(const char* name) const {
    auto text = ReadText(name, kNumberLimit);
    return text ? ParseHex(*text) : std::nullopt;
}

std::optional<std::string> OpenFolder::ReadWord(const char* name) const {
    return FirstWord(ReadText(name, kNumberLimit));
}

bool OpenFolder::Exists(const char* name) const {
    struct stat st {};
    // Flag 0 follows symbolic links, so a dangling link counts as missing.
    return fd_ && ::fstatat(fd_.get(), name, &st, 0) == 0;
}

bool FsRoot::Exists(std::string_view relative) const {
    struct stat st {};
    return ::stat(Path(relative).c_str(), &st) == 0;
}

std::vector<std::string> FsRoot::List(std::string_view relative, std::size_t limit, int* error) const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(Path(relative).c_str());
    // errno is taken at once, before any other call can change it.
    if (error) *error = dir ? 0 : errno;
    if (!dir) return names;
    // Names come in readdir's order, unsorted; once `limit` names are kept, the rest are not read.
    while (names.size() < limit) {
        dirent* entry = ::readdir(dir);
        if (!entry) break;
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

RereadFile::RereadFile(std::string path, bool keep_open, std::size_t limit)
    : path_(std::move(path)), keep_open_(keep_open), limit_(limit) {}

bool RereadFile::Open() {
    // A kept descriptor is reused; only a missing one is opened, with errno recorded on failure.
    if (!fd_) fd_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd_) error_ = errno;
    return fd_.valid();
}

std::optional<std::string_view> RereadFile::Read(bool (*enough)(std::string_view text)) {
    if (!Open()) return std::nullopt;
    // The buffer keeps its capacity: after the first reads no tick allocates.
    text_.resize(std::min<std::size_t>(std::max<std::size_t>(text_.capacity(), 4096), limit_));
    std::size_t have = 0;
    bool ok = true;
    while (have < limit_) {
        // A full buffer doubles (4096, 8192, ...) until it reaches limit_; the loop stops there.
        if (have == text_.size()) text_.resize(std::min(limit_, text_.size() * 2));
        // pread at offset `have` reads from the file's start on every call, with no seek, even
        // when the descriptor is kept open.
        ssize_t got = ::pread(fd_.get(), text_.data() + have, text_.size() - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error_ = errno;
            ok = false;
            break;
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
        // `enough` is given everything read so far, not just the last chunk.
        if (enough && enough(std::string_view(text_.data(), have))) break;
    }
    if (!ok || !keep_open_) fd_.reset();  // a broken descriptor is opened afresh next time
    if (!ok) return std::nullopt;
    // text_ may be larger than what was read; the view ends at `have`.
    return std::string_view(text_.data(), have);
}

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
    uint64_t product;
    // On overflow the product saturates instead of wrapping.
    if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<uint64_t>::max();
    return product;
}

}  // namespace host::live
