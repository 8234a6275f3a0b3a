// host tests: the virtual handset's script parser and its text helpers.
#include <gtest/gtest.h>

#include "host/core/text.h"
#include "host/devices/virtual_handset/script.h"
#include "host/devices/virtual_handset/text.h"

namespace host::handset {
namespace {

// Expects the text to parse and returns the script. On failure it shows the first error.
Script ParseOk(std::string_view text) {
    Script script;
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseScript(text, script, errors)) << (errors.empty() ? "" : errors[0]);
    return script;
}

// Expects parsing to fail and returns every error message, each prefixed "script:N: ".
std::vector<std::string> ParseErrors(std::string_view text) {
    Script script;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseScript(text, script, errors));
    return errors;
}

TEST(HandsetScript, StartSplitsSetupFromRunLines) {
    auto script = ParseOk("cpu 10\n# comment\n\n   \nstart\nwait 2000\nwindows\n");
    ASSERT_EQ(script.setup.size(), 1u);
    EXPECT_EQ(script.setup[0].op, Op::Cpu);
    EXPECT_EQ(script.setup[0].line, 1);
    ASSERT_EQ(script.run.size(), 2u);
    EXPECT_EQ(script.run[0].op, Op::Wait);
    EXPECT_EQ(script.run[0].n1, 2000u);
    EXPECT_EQ(script.run[0].line, 6);

    // Without a start line the program starts before the first line.
    auto no_start = ParseOk("cpu 10\nwait 5\n");
    EXPECT_TRUE(no_start.setup.empty());
    EXPECT_EQ(no_start.run.size(), 2u);
    // Empty text parses to an empty run list.
    EXPECT_TRUE(ParseOk("").run.empty());
}

TEST(HandsetScript, ArgumentsOfEveryCommand) {
    auto s = ParseOk(
        "memory 40\n"
        "memory 90 1000 8000000000\n"
        "storage 1 18446744073709551615\n"
        "registry HKLM\\System\\State\\Connections\\Modem Count 4294967295\n"
        "registry-delete hkcu\\Software\\Sharp\\ShPhoneLib RFStrength\n"
        "registry-delete HKCU\\Software\\Sharp\n"
        "ras connect \"My ISP\"\n"
        "ras send \"My ISP\" 4000\n"
        "nic add WLAN1 wireless 110000\n"
        "nic media WLAN1 disconnected\n"
        "nic receive WLAN1 18446744073709551615\n"
        "tap -2 2147483647\n"
        "answer cancel\n"
        "rotate 640x480\n"
        "snapshot \"out dir/a#1.png\" 4\n"
        "snapshot shot.png  # one to one\n"
        "nic driver absent\n"
        "second-start\n");
    const auto& r = s.run;
    // Eighteen lines, one command each. The trailing # comment on the shot.png line is dropped.
    ASSERT_EQ(r.size(), 18u);
    // flag marks a memory line that gives both byte counts.
    EXPECT_FALSE(r[0].flag);
    EXPECT_EQ(r[0].n1, 40u);
    EXPECT_TRUE(r[1].flag);
    EXPECT_EQ(r[1].n3, 8000000000u);
    EXPECT_EQ(r[2].n2, UINT64_MAX);
    // The HKLM prefix selects the root, and the rest of the path becomes the key.
    EXPECT_EQ(r[3].root, RegistryRoot::LocalMachine);
    EXPECT_EQ(r[3].key, u"System\\State\\Connections\\Modem");
    EXPECT_EQ(r[3].value_name, u"Count");
    EXPECT_EQ(r[3].n1, 4294967295u);
    EXPECT_EQ(r[4].root, RegistryRoot::CurrentUser);
    // flag is true when registry-delete names a value and false when it deletes a whole key.
    EXPECT_TRUE(r[4].flag);
    EXPECT_FALSE(r[5].flag);
    EXPECT_EQ(r[6].op, Op::RasConnect);
    EXPECT_EQ(r[6].name, u"My ISP");
    EXPECT_EQ(r[7].n1, 4000u);
    // For nic add, flag is true for wireless. For nic media, disconnected leaves it false.
    EXPECT_TRUE(r[8].flag);
    EXPECT_EQ(r[8].n1, 110000u);
    EXPECT_FALSE(r[9].flag);
    EXPECT_EQ(r[10].n1, UINT64_MAX);
    // tap takes signed 32-bit coordinates, so -2 and 2147483647 are both accepted.
    EXPECT_EQ(r[11].x, -2);
    EXPECT_EQ(r[11].y, 2147483647);
    // answer cancel and nic driver absent both leave flag false.
    EXPECT_FALSE(r[12].flag);
    EXPECT_EQ(r[13].n1, 640u);
    EXPECT_EQ(r[13].n2, 480u);
    // Inside quotes, the space and the # stay part of the path instead of splitting it or starting
    // a comment.
    EXPECT_EQ(r[14].path, "out dir/a#1.png");
    EXPECT_EQ(r[14].n1, 4u);
    // With no zoom given, snapshot uses 1.
    EXPECT_EQ(r[15].n1, 1u);
    EXPECT_FALSE(r[16].flag);
    EXPECT_EQ(r[17].op, Op::SecondStart);
}

TEST(HandsetScript, QuotingAndLineEnds) {
    auto s = ParseOk("\xEF\xBB\xBFras connect \"a \\\"b\\\" \\\\c\"\r\nras connect \"\xC3\xA9t\xC3\xA9\"");
    ASSERT_EQ(s.run.size(), 2u);
    EXPECT_EQ(s.run[0].name, u"a \"b\" \\c");
    EXPECT_EQ(s.run[1].name, u"\u00E9t\u00E9");
}

// The Wine shell reads scripts with this parser too; these are the places where a
// reader of its own once drifted from it.
TEST(HandsetScript, SeparatorsLineEndsAndUnclosedQuotes) {
    // A tab separates arguments as a space does; one CR before LF ends the line.
    auto s = ParseOk("ras\tconnect \t\"a b\"\r\nwait\t7\t# note\r\nwindows\r");
    // The final "windows\r" has no LF, so a CR at the very end of the text also ends the line.
    ASSERT_EQ(s.run.size(), 3u);
    EXPECT_EQ(s.run[0].name, u"a b");
    EXPECT_EQ(s.run[1].n1, 7u);
    EXPECT_EQ(s.run[2].op, Op::Windows);

    // A CR anywhere else belongs to its argument; a quote must be closed on its line.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"cpu 5\r0\n", "script:1: PERCENT \"5\r0\" is not a whole number from 0 to 100"},
        {"windows\r\r\n", "script:1: unknown command \"windows\r\""},
        {"windows\nras connect \"My ISP\r\nwait 5\n", "script:2: a quoted argument is not closed"},
        {"ras connect \"a\nb\"\n", "script:1: a quoted argument is not closed"},
    };
    // Only the first error of each case is compared.
    for (const auto& c : cases) {
        const auto errors = ParseErrors(c.text);
        ASSERT_FALSE(errors.empty()) << c.text;
        EXPECT_EQ(errors[0], c.error) << c.text;
    }
}

// Each bad line follows a valid windows line, so every message carries "script:2: " and each case
// yields exactly one error.
TEST(HandsetScript, BadLinesAreReportedWithTheirNumbers) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"jump 3", "unknown command \"jump\""},
        {"ras dial x", "unknown ras command \"dial\""},
        {"wait", "wrong number of arguments; usage: wait MS"},
        {"wait 1 2", "wrong number of arguments; usage: wait MS"},
        {"wait -1", "MS \"-1\" is not a whole number from 0 to 4294967295"},
        {"wait 4294967296", "MS 4294967296 is out of range (0 to 4294967295)"},
        {"wait 99999999999999999999", "MS 99999999999999999999 is too large (at most 4294967295)"},
        {"cpu 101", "PERCENT 101 is out of range (0 to 100)"},
        {"cpu 1e2", "PERCENT \"1e2\" is not a whole number from 0 to 100"},
        {"memory 50 10", "give both byte counts or neither; usage: memory LOAD [AVAIL_BYTES TOTAL_BYTES]"},
        {"memory 50 11 10", "AVAIL_BYTES is more than TOTAL_BYTES"},
        {"storage 2 1", "FREE_BYTES is more than TOTAL_BYTES"},
        {"registry HKCR\\X Count 1", "registry root \"HKCR\" must be HKLM or HKCU"},
        {"registry HKLM Count 1", "\"HKLM\" names no key below HKLM"},
        {"registry HKLM\\A\\\\B Count 1", "registry key \"HKLM\\A\\\\B\" has an empty segment"},
        {"registry HKLM\\A Count 4294967296", "VALUE 4294967296 is out of range (0 to 4294967295)"},
        {"ras connect 123456789012345678901", "RAS connection name \"123456789012345678901\" is longer than 20 characters"},
        {"ras connect \"\"", "RAS connection name is empty"},
        {"ras connect \"open", "a quoted argument is not closed"},
        {"ras connect \"a\"b", "a closing quote must end its argument"},
        {"ras connect a\"b", "a quote may only open an argument"},
        {"ras connect \"a\\n\"", "in quotes only \\\" and \\\\ may follow a backslash"},
        {"ras connect \"\xFF\"", "RAS connection name is not valid UTF-8"},
        {"ras send x 4294967296", "BYTES 4294967296 is out of range (0 to 4294967295)"},
        {"nic add w wifi 1", "medium must be wireless or wired, not \"wifi\""},
        {"nic media w up", "media state must be connected or disconnected, not \"up\""},
        {"tap 1 2147483648", "Y \"2147483648\" is not a whole number from -2147483648 to 2147483647"},
        {"tap x 1", "X \"x\" is not a whole number from -2147483648 to 2147483647"},
        {"answer yes", "answer must be ok or cancel, not \"yes\""},
        {"rotate 0x0", "screen size \"0x0\" must be WxH, each side from 1 to 4096"},
        {"rotate 4097x480", "screen size \"4097x480\" must be WxH, each side from 1 to 4096"},
        {"rotate 480", "screen size \"480\" must be WxH, each side from 1 to 4096"},
        {"snapshot a.png 0", "ZOOM \"0\" must be a whole number from 1 to 16"},
        {"snapshot a.png 17", "ZOOM \"17\" must be a whole number from 1 to 16"},
        {"\"wait\" 1", "a command word is never quoted"},
    };
    // A 4294967296 that still fits 64 bits is "out of range", while a 20-digit number past 64 bits
    // is "too large".
    for (const auto& c : cases) {
        const auto errors = ParseErrors(std::string("windows\n") + c.line + "\n");
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0], std::string("script:2: ") + c.message) << c.line;
    }
}

TEST(HandsetScript, EveryBadLineIsReportedAndStartRules) {
    const auto errors = ParseErrors("cpu 200\nwindows\nfly\n");
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 only checks that the message begins with the prefix.
    EXPECT_EQ(errors[0].rfind("script:1: ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("script:3: ", 0), 0u);

    EXPECT_EQ(ParseErrors("start\nstart\n")[0], "script:2: the program is already started by line 1");
    EXPECT_EQ(ParseErrors("second-start\nstart\n")[0],
              "script:1: second-start needs the program running (put it after start)");
}

// A round trip through UTF-16 gives back the same bytes. Each malformed input yields no value at
// all rather than a partial string. A lone UTF-16 surrogate is written out as a three-byte
// sequence instead of failing.
TEST(HandsetText, Utf8RoundTripAndMalformedInput) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, emoji
    auto wide = Utf8ToUtf16(text);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(*wide), text);
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
        EXPECT_FALSE(Utf8ToUtf16(bad)) << bad;
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// Quoted escapes control characters, quotes and backslashes so a record fits on one line, and
// passes non-ASCII through as UTF-8. EqualsIgnoreAsciiCase folds only ASCII letters and still
// needs equal lengths.
TEST(HandsetText, QuotedKeepsOneRecordOnOneLine) {
    EXPECT_EQ(Quoted(u"Exit...\n\nsay \"hi\" C:\\x\r\t\x01"),
              "\"Exit...\\n\\nsay \\\"hi\\\" C:\\\\x\\r\\t\\x01\"");
    EXPECT_EQ(Quoted(u"\u00E9"), "\"\xC3\xA9\"");
    EXPECT_TRUE(EqualsIgnoreAsciiCase(u"\\PROGRAM files\\x.INI", u"\\Program Files\\x.ini"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"x.ini", u"x.in"));
}

}  // namespace
}  // namespace host::handset
