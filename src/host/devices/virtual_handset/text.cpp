// virtual_handset: UTF-8 / UTF-16 conversion and output quoting.
#include "host/devices/virtual_handset/text.h"

#include <cstdint>

namespace host::handset {


namespace {


}  // namespace


// Printable units collect in plain and are converted a run at a time, so both halves of a
// surrogate pair reach Utf16ToUtf8 together and become one UTF-8 character.
std::string Quoted(std::u16string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    std::u16string plain;
    auto flush = [&] {
        out += Utf16ToUtf8(plain);
        plain.clear();
    };
    for (char16_t c : text) {
        const char* escape = nullptr;
        switch (c) {
            case u'"': escape = "\\\""; break;
            case u'\\': escape = "\\\\"; break;
            case u'\n': escape = "\\n"; break;
            case u'\r': escape = "\\r"; break;
            case u'\t': escape = "\\t"; break;
            default: break;
        }
        if (escape) {
            flush();
            out += escape;
        } else if (c < 0x20 || c == 0x7F) {
            flush();
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            plain.push_back(c);
        }
    }
    flush();
    out += '"';
    return out;
}

}  // namespace host::handset
