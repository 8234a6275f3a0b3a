// settings tool: bounded file reading, encodings, and the conversion to and from the
// settings file's own form.
#include "text_files.h"

#include "host/core/text_file.h"
#include "host/core/utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

namespace settings_tool {

// Each unit takes two bytes, low byte first when little_endian, so 0x41 0x00 gives U+0041. The
// loop stops while a pair is still whole: with five bytes from start 0, units come from bytes 0–1
// and 2–3, and byte 4 is dropped.
std::u16string Utf16Units(const std::vector<uint8_t>& bytes, std::size_t start, bool little_endian) {
    std::u16string text;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2)
        text.push_back(little_endian ? char16_t(bytes[i] | bytes[i + 1] << 8)
                                     : char16_t(bytes[i] << 8 | bytes[i + 1]));
    return text;
}

bool ReadFileBounded(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes,
                     std::string& error) {
    bytes.clear();
    // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat can reject it.
    // O_CLOEXEC keeps the descriptor out of any program this process executes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        error = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        error = "it is a folder, not a file";
        ok = false;
    } else if (!S_ISREG(info.st_mode)) {
        error = "it is not a regular file";
        ok = false;
    } else if (static_cast<uint64_t>(info.st_size) > limit) {
        error = "it holds " + std::to_string(info.st_size) + " bytes; a settings file is a few " +
                "kilobytes, and more than " + std::to_string(limit) + " bytes are not read";
        ok = false;
    }
    // The loop checks the size again, because the file can grow between fstat and the reads. It
    // ends at the first read of zero bytes. A read interrupted by a signal is retried rather than
    // failed.
    while (ok) {
        uint8_t buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            error = "it grew beyond " + std::to_string(limit) + " bytes while it was read";
            ok = false;
        } else {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    ::close(fd);
    // On any failure the caller gets no bytes at all, never a partial prefix.
    if (!ok) bytes.clear();
    return ok;
}

// DetectEncoding picks the branch: NotText is the only failure, UTF-16 in either order takes the
// first branch, and anything else is read as UTF-8 with a Latin-1 fallback per byte.
DecodedText DecodeText(const std::vector<uint8_t>& bytes) {
    DecodedText decoded;
    const Encoding encoding = DetectEncoding(bytes);
    if (encoding == Encoding::NotText) {
        decoded.error = "it is not text: it holds control bytes throughout";
        return decoded;
    }
    decoded.ok = true;
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        const bool little = encoding == Encoding::Utf16Le;
        // The two mark bytes are skipped only when they match the detected order (FF FE for
        // little-endian, FE FF for big-endian). Otherwise the units start at byte 0.
        const bool marked = bytes.size() >= 2 && bytes[0] == (little ? 0xFF : 0xFE) &&
                            bytes[1] == (little ? 0xFE : 0xFF);
        decoded.text = Utf16Units(bytes, marked ? 2 : 0, little);
        if (bytes.size() % 2)
            decoded.warnings.push_back("the last byte is half a UTF-16 unit and was left out");
        return decoded;
    }
    std::size_t line = 1, latin1_lines = 0, first_latin1 = 0;
    std::size_t last_latin1_line = 0;
    // A UTF-8 mark goes even when the bytes after it are not all UTF-8.
    const bool marked = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    const std::size_t start = marked ? 3 : 0;
    for (std::size_t i = start; i < bytes.size();) {
        std::optional<host::CodePointRead> read = host::DecodeUtf8(std::span(bytes).subspan(i));
        if (!read) {
            // A byte that does not start valid UTF-8 is taken alone as the code point of the same
            // value. Decoding then resumes at the next byte, so no byte is lost.
            read = host::CodePointRead{bytes[i], 1};  // Latin-1: the byte is the code point
            if (last_latin1_line != line) {
                if (latin1_lines++ == 0) first_latin1 = line;
                last_latin1_line = line;
            }
        }
        if (read->code == '\n') ++line;
        host::AppendUtf16(read->code, decoded.text);
        i += read->length;
    }
    if (latin1_lines > 0)
        decoded.warnings.push_back("bytes that are not UTF-8 were read as Latin-1 on " +
                                   std::to_string(latin1_lines) + " line(s), the first line " +
                                   std::to_string(first_latin1));
    return decoded;
}

std::string ToUtf8(const std::u16string& text) { return host::Utf16ToUtf8(text); }

std::string EncodeUtf8(const std::vector<std::u16string>& lines) {
    std::string out;
    // Every line gets "\n", the last one included.
    for (const auto& line : lines) out += ToUtf8(line) + "\n";
    return out;
}

std::vector<uint8_t> EncodeSettingsText(const std::vector<std::u16string>& lines, Encoding encoding) {
    if (encoding == Encoding::Utf16Le) return host::Utf16LeTextFile(lines);
    // Any other encoding gives an empty vector.
    if (encoding != Encoding::Utf8 && encoding != Encoding::Utf8Bom) return {};
    std::vector<uint8_t> bytes;
    if (encoding == Encoding::Utf8Bom) bytes = {0xEF, 0xBB, 0xBF};
    const std::string text = EncodeUtf8(lines);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Both paths must stat; a missing one means false. Matching device and inode numbers mean one
// file, even under different names.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    struct stat info {};
    // A folder at `path` is refused up front with a plain reason, before any file is made.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "it is a folder";
        return false;
    }
    // mkstemp makes the new file beside the target, so the final rename stays within one file
    // system and replaces the old file in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // umask can only be read by setting it, so it is set and restored at once. The mode then
    // becomes the usual 0666 less the mask, e.g. 0644 under 022, instead of mkstemp's 0600; the
    // old file's mode is not carried over.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    if (!ok) error = std::strerror(errno);
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes nothing sets no errno of its own.
            error = put < 0 ? std::strerror(errno) : "nothing more could be written";
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    // On disk before the rename, so that a crash leaves the old file or the new one.
    if (ok && ::fsync(fd) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // A failure of close is recorded only when no earlier error was, so the first reason is the
    // one reported.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // On any failure the new file is removed and the old file stays as it was. After a successful
    // rename the new file's name is gone.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace settings_tool
