// tests/host: swprintf on 16-bit units: the program's formats, the runtime's rounding and
// the bound on the caller's buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

// Each call formats into a 256-unit stack buffer, so a case's result must stay under 256 units; a
// longer result would make swprintf return -1 and fail the check below.
template <typename... Args>
std::u16string Format(const WCHAR* format, Args... args) {
    WCHAR buffer[256];
    const int n = swprintf(buffer, 256, format, args...);
    // Checks swprintf's return value on every case: on success it must be the count of units
    // written, not counting the terminator.
    EXPECT_EQ(n, static_cast<int>(wcslen(buffer)));
    return buffer;
}

TEST(CrtSwprintf, FormatsOfTheProgram) {
    EXPECT_EQ(Format(u"Memory Free   : %.1lfMB\n", 64.0), u"Memory Free   : 64.0MB\n");
    // 16000 / 1024.0 is 15.625; at one decimal the remainder 0.025 is under half a step, so it
    // prints 15.6.
    EXPECT_EQ(Format(u"Transmitted : %.1lfKbps\nReceived    : %.1lfKbps\n", 16000 / 1024.0, 0.0),
              u"Transmitted : 15.6Kbps\nReceived    : 0.0Kbps\n");
    EXPECT_EQ(Format(u"Transmitted : %d packets\nReceived    : %d packets\n", 10, -50),
              u"Transmitted : 10 packets\nReceived    : -50 packets\n");
    // INT32_MIN has no positive counterpart in 32 bits, so this checks the sign and digits are
    // produced without negating the value.
    EXPECT_EQ(Format(u"%d", INT32_MIN), u"-2147483648");
    EXPECT_EQ(Format(u"%u", 0xFFFFFFFFu), u"4294967295") << "2 GiB and more stay positive";
    // 3000000000 is above the largest LONG, so it prints correctly only if %lu reads the ULONG
    // unsigned.
    EXPECT_EQ(Format(u"%ld|%lu", LONG(-7), ULONG(3000000000u)), u"-7|3000000000");
}

TEST(CrtSwprintf, ConversionsFlagsAndWidths) {
    struct Case {
        // Each got is formatted while the array is initialised, so all of a case's formatting runs
        // before any comparison.
        std::u16string got, want;
    } cases[] = {
        {Format(u"%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), u"   42|42   |-0042|+42| 42"},
        {Format(u"%x %X %08X %#x", 0xBEEFu, 0xBEEFu, 0xFFu, 255u), u"beef BEEF 000000FF 0xff"},
        {Format(u"%lld %llu %I64d", -9000000000ll, 18000000000ull, 5ll),
         u"-9000000000 18000000000 5"},
        {Format(u"%hd %hu", 70000, 70000), u"4464 4464"},
        {Format(u"[%s] [%ls] [%-6s] [%6.2s] [%hs]", u"ab", u"cd", u"ef", u"ghij", "nar"),
         u"[ab] [cd] [ef    ] [    gh] [nar]"},
        {Format(u"%c%c%lc", u'\u00E9', 'x', u'\u4E2D'), u"\u00E9x\u4E2D"},
        {Format(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
        {Format(u"100%%"), u"100%"},
        {Format(u"%*d|%-*d|%.*f", 4, 7, 3, 8, 2, 3.14159), u"   7|8  |3.14"},
        // An exact half rounds away from zero, as on the handset; a value a little under
        // a half (1.005 is 1.00499...) rounds down, one a little over (0.05) up.
        {Format(u"%f %.0f %.0f %.0f %.0f", 1.5, 0.5, 1.5, 2.5, -2.5), u"1.500000 1 2 3 -3"},
        {Format(u"%.1f %.1lf %.1f %.2f", 0.05, 0.25, -0.25, 1.005), u"0.1 0.3 -0.3 1.00"},
        {Format(u"%.1lf %.1f %.2f %7.2f|%-6.1f|", 64.25, 9.95, 99.995, 0.125, 0.25),
         u"64.3 9.9 100.00    0.13|0.3   |"},
        {Format(u"%.3f %.0f %.1f", 0.0625, 4503599627370494.5, 99.95), u"0.063 4503599627370495 100.0"},
        {Format(u"%8.3f|%-8.1f|%+.1f", -3.14159, 2.0, 2.0), u"  -3.142|2.0     |+2.0"},
        {Format(u"%e %g", 12345.678, 0.0001), u"1.234568e+04 0.0001"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CrtSwprintf, StaysWithinTheCountAndReportsTruncation) {
    // Nine units with a count of 8 leave buffer[8] as a guard that only writing past the count
    // could overwrite.
    WCHAR buffer[8 + 1];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Seven digits plus the terminator fill exactly the 8 units, so this fits and returns 7.
    EXPECT_EQ(swprintf(buffer, 8, u"%d", 1234567), 7);
    EXPECT_EQ(std::u16string(buffer), u"1234567");
    // Eight digits need 9 units: the call returns -1 and keeps what fit, the first seven digits
    // with the terminator in the last unit.
    EXPECT_EQ(swprintf(buffer, 8, u"%d", 12345678), -1);
    EXPECT_EQ(std::u16string(buffer), u"1234567") << "cut text, always terminated";
    // The cut can fall in the middle of the format: the 7 units hold only "Memory " before the
    // number.
    EXPECT_EQ(swprintf(buffer, 8, u"Memory %.1lfMB", 64.0), -1);
    EXPECT_EQ(std::u16string(buffer), u"Memory ");
    EXPECT_EQ(swprintf(buffer, 8, u"%s", u"a long string"), -1);
    EXPECT_EQ(buffer[8], u'#') << "wrote past the count";
    // A count of 1 leaves room only for the terminator: any text fails, yet the buffer is still
    // terminated.
    EXPECT_EQ(swprintf(buffer, 1, u"x"), -1);
    EXPECT_EQ(buffer[0], 0);
    // An empty result fits in the one unit, so this succeeds with 0.
    EXPECT_EQ(swprintf(buffer, 1, u""), 0);
    buffer[0] = u'#';
    // With a count of 0 nothing may be written, not even a terminator, so buffer[0] keeps its '#'.
    EXPECT_EQ(swprintf(buffer, 0, u"x"), -1);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(swprintf(buffer, 8, u"%n", nullptr), -1) << "%n is refused";
    // Even the refused %n leaves the buffer terminated.
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
