// tests/host: the 16-bit wide-string runtime: conversions, classification, comparisons and
// bounded copies.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace {

// A case's used is how far end must point after the call, so a prefix that is not followed by a
// digit is not consumed: "0x10" in base 10 stops after the "0" and "0xg" in base 16 consumes only
// the "0". Base 0 takes the base from the text: 0x gives 16, a leading 0 gives 8 (017 is 15),
// anything else 10. Bases 1 and 37 are out of range, giving 0 with end at the start. Values past
// the LONG range clamp to 0x7FFFFFFF or INT32_MIN and still consume all their digits.
TEST(CrtWcstol, ConvertsSaturatesAndReportsTheEnd) {
    struct Case {
        const WCHAR* text;
        int base;
        LONG value;
        size_t used;  // units consumed; 0 when no digits were found
    } cases[] = {
        {u"300", 10, 300, 3},
        {u"-20", 10, -20, 3},
        {u"+20", 10, 20, 3},
        {u" \t\r\n 42", 10, 42, 7},
        {u"12px", 10, 12, 2},
        {u"px", 10, 0, 0},
        {u"-", 10, 0, 0},
        {u"", 10, 0, 0},
        {u"0x10", 10, 0, 1},
        {u"010", 10, 10, 3},
        {u"1_000", 10, 1, 1},
        {u"FFFF00", 16, 0xFFFF00, 6},
        {u"ffff00", 16, 0xFFFF00, 6},
        {u"0xFFFF00", 16, 0xFFFF00, 8},
        {u"-0X1f", 16, -31, 5},
        {u"0xg", 16, 0, 1},
        {u"FFFFFFFF", 16, 0x7FFFFFFF, 8},
        {u"2147483647", 10, 0x7FFFFFFF, 10},
        {u"2147483648", 10, 0x7FFFFFFF, 10},
        {u"99999999999999999999", 10, 0x7FFFFFFF, 20},
        {u"-2147483648", 10, INT32_MIN, 11},
        {u"-2147483649", 10, INT32_MIN, 11},
        {u"-FFFFFFFFFF", 16, INT32_MIN, 11},
        {u"0x1A", 0, 26, 4},
        {u"017", 0, 15, 3},
        {u"17", 0, 17, 2},
        {u"z", 36, 35, 1},
        {u"12", 1, 0, 0},
        {u"12", 37, 0, 0},
        {u"\u0663\u0660\u0660", 10, 300, 3},  // Arabic-Indic digits are decimal digits
        {u"\uFF11\uFF12", 10, 12, 2},         // so are full-width ones
        {u"\uFEFF1", 10, 0, 0},                // a byte-order mark is not white space
    };
    for (const Case& c : cases) {
        // Each unit is narrowed to a char only to label the failure, so non-ASCII digits appear
        // garbled in the trace and nowhere else.
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)) + " base " + std::to_string(c.base));
        WCHAR* end = nullptr;
        EXPECT_EQ(wcstol(c.text, &end, c.base), c.value);
        EXPECT_EQ(end, c.text + c.used);
        // A null end pointer must be accepted and give the same value.
        EXPECT_EQ(wcstol(c.text, nullptr, c.base), c.value);
    }
    // errno is cleared first so that ERANGE afterwards can only come from this call's saturation:
    // FFFFFFFF is 4294967295, above the largest LONG.
    errno = 0;
    wcstol(u"FFFFFFFF", nullptr, 16);
    EXPECT_EQ(errno, ERANGE);
}

// "100000000" in base 16 is 2^32, one past the 32-bit range, so it clamps to 0xFFFFFFFF. "-1" is
// negated in unsigned arithmetic, giving 0xFFFFFFFF as well. 4000000000 is above the largest LONG
// but fits a ULONG, so it comes back unchanged.
TEST(CrtWcstoul, WrapsNegativesAndSaturatesAt32Bits) {
    EXPECT_EQ(wcstoul(u"FFFFFFFF", nullptr, 16), 0xFFFFFFFFu);
    EXPECT_EQ(wcstoul(u"100000000", nullptr, 16), 0xFFFFFFFFu);
    EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(wcstoul(u"4000000000", nullptr, 10), 4000000000u);
}

// Each case gives the expected alpha, digit and space flags for one unit. The cases with no flag
// set show that a lone surrogate (0xD800), 0xFFFF, the byte-order mark and the terminator belong
// to no class, while 0x00A0 and 0x3000 count as space.
TEST(CrtClassify, LettersAndDigitsOfAnyScriptWhateverTheLocale) {
    struct Case {
        WCHAR c;
        int alpha, digit, space;
    } cases[] = {
        {u'a', 1, 0, 0},       {u'Z', 1, 0, 0},       {u'0', 0, 1, 0},
        {u'9', 0, 1, 0},       {u'_', 0, 0, 0},       {u'=', 0, 0, 0},
        {u';', 0, 0, 0},       {u' ', 0, 0, 1},       {u'\t', 0, 0, 1},
        {u'\r', 0, 0, 1},      {u'\n', 0, 0, 1},      {0x00E9, 1, 0, 0},  // é
        {0x00D7, 0, 0, 0},     // multiplication sign, amid the Latin-1 letters
        {0x00AA, 1, 0, 0},     // feminine ordinal indicator (Lo)
        {0x00B2, 0, 0, 0},     // superscript two is no decimal digit
        {0x00A0, 0, 0, 1},     {0x4E2D, 1, 0, 0},     // CJK 中
        {0x0663, 0, 1, 0},     // Arabic-Indic three
        {0x0627, 1, 0, 0},     // Arabic alef
        {0xFF10, 0, 1, 0},     // full-width zero
        {0xFEFF, 0, 0, 0},     // byte-order mark
        {0x3000, 0, 0, 1},     {0xD800, 0, 0, 0},     {0xFFFF, 0, 0, 0},
        {0x0000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.c));
        // These functions are only required to return nonzero for a member, not 1, so each result
        // is compared as a truth value.
        EXPECT_EQ(iswalpha(c.c) != 0, c.alpha != 0);
        EXPECT_EQ(iswdigit(c.c) != 0, c.digit != 0);
        // No separate expectation is listed for iswalnum; it must hold exactly when a unit is a
        // letter or a digit.
        EXPECT_EQ(iswalnum(c.c) != 0, c.alpha || c.digit);
        EXPECT_EQ(iswspace(c.c) != 0, c.space != 0);
    }
}

TEST(CrtCompare, OrdersByUnsignedUnits) {
    EXPECT_EQ(wcslen(u""), 0u);
    EXPECT_EQ(wcslen(u"Vantlow"), 7u);
    EXPECT_EQ(wcscmp(u"Dialog", u"Dialog"), 0);
    EXPECT_LT(wcscmp(u"Dialog", u"Dialogs"), 0);
    EXPECT_GT(wcscmp(u"\uFF21", u"A"), 0) << "units compare unsigned";
    EXPECT_EQ(wcsncmp(u"Vantlow_RAS", u"Vantlow", 7), 0);
    // With a count of 256 the comparison runs past the end of "Vantlow" and compares its
    // terminator with '_', so the two differ.
    EXPECT_NE(wcsncmp(u"Vantlow_RAS", u"Vantlow", 256), 0);
    EXPECT_EQ(wcsncmp(u"`USB1", u"`USB", 4), 0);
    // The comparison is case-sensitive: "usb" and "USB" differ within the first 4 units.
    EXPECT_NE(wcsncmp(u"`usb1", u"`USB", 4), 0);
    EXPECT_NE(wcsncmp(u"`US", u"`USB", 4), 0) << "a shorter name never matches";

    WCHAR path[] = u"\\A.B\\app.exe";
    EXPECT_EQ(wcsrchr(path, u'.'), path + 8);
    EXPECT_EQ(wcschr(path, u'.'), path + 2);
    EXPECT_EQ(wcsrchr(path, u'#'), nullptr);
    // Searching for '\0' finds the terminator itself rather than failing.
    EXPECT_EQ(wcschr(path, u'\0'), path + 12);
}

TEST(CrtBoundedCopy, OverflowEmptiesTheDestinationAndStaysInside) {
    // The count passed is 8, so buffer[8] is never part of the destination and any write to it
    // would show as a lost '#'.
    WCHAR buffer[8 + 1];
    auto reset = [&] {
        std::fill(std::begin(buffer), std::end(buffer), u'#');  // the last unit is a guard
    };
    reset();
    // Seven units plus the terminator exactly fill the count of 8.
    EXPECT_EQ(wcscpy_s(buffer, 8, u"1234567"), 0);
    EXPECT_EQ(std::u16string(buffer), u"1234567");
    // Eight units need 9: the copy fails with ERANGE, leaves an empty string behind and writes
    // nothing past the count.
    EXPECT_EQ(wcscpy_s(buffer, 8, u"12345678"), ERANGE);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[8], u'#');
    // A null source is EINVAL and still empties the destination; a null destination or a zero
    // count leaves nothing that could be emptied.
    EXPECT_EQ(wcscpy_s(buffer, 8, nullptr), EINVAL);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(wcscpy_s(nullptr, 8, u"x"), EINVAL);
    EXPECT_EQ(wcscpy_s(buffer, 0, u"x"), EINVAL);

    reset();
    wcscpy_s(buffer, 8, u"app");
    // "app" plus ".ini" is 7 units, so with the terminator the result just fits in 8.
    EXPECT_EQ(wcscat_s(buffer, 8, u".ini"), 0);
    EXPECT_EQ(std::u16string(buffer), u"app.ini");
    // One more unit would need 9, so the append fails and empties the whole destination instead of
    // keeping "app.ini".
    EXPECT_EQ(wcscat_s(buffer, 8, u"x"), ERANGE);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[8], u'#');
    reset();  // no terminator within the given count
    // After reset all 8 units are '#', so the end of the existing string cannot be found within
    // the count: EINVAL, still emptying.
    EXPECT_EQ(wcscat_s(buffer, 8, u"x"), EINVAL);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[8], u'#');

    reset();
    // The copy stops at the given count of 3 even though the source is longer.
    EXPECT_EQ(wcsncpy_s(buffer, 8, u"abcdefghij", 3), 0);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // Copying 8 units needs 9 with the terminator, so this fails with ERANGE and empties the
    // buffer.
    EXPECT_EQ(wcsncpy_s(buffer, 8, u"abcdefghij", 8), ERANGE);
    EXPECT_EQ(buffer[0], 0);
    // With size_t(-1) the copy is cut to the 7 units that fit instead of failing, and the nonzero
    // 80 tells the caller that text was dropped.
    EXPECT_EQ(wcsncpy_s(buffer, 8, u"abcdefghij", size_t(-1)), 80) << "_TRUNCATE cuts";
    EXPECT_EQ(std::u16string(buffer), u"abcdefg");
    EXPECT_EQ(buffer[8], u'#');
}

}  // namespace
