// host/core: UTF-8 and UTF-16, as the host's devices, views and tools exchange text with
// Linux (file names, interface names, terminal and X11 text, script and settings files).
// The one decoder of each form and the one encoder of each are here; every conversion is
// made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// A code point read from the start of a text, and the units it took there (bytes of
// UTF-8, or UTF-16 units).
struct CodePointRead {
    char32_t code = 0;
    std::size_t length = 0;
};

constexpr bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// The well-formed UTF-8 sequence at the start of `bytes`; nothing when there is none
// (an empty text, a sequence cut short, overlong forms, surrogate code points and values
// above U+10FFFF).
std::optional<CodePointRead> DecodeUtf8(std::string_view bytes);
std::optional<CodePointRead> DecodeUtf8(std::span<const uint8_t> bytes);

// The code point at the start of `units`: a surrogate pair joined (length 2), else the
// first unit as it is (length 1), an unpaired surrogate when IsSurrogate says so; length
// 0 for an empty text.
CodePointRead DecodeUtf16(std::u16string_view units);

// One code point (at most U+10FFFF) appended in UTF-8, or in UTF-16 (a surrogate pair
// beyond U+FFFF).
void AppendUtf8(char32_t code, std::string& out);
void AppendUtf16(char32_t code, std::u16string& out);

// Strict UTF-8 to UTF-16: nothing when the text is not well-formed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// The same, each byte that starts no well-formed sequence becoming U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Strict: nothing when the text holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);

}  // namespace host
