// virtual_handset: UTF-8 / UTF-16 conversion and the quoting used in the emulator's output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/utf.h"

namespace host::handset {

// The host's conversions (strict from UTF-8; an unpaired surrogate becomes U+FFFD).
using host::Utf16ToUtf8;
using host::Utf8ToUtf16;

// The text between double quotes, as the emulator prints captions, titles and names:
// '"' and '\' are escaped with '\', LF is written \n, CR \r, tab \t and other control
// characters \xHH, so one record always stays on one line.
std::string Quoted(std::u16string_view text);

}  // namespace host::handset
