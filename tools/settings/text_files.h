// settings tool: reading a file with bounds, telling its text encoding, and turning text
// into the settings file the program reads (UTF-16LE, byte-order mark, CR LF) and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace settings_tool {

// A settings file is a few kilobytes; anything larger is not what the user meant.
constexpr std::size_t kMaxSettingsBytes = 1u << 20;

// Reads a whole regular file of at most `limit` bytes. False with a reason otherwise
// (missing, a folder, unreadable, too large).
bool ReadFileBounded(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes,
                     std::string& error);

enum class Encoding {
    Empty,
    Utf16Le,     // what the program reads (with or without a byte-order mark)
    Utf16Be,     // byte-swapped
    Utf8Bom,     // UTF-8 with its byte-order mark
    Utf8,        // UTF-8 or plain ASCII
    EightBit,    // 8-bit text that is not UTF-8 (an ANSI code page)
    NotText,     // control bytes throughout: no text at all
};

Encoding DetectEncoding(const std::vector<uint8_t>& bytes);
// "UTF-16LE", "UTF-8 text", ...: how the user would name it.
std::string EncodingName(Encoding encoding);

// Text decoded for conversion. UTF-16 with a byte-order mark in either order, or UTF-8
// (with or without its mark); bytes that are not UTF-8 are taken as Latin-1 so that no
// line is lost, and `warnings` says where. `ok` is false only for input that is not text.
struct DecodedText {
    bool ok = false;
    std::u16string text;
    std::vector<std::string> warnings;
    std::string error;
};
DecodedText DecodeText(const std::vector<uint8_t>& bytes);

// The lines of the text, without their ends; CR LF, LF and a lone CR each end a line. A
// last line without an end is a line too.
std::vector<std::u16string> SplitLines(const std::u16string& text);

// The settings file the program reads: U+FEFF, then each line and CR LF, in UTF-16LE.
std::vector<uint8_t> EncodeSettingsFile(const std::vector<std::u16string>& lines);
// UTF-8 with LF line ends, for editing. Lone surrogates become U+FFFD.
std::string EncodeUtf8(const std::vector<std::u16string>& lines);
std::string ToUtf8(const std::u16string& text);

// True when both paths name one existing file (links and other spellings included).
bool SameFile(const std::string& a, const std::string& b);

// Writes the bytes to `path` through a new file beside it that then replaces it, so a
// failure never leaves half a file. False with a reason.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace settings_tool
