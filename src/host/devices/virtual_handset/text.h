// virtual_handset: UTF-8 / UTF-16 conversion and the quoting used in the emulator's output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::handset {

// Strict UTF-8 to UTF-16: nothing when the text is not well-formed UTF-8 (overlong forms,
// surrogate code points and values above U+10FFFF are malformed too).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The text between double quotes, as the emulator prints captions, titles and names:
// '"' and '\' are escaped with '\', LF is written \n, CR \r, tab \t and other control
// characters \xHH, so one record always stays on one line.
std::string Quoted(std::u16string_view text);

}  // namespace host::handset
