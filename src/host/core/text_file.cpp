// host/core: lines as the UTF-16LE text file the program reads, and a UTF-8 file's twin.
#include "host/core/text_file.h"

#include "host/core/text_encoding.h"
#include "host/core/utf.h"

namespace host {

// Walks the text one unit at a time; each CR, LF or CR LF pushes the line gathered so far, even an
// empty one, so "a\n\nb" gives "a", "", "b".
std::vector<std::u16string> TextLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u'\r' || unit == u'\n') {
            // A CR with an LF right after it is one end: the LF is skipped, or it would end a
            // second, empty line.
            if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(unit);
        }
    }
    // An unended tail counts only when it holds something: "a\n" gives just "a", and an empty text
    // gives no lines.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<uint8_t> Utf16LeTextFile(const std::vector<std::u16string>& lines) {
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    auto put = [&bytes](char16_t unit) {
        // Low byte first: 'A' (0x0041) is written 41 00.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    };
    for (const auto& line : lines) {
        for (char16_t unit : line) put(unit);
        put(u'\r');
        put(u'\n');
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> Utf16LeTwinOfUtf8(std::span<const uint8_t> bytes) {
    const TextEncoding encoding = DetectTextEncoding(bytes);
    // Only UTF-8, marked or not, passes; a file holding just the mark gives the two bytes FF FE
    // alone.
    if (encoding != TextEncoding::Utf8 && encoding != TextEncoding::Utf8Bom) return std::nullopt;
    const std::size_t start = encoding == TextEncoding::Utf8Bom ? 3 : 0;
    const std::optional<std::u16string> text =
        Utf8ToUtf16({reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start});
    if (!text) return std::nullopt;
    return Utf16LeTextFile(TextLines(*text));
}

}  // namespace host
