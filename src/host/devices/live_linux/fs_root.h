// host/devices/live_linux: files below a root folder ("/" on the machine, a fixture tree in
// tests): paths, folders kept open, kernel files read again and again, the one reader of
// whole files, and whole-string number parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/unique_fd.h"

namespace host::live {

// Small kernel files are read whole, up to a limit: a longer file is cut at the limit
// (the parsers then see a truncated file and answer what they can).
constexpr std::size_t kSmallFileLimit = 64 * 1024;

// What ReadFileAt does with a file longer than its limit.
enum class PastLimit {
    kCut,     // hands over the first `limit` bytes (kernel files: the parsers answer what they can)
    kRefuse,  // answers nothing (a file wanted whole, such as the settings file)
};

// The one reader of whole files, for /proc, /sys, fixture trees and the program's own files:
// the regular file `path` opened at `folder` (AT_FDCWD for a full path), up to `limit`
// bytes. Nothing when it cannot be opened or read, or is no regular file: it is opened
// without blocking and a FIFO or a device is refused, so that neither can hang the reader
// or feed it for ever.
std::optional<std::string> ReadFileAt(int folder, const char* path, std::size_t limit, PastLimit past_limit);

class FsRoot {
public:
    explicit FsRoot(std::string root = "/");

    bool IsMachineRoot() const { return root_ == "/"; }

    // `relative` is an absolute machine path such as "/proc/stat"; the answer lies below the root.
    std::string Path(std::string_view relative) const;

    bool Exists(std::string_view relative) const;
    // Names in a folder, without "." and "..", at most `limit` of them. `error` receives
    // the error number when the folder cannot be opened, 0 when it can.
    std::vector<std::string> List(std::string_view relative, std::size_t limit = 4096, int* error = nullptr) const;

private:
    std::string root_;
};

// A folder kept open, so that the files in it are read without walking the path again
// (the interfaces' folders in sysfs are behind symbolic links).
class OpenFolder {
public:
    OpenFolder(const FsRoot& root, std::string_view relative);

    bool IsOpen() const { return fd_.valid(); }
    // As FsRoot's, for a name inside the folder ("statistics/rx_bytes" is fine).
    std::optional<std::string> ReadText(const char* name, std::size_t limit = kSmallFileLimit) const;
    std::optional<uint64_t> ReadUnsigned(const char* name) const;
    std::optional<int64_t> ReadSigned(const char* name) const;
    std::optional<uint64_t> ReadHex(const char* name) const;
    std::optional<std::string> ReadWord(const char* name) const;
    bool Exists(const char* name) const;

private:
    UniqueFd fd_;
};

// A kernel file read from its start again and again (/proc/stat on every tick), into a
// buffer kept between reads. On the machine the descriptor stays open, so that the path is
// walked once; below a fixture root the file is opened afresh each time, as it may be
// replaced or removed. Each read of a /proc file makes the kernel write the whole file
// again, so the reading stops as soon as the text holds what the caller needs.
class RereadFile {
public:
    RereadFile(std::string path, bool keep_open, std::size_t limit);

    // The file from its start up to the end of the file, the limit, or the first moment
    // `enough` says the text read holds what is needed; nothing when it cannot be opened
    // or read (Error() says why). The text lives until the next call.
    std::optional<std::string_view> Read(bool (*enough)(std::string_view text));
    // The error number of the last read that answered nothing.
    int Error() const { return error_; }

private:
    bool Open();

    std::string path_;
    bool keep_open_;
    std::size_t limit_;
    UniqueFd fd_;
    int error_ = 0;
    std::string text_;
};

// Whole-string number parsing: digits only (after trimming white space), no overflow.
std::optional<uint64_t> ParseUnsigned(std::string_view text);
std::optional<int64_t> ParseSigned(std::string_view text);
std::optional<uint64_t> ParseHex(std::string_view text);
std::string_view Trim(std::string_view text);

// a * b, or UINT64_MAX when it does not fit.
uint64_t SaturatingMultiply(uint64_t a, uint64_t b);

}  // namespace host::live
