// host/core: UTF-8 and UTF-16, as the host's devices, views and tools exchange text with
// Linux (file names, interface names, terminal and X11 text, script and settings files).
#include "host/core/utf.h"

namespace host {

// The lead byte's high bits give the length and the bits it carries; each continuation byte must
// be 10xxxxxx and adds six bits. For C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9, length
// 2.
std::optional<CodePointRead> DecodeUtf8(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    char32_t code = 0;
    std::size_t length = 1;
    char32_t smallest = 0;  // below it the sequence is an overlong form
    if (lead < 0x80) {
        return CodePointRead{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        code = lead & 0x1F, length = 2, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        code = lead & 0x0F, length = 3, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        code = lead & 0x07, length = 4, smallest = 0x10000;
    } else {
        // A continuation byte (10xxxxxx) or any byte from F8 up cannot start a sequence.
        return std::nullopt;
    }
    if (bytes.size() < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // A value under `smallest` could have been written shorter: C0 80 decodes to 0, below 0x80,
    // and is refused.
    if (code < smallest || code > 0x10FFFF || IsSurrogate(code)) return std::nullopt;
    return CodePointRead{code, length};
}

std::optional<CodePointRead> DecodeUtf8(std::span<const uint8_t> bytes) {
    return DecodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A high surrogate with a low one after it joins: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, length 2. Anything else, an unpaired surrogate too, comes back as itself with length 1,
// which is how Encode finds it.
CodePointRead DecodeUtf16(std::u16string_view units) {
    if (units.empty()) return {};
    const char32_t first = units[0];
    if (first >= 0xD800 && first <= 0xDBFF && units.size() > 1 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return {0x10000 + ((first - 0xD800) << 10) + (units[1] - 0xDC00), 2};
    return {first, 1};
}

// The range picks the shortest form, so a valid code point comes out as DecodeUtf8 reads it back:
// 0xE9 is written C3 A9.
void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void AppendUtf16(char32_t code, std::u16string& out) {
    // 0x1F600 - 0x10000 = 0xF600; its top ten bits, 0x3D, give D83D and its low ten, 0x200, give
    // DE00.
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

namespace {

// Converts to UTF-8; an unpaired surrogate becomes U+FFFD, or fails the whole text when
// `strict`.
bool Encode(std::u16string_view text, bool strict, std::string& out) {
    // One byte per unit is the least the output can take; longer forms make the string grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        CodePointRead read = DecodeUtf16(text.substr(i));
        // Only the one unit DecodeUtf16 read is replaced or refused; the unit after it is decoded
        // afresh.
        if (IsSurrogate(read.code)) {
            if (strict) return false;
            read.code = 0xFFFD;
        }
        AppendUtf8(read.code, out);
        i += read.length;
    }
    return true;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // No code point needs more UTF-16 units than UTF-8 bytes (four bytes give two units), so this
    // reserve is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<CodePointRead> read = DecodeUtf8(text.substr(i));
        // The first bad sequence discards everything converted so far.
        if (!read) return std::nullopt;
        AppendUtf16(read->code, out);
        i += read->length;
    }
    return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<CodePointRead> read = DecodeUtf8(text.substr(i));
        AppendUtf16(read ? read->code : U'\uFFFD', out);
        // A bad byte is skipped alone, so the next byte is tried as a lead: C3 41 gives U+FFFD,
        // then 'A'.
        i += read ? read->length : 1;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Without `strict`, Encode always returns true, so its result is not looked at.
    Encode(text, false, out);
    return out;
}

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text) {
    std::string out;
    if (!Encode(text, true, out)) return std::nullopt;
    return out;
}

}  // namespace host
