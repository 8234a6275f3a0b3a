// host/core: text in the form the program reads its files in (UTF-16LE with a byte-order
// mark, every line ended by CR LF), made from lines; and a UTF-8 file turned into that
// form, so that a Linux user's UTF-8 settings reach the program as the text it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The lines of a text, without their ends; CR LF, LF and a lone CR each end a line. A
// last line without an end is a line too.
std::vector<std::u16string> TextLines(std::u16string_view text);

// The file the program reads: U+FEFF, then each line and CR LF, in UTF-16LE.
std::vector<uint8_t> Utf16LeTextFile(const std::vector<std::u16string>& lines);

// A well-formed UTF-8 file (with or without its byte-order mark) as Utf16LeTextFile
// writes its lines; nothing for a file in any other encoding, or an empty one.
std::optional<std::vector<uint8_t>> Utf16LeTwinOfUtf8(std::span<const uint8_t> bytes);

}  // namespace host
