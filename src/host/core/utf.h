// host/core: UTF-8 and UTF-16, as the host's devices, views and tools exchange text with
// Linux (file names, interface names, terminal and X11 text, script and settings files).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Strict UTF-8 to UTF-16: nothing when the text is not well-formed UTF-8 (overlong forms,
// surrogate code points and values above U+10FFFF are malformed too).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// The same, each byte that starts no well-formed sequence becoming U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Strict: nothing when the text holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);

// One code point (at most U+10FFFF) appended in UTF-8, or in UTF-16 (a surrogate pair
// beyond U+FFFF).
void AppendUtf8(char32_t code, std::string& out);
void AppendUtf16(char32_t code, std::u16string& out);

}  // namespace host
