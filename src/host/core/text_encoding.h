// host/core: what encoding a text file is in, told from its bytes, so that a settings file
// the program would misread can be named for its user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace host {

enum class TextEncoding {
    Empty,
    Utf16Le,   // what the program reads (with or without a byte-order mark)
    Utf16Be,   // byte-swapped
    Utf8Bom,   // UTF-8 with its byte-order mark
    Utf8,      // UTF-8 or plain ASCII
    EightBit,  // 8-bit text that is not UTF-8 (an ANSI code page)
    NotText,   // control bytes throughout: no text at all
};

// A UTF-16 byte-order mark decides; without one, UTF-16 shows as a zero byte in one place
// of most pairs, and 8-bit text as bytes that are no well-formed UTF-8 sequence (overlong
// forms included). UTF-8 with its mark is well-formed after it too.
TextEncoding DetectTextEncoding(std::span<const uint8_t> bytes);
// How a person would name it: "UTF-8 (or ASCII) text", "UTF-16LE text", ...
std::string TextEncodingName(TextEncoding encoding);

}  // namespace host
