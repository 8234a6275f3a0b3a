// tests/host: a UTF-8 file's twin, the UTF-16LE text with a byte-order mark and CR LF that
// the program reads: each line kept, whatever ended it; nothing for a file that is not
// well-formed UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/core/text_file.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// UTF-16LE units written out by hand: a mark, then each unit low byte first.
std::vector<uint8_t> Utf16Le(const std::u16string& units) {
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (char16_t unit : units) bytes.insert(bytes.end(), {uint8_t(unit & 0xFF), uint8_t(unit >> 8)});
    return bytes;
}

TEST(Utf16LeTwin, EveryLineOfWellFormedUtf8EndsInCrLf) {
    const struct {
        const char* what;
        std::string utf8;
        std::optional<std::u16string> twin;  // the units after the mark; none: no twin
    } cases[] = {
        {"LF", "a=1\nb=2\n", u"a=1\r\nb=2\r\n"},
        {"CR LF and a lone CR", "a=1\r\nb=2\rc=3\r\n", u"a=1\r\nb=2\r\nc=3\r\n"},
        {"blank lines kept", "\n\na=1\n", u"\r\n\r\na=1\r\n"},
        {"the mark dropped", "\xEF\xBB\xBF" "a=1\n", u"a=1\r\n"},
        {"the mark alone", "\xEF\xBB\xBF", u""},
        {"a last line ending in a character of three bytes", "a=1\n; \xE2\x82\xAC", u"a=1\r\n; \u20AC\r\n"},
        {"beyond the BMP as a surrogate pair", "; \xF0\x9F\x98\x80\n", u"; \U0001F600\r\n"},
        {"empty: no twin", "", std::nullopt},
        {"8-bit text", "; caf\xE9\n", std::nullopt},
        {"an overlong form of '{'", "; \xC1\xBB\n", std::nullopt},
        {"a surrogate in UTF-8", "; \xED\xA0\x80\n", std::nullopt},
        {"a character cut short at the end", "a=1\n; \xE2\x82", std::nullopt},
        {"8-bit text behind a UTF-8 mark", "\xEF\xBB\xBF; caf\xE9\n", std::nullopt},
        {"UTF-16LE", std::string("\xFF\xFE" "a\0=\0" "1\0", 8), std::nullopt},
        {"control bytes throughout", std::string("\x01\x02\x03\x04\x05\x06", 6), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto twin = host::Utf16LeTwinOfUtf8(Bytes(c.utf8));
        ASSERT_EQ(twin.has_value(), c.twin.has_value()) << c.what;
        if (twin) {
            EXPECT_EQ(*twin, Utf16Le(*c.twin)) << c.what;
        }
    }
}

}  // namespace
