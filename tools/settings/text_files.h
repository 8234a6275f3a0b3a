// settings tool: reading a file with bounds, telling its text encoding, and turning text
// into a settings file (UTF-16LE as the program reads it, or UTF-8) and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/text_encoding.h"

namespace settings_tool {

// A settings file is a few kilobytes; anything larger is not what the user meant.
constexpr std::size_t kMaxSettingsBytes = 1u << 20;

// Reads a whole regular file of at most `limit` bytes. False with a reason otherwise
// (missing, a folder, unreadable, too large).
bool ReadFileBounded(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes,
                     std::string& error);

// A file's encoding, told as the running program tells it when it warns at start.
using Encoding = host::TextEncoding;
inline Encoding DetectEncoding(const std::vector<uint8_t>& bytes) { return host::DetectTextEncoding(bytes); }
// "UTF-16LE text", "UTF-8 (or ASCII) text", ...: how the user would name it.
inline std::string EncodingName(Encoding encoding) { return host::TextEncodingName(encoding); }

// The UTF-16 units of `bytes` from `start`, in either byte order; a last odd byte is left
// out, as the program leaves it.
std::u16string Utf16Units(const std::vector<uint8_t>& bytes, std::size_t start, bool little_endian);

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

// Lines as UTF-8 with LF line ends, for editing (and for a settings file in the user's
// folder, which Linux tools read). Lone surrogates become U+FFFD.
std::string EncodeUtf8(const std::vector<std::u16string>& lines);
std::string ToUtf8(const std::u16string& text);

// Lines as a settings file in `encoding`: Utf16Le (the program's own form, with a
// byte-order mark and CR LF), Utf8 or Utf8Bom (LF line ends); nothing for another one.
std::vector<uint8_t> EncodeSettingsText(const std::vector<std::u16string>& lines, Encoding encoding);

// True when both paths name one existing file (links and other spellings included).
bool SameFile(const std::string& a, const std::string& b);

// Writes the bytes to `path` through a new file beside it that then replaces it, so a
// failure never leaves half a file. False with a reason.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace settings_tool
