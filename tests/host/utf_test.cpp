// tests/host: the one UTF-8 and the one UTF-16 decoder: every code point read back as its
// encoder wrote it, the malformed UTF-8 forms refused by every reader built on the
// decoder (strict conversion, the encoding detector) and replaced where reading is lossy,
// and surrogates paired only when they make a pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/core/text_encoding.h"
#include "host/core/utf.h"

namespace {

TEST(Utf, EveryCodePointReadsBackAsItsEncoderWroteIt) {
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (host::IsSurrogate(code)) continue;
        std::string utf8;
        host::AppendUtf8(code, utf8);
        const std::optional<host::CodePointRead> from_utf8 = host::DecodeUtf8(utf8 + "z");
        ASSERT_TRUE(from_utf8) << std::hex << static_cast<uint32_t>(code);
        ASSERT_EQ(from_utf8->code, code);
        ASSERT_EQ(from_utf8->length, utf8.size()) << std::hex << static_cast<uint32_t>(code);

        std::u16string utf16;
        host::AppendUtf16(code, utf16);
        const host::CodePointRead from_utf16 = host::DecodeUtf16(utf16 + u"z");
        ASSERT_EQ(from_utf16.code, code);
        ASSERT_EQ(from_utf16.length, utf16.size()) << std::hex << static_cast<uint32_t>(code);
    }
}

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Utf, MalformedUtf8IsRefusedWhereverItIsRead) {
    const struct {
        const char* what;
        std::string bytes;
    } malformed[] = {
        {"an overlong NUL", "\xC0\x80"},
        {"an overlong '{'", "\xC1\xBB"},
        {"an overlong form of three bytes", "\xE0\x9F\xBF"},
        {"an overlong form of four bytes", "\xF0\x8F\xBF\xBF"},
        {"the first surrogate", "\xED\xA0\x80"},
        {"the last surrogate", "\xED\xBF\xBF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"a lead byte of five", "\xF8\x88\x80\x80\x80"},
        {"a continuation byte alone", "\x80"},
        {"a continuation byte missing", "\xC3" "A"},
        {"cut short at the end", "\xF0\x9F\x98"},
    };
    for (const auto& c : malformed) {
        EXPECT_FALSE(host::DecodeUtf8(c.bytes)) << c.what;
        EXPECT_FALSE(host::Utf8ToUtf16("ok " + c.bytes + " ok")) << c.what;
        EXPECT_EQ(host::DetectTextEncoding(Bytes("WindowLeft=3 ; " + c.bytes + "\n")), host::TextEncoding::EightBit)
            << c.what;
        // Lossy: the byte that starts no sequence becomes U+FFFD, and reading goes on with
        // the next byte.
        const std::u16string lossy = host::Utf8ToUtf16Lossy(c.bytes);
        EXPECT_EQ(lossy[0], u'\uFFFD') << c.what;
        EXPECT_EQ(lossy.substr(1), host::Utf8ToUtf16Lossy(c.bytes.substr(1))) << c.what;
    }
    // The well-formed neighbours of each malformed form.
    const struct {
        std::string bytes;
        char32_t code;
    } edges[] = {{"\xC2\x80", 0x80},         {"\xE0\xA0\x80", 0x800},        {"\xED\x9F\xBF", 0xD7FF},
                 {"\xEE\x80\x80", 0xE000},   {"\xF0\x90\x80\x80", 0x10000}, {"\xF4\x8F\xBF\xBF", 0x10FFFF}};
    for (const auto& edge : edges) {
        const std::optional<host::CodePointRead> read = host::DecodeUtf8(edge.bytes);
        ASSERT_TRUE(read) << std::hex << static_cast<uint32_t>(edge.code);
        EXPECT_EQ(read->code, edge.code);
        EXPECT_EQ(host::DetectTextEncoding(Bytes("; " + edge.bytes + "\n")), host::TextEncoding::Utf8);
    }
    EXPECT_FALSE(host::DecodeUtf8(std::string()));
}

TEST(Utf, SurrogatesArePairedOnlyInOrder) {
    const struct {
        const char* what;
        std::u16string units;
        char32_t code;
        std::size_t length;
        const char* lossy;  // the whole text in UTF-8, an unpaired surrogate as U+FFFD
    } cases[] = {
        {"a pair", u"\U0001F600", 0x1F600, 2, "\xF0\x9F\x98\x80"},
        {"a high surrogate before a letter", {char16_t(0xD83D), u'a'}, 0xD83D, 1, "\xEF\xBF\xBD" "a"},
        {"a high surrogate at the end", {char16_t(0xD800)}, 0xD800, 1, "\xEF\xBF\xBD"},
        {"a low surrogate first", {char16_t(0xDE00), char16_t(0xD83D)}, 0xDE00, 1, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two high surrogates", {char16_t(0xD800), char16_t(0xD83D), char16_t(0xDE00)}, 0xD800, 1,
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        const host::CodePointRead read = host::DecodeUtf16(c.units);
        EXPECT_EQ(read.code, c.code) << c.what;
        EXPECT_EQ(read.length, c.length) << c.what;
        EXPECT_EQ(host::Utf16ToUtf8(c.units), c.lossy) << c.what;
        EXPECT_EQ(host::Utf16ToUtf8Strict(c.units).has_value(), c.length == 2) << c.what;
    }
    EXPECT_EQ(host::DecodeUtf16(u"").length, 0u);
}

}  // namespace
