// host/core: a text file's encoding told from its bytes.
#include "host/core/text_encoding.h"

#include "host/core/utf.h"

namespace host {
namespace {

bool IsControlByte(uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F;
}

// Told without a byte-order mark.
TextEncoding DetectUnmarked(std::span<const uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size == 0) return TextEncoding::Empty;
    // Settings are mostly Latin letters, so in UTF-16 one byte of each pair is zero, and
    // always the same one.
    std::size_t zero_even = 0, zero_odd = 0, controls = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == 0) ++(i % 2 ? zero_odd : zero_even);
        if (IsControlByte(bytes[i])) ++controls;
    }
    const std::size_t pairs = size / 2;
    if (pairs > 0 && zero_odd * 2 >= pairs && zero_even * 8 <= zero_odd) return TextEncoding::Utf16Le;
    if (pairs > 0 && zero_even * 2 >= pairs && zero_odd * 8 <= zero_even) return TextEncoding::Utf16Be;

    // One control byte in fifty is more than any text has.
    if (zero_even + zero_odd != 0 || controls * 50 > size) return TextEncoding::NotText;
    for (std::size_t i = 0; i < size;) {
        const std::optional<CodePointRead> read = DecodeUtf8(bytes.subspan(i));
        if (!read) return TextEncoding::EightBit;
        i += read->length;
    }
    return TextEncoding::Utf8;
}

}  // namespace

TextEncoding DetectTextEncoding(std::span<const uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return TextEncoding::Utf16Le;
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return TextEncoding::Utf16Be;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        // The mark alone makes no UTF-8: what follows it must be UTF-8 too.
        const TextEncoding rest = DetectUnmarked(bytes.subspan(3));
        return rest == TextEncoding::Utf8 || rest == TextEncoding::Empty ? TextEncoding::Utf8Bom : rest;
    }
    return DetectUnmarked(bytes);
}

std::string TextEncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Empty: return "empty";
        case TextEncoding::Utf16Le: return "UTF-16LE text";
        case TextEncoding::Utf16Be: return "UTF-16BE text (UTF-16 with its bytes swapped)";
        case TextEncoding::Utf8Bom: return "UTF-8 text with a byte-order mark";
        case TextEncoding::Utf8: return "UTF-8 (or ASCII) text";
        case TextEncoding::EightBit: return "8-bit (ANSI) text that is not UTF-8";
        case TextEncoding::NotText: return "not text (binary data)";
    }
    return "unknown";
}

}  // namespace host
