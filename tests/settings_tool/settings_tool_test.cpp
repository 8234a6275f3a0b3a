// tests/settings_tool: the checker's account of a settings file, the meters' values as
// it finds them, and the conversion between editor text and the settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "handset_session.h"
#include "host/core/text_file.h"
#include "key_docs.h"
#include "program_values.h"
#include "settings/settings.h"
#include "settings_check.h"
#include "text_files.h"

namespace settings_tool {
namespace {

// UTF-8 text as the settings file the program reads: UTF-16LE, byte-order mark, CR LF.
std::vector<uint8_t> SettingsFile(const std::string& utf8) {
    // The text is decoded and split into lines before it is encoded again, so a case written with
    // LF line ends reaches CheckSettingsBytes with the same lines and the same single kind of line
    // end as a converted file.
    const std::vector<uint8_t> bytes(utf8.begin(), utf8.end());
    return host::Utf16LeTextFile(host::TextLines(DecodeText(bytes).text));
}

// UTF-16LE units with no mark and no line ends added.
std::vector<uint8_t> RawUnits(const std::u16string& text) {
    // Each unit is written low byte first, so 'W' (U+0057) becomes 57 00; a character beyond the
    // BMP arrives as two units and an unpaired surrogate passes through as it stands, which the
    // file cases rely on.
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// One run of the checker: the status it returns, the whole report it wrote and the findings it
// filled in.
struct Checked {
    int status;
    std::string report;
    CheckFindings findings;
};

// The name "test.ini" is the one the report quotes, so file cases can expect text such as
// "test.ini: UTF-16BE"; a defaulted Screen is passed on unchanged to the checker.
Checked Check(const std::vector<uint8_t>& bytes, Screen screen = {}) {
    std::ostringstream out;
    CheckFindings findings;
    const int status = CheckSettingsBytes(bytes, "test.ini", screen, out, &findings);
    return {status, out.str(), findings};
}

// Whether one of the findings is the report's account of a line (its first line).
bool Lists(const std::vector<std::string>& findings, const std::string& line) {
    // rfind(line, 0) == 0 is a starts-with test: a finding counts when it begins with the report's
    // line, whatever follows it.
    return std::any_of(findings.begin(), findings.end(),
                       [&line](const std::string& finding) { return finding.rfind(line, 0) == 0; });
}

// The report's line for a line of the file.
std::string LineOf(const std::string& report, int number) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // Numbered lines start with a blank or the '!' marker, then a line number right-aligned in
        // columns 1 to 5, as in "     1  WindowLeft=300" or "! 1000  nokey999=1"; shorter lines
        // cannot hold a number and text.
        if (line.size() < 7 || (line[0] != ' ' && line[0] != '!')) continue;
        try {
            // A field that is not a number, such as " test" from "! test.ini", makes stoi throw
            // and the catch passes the line over; an all-blank field is rejected before any match.
            if (std::stoi(line.substr(1, 5)) == number && line.substr(1, 5).find_first_not_of(' ') != std::string::npos)
                return line;
        } catch (...) {
        }
    }
    // An empty result means no line has that number, which the test asserts against before it
    // reads line[0].
    return "";
}

// What the check makes of a line: nothing to say; a value read as written but used
// otherwise (a warning); or a line skipped or misread (an error, worth editing again).
enum class Finding { None, Warning, Error };

// One line of a settings file and what the report must say of it; each entry of says has to appear
// somewhere in that line's account.
struct LineCase {
    const char* what;
    std::string text;  // UTF-8, one setting a line
    int line;          // the line whose account is checked
    Finding finding;   // marked '!' unless None
    std::vector<std::string> says;
};

// Lets gtest show a failing parameter by its description instead of dumping the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

class CheckLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CheckLines, SaysWhatTheReaderDid) {
    const LineCase& c = GetParam();
    const Checked checked = Check(SettingsFile(c.text));
    const std::string line = LineOf(checked.report, c.line);
    ASSERT_FALSE(line.empty()) << checked.report;
    const bool problem = c.finding != Finding::None;
    // The '!' marker is required exactly when a warning or error is expected, and never for
    // Finding::None.
    EXPECT_EQ(line[0] == '!', problem) << line;
    // An expected error must be listed among the errors and not the warnings, and the reverse for
    // a warning; None must appear in neither list.
    EXPECT_EQ(Lists(checked.findings.errors, line), c.finding == Finding::Error) << line;
    EXPECT_EQ(Lists(checked.findings.warnings, line), c.finding == Finding::Warning) << line;
    for (const auto& part : c.says) EXPECT_NE(line.find(part), std::string::npos) << part << "\nin: " << line;
    const bool one_line = c.text.find('\n') == std::string::npos;
    if (problem || one_line) {
        // Any line marked '!', a warning as much as an error, is required to make the status
        // kSkippedOrChanged.
        EXPECT_EQ(checked.status, problem ? kSkippedOrChanged : kAsWritten) << checked.report;
    }
}

// 300 characters, more than the 255 the reader keeps, according to the "value too long" and "name
// too long" cases.
const std::string kLongDigits(300, '1');
const std::string kLongName(300, 'A');

// WindowTop=2147483647 is only a warning because the value fits 32 bits and is read as written but
// used as 622, while ColorBG=FFFFFFFF is an error because it lies beyond the 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Lines, CheckLines,
    ::testing::Values(
        LineCase{"decimal", "WindowLeft=300", 1, Finding::None, {"WindowLeft = 300"}},
        LineCase{"separators and a trailing comment", "WindowLeft = 300 ; moved", 1, Finding::None, {"WindowLeft = 300"}},
        LineCase{"blanks and '=' separate", "WindowLeft \t= =\t300", 1, Finding::None, {"WindowLeft = 300"}},
        LineCase{"a unit after the name is dropped", "WindowLeft-5", 1, Finding::Error,
                 {"WindowLeft = 5", "the '-' after the name is dropped, so 5 is stored", "only '='"}},
        LineCase{"a colon is no separator", "WindowLeft: 300", 1, Finding::Error, {"WindowLeft = 300", "the ':' after"}},
        LineCase{"a hash passed over", "#WindowLeft=5", 1, Finding::Error,
                 {"WindowLeft = 5", "passes over \"#\" before the name and applies the setting",
                  "only ';' starts a comment"}},
        LineCase{"slashes passed over", "  // WindowLeft = 5", 1, Finding::Error, {"WindowLeft = 5", "passes over \"//\""}},
        LineCase{"hexadecimal with a prefix", "ColorBG=0xffff00", 1, Finding::None, {"ColorBG = FFFF00 (hexadecimal)"}},
        LineCase{"negative position", "WindowLeft=-20", 1, Finding::None, {"WindowLeft = -20"}},
        LineCase{"comment", "  ; WindowLeft=5", 1, Finding::None, {"comment"}},
        LineCase{"case differs", "windowleft=300", 1, Finding::Error, {"\"windowleft\" is no key", "case-sensitive: WindowLeft"}},
        LineCase{"a slip in the name", "WindowLef=300", 1, Finding::Error, {"is no key (did you mean WindowLeft?)"}},
        LineCase{"colour spelled out", "ColorBG=0000FF", 1, Finding::None, {"red FF, green 00, blue 00"}},
        LineCase{"name stops at a space", "Window Left=300", 1, Finding::Error, {"\"Window\"", "stops at a space"}},
        LineCase{"section title", "[Vantlow]", 1, Finding::Error, {"\"Vantlow\"", "stops at ']'", "no value on its line"}},
        LineCase{"key without a value", "WindowLeft=\nWindowTop=5", 1, Finding::Error, {"no value on its line", "nothing is stored"}},
        LineCase{"the next line survives a bare key", "WindowLeft\nWindowTop=5", 2, Finding::None, {"WindowTop = 5"}},
        LineCase{"no name at all", "-----", 1, Finding::Error, {"no name on this line"}},
        LineCase{"unit after the number", "WindowLeft=12px", 1, Finding::Error, {"WindowLeft = 12", "\"px\" is ignored"}},
        LineCase{"decimal key stops at x", "WindowLeft=0x10", 1, Finding::Error, {"WindowLeft = 0", "\"x10\" is ignored"}},
        LineCase{"no digits", "WindowLeft=px", 1, Finding::Error, {"holds no decimal number, so 0 is stored"}},
        LineCase{"beyond 32 bits", "ColorBG=FFFFFFFF", 1, Finding::Error, {"7FFFFFFF", "beyond the 32-bit range"}},
        LineCase{"largest value is no overflow", "WindowTop=2147483647", 1, Finding::Warning, {"WindowTop = 2147483647", "uses 622"}},
        LineCase{"underscore ends a value", "WindowLeft=1_000", 1, Finding::Error, {"WindowLeft = 1", "\"_000\"", "is ignored"}},
        LineCase{"rest of the line", "BarWidth=4 extra", 1, Finding::Error, {"BarWidth = 4", "\"extra\", is ignored"}},
        LineCase{"value too long", "WindowTop=" + kLongDigits, 1, Finding::Error, {"the value has 300 characters", "keeps the first 255"}},
        LineCase{"name too long", kLongName + "=1", 1, Finding::Error, {"a name of 300 characters", "keeps the first 255", "is no key"}},
        LineCase{"given twice: the first loses", "WindowLeft=300\nWindowLeft=200", 1, Finding::Warning, {"line 2 sets WindowLeft again and wins"}},
        LineCase{"given twice: the later wins", "WindowLeft=300\nWindowLeft=200", 2, Finding::None, {"WindowLeft = 200"}},
        LineCase{"brought into range", "WindowWidth=1000", 1, Finding::Warning, {"WindowWidth = 1000", "the CPU meter uses 480"}},
        LineCase{"bar wider than the window", "BarWidth=40", 1, Finding::Warning, {"uses 32", "1 to the window width, 32"}},
        LineCase{"connection maximum", "NDIS_ReceivedMax=0", 1, Finding::Warning, {"the NDIS meter uses 1", "1 to 100000"}},
        LineCase{"free-memory band swapped", "FreeMemoryMin=80\nFreeMemoryMax=20", 2, Finding::Warning, {"the CPU meter uses 80"}},
        LineCase{"setting of a meter that is off", "RAS_Enable=0\nRAS_WindowWidth=1000", 2, Finding::None,
                 {"unused: the RAS meter is off (RAS_Enable = 0)"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
        std::string name;
        // Every character that is not a letter or digit becomes '_', since gtest names allow
        // nothing else; "given twice: the first loses" becomes "given_twice__the_first_loses", so
        // descriptions must stay distinct after this mapping.
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A whole file as bytes, the status the checker must return and parts the report must contain.
struct FileCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int status;
    std::vector<std::string> says;
};

// Copies chars one for one with no encoding, so "\xE9" reaches the checker as the single byte E9
// and "\xC3\xA9" as two.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(CheckFile, NamesEncodingsAndFileFaults) {
    std::vector<uint8_t> swapped = SettingsFile("WindowLeft=300");
    // Swapping each byte pair turns the UTF-16LE file, mark included (FF FE becomes FE FF), into
    // the same text in UTF-16BE.
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    std::vector<uint8_t> odd = SettingsFile("WindowLeft=300");
    // One byte more leaves a UTF-16 file with an odd number of bytes.
    odd.push_back('x');
    std::vector<uint8_t> noise(4096);
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so the noise is the same on every run;
    // uint32_t arithmetic wraps modulo 2^32, and the cast keeps bits 16 to 23 of each new state.
    for (auto& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);

    const FileCase cases[] = {
        {"empty", {}, kAsWritten, {"empty: every setting keeps its default"}},
        {"no mark, LF only", RawUnits(u"WindowLeft=300\n"), kAsWritten, {"WindowLeft = 300", "Every line is used"}},
        // vantlow on Linux reads UTF-8 as the UTF-16LE text of its lines; a handset does not.
        {"UTF-8", Bytes("WindowLeft=300\nWindowTop=5 ; caf\xC3\xA9"), kAsWritten,
         {"test.ini: UTF-8 (or ASCII) text, 2 line(s) as vantlow on Linux reads them; a handset and Vantlow.exe "
          "read UTF-16LE only, so for them: vantlow-settings convert 'test.ini' Vantlow.ini",
          "WindowLeft = 300", "WindowTop = 5", "Every line is used as written"}},
        {"UTF-8 with a mark", Bytes("\xEF\xBB\xBFWindowLeft=300\r\n"), kAsWritten,
         {"UTF-8 text with a byte-order mark, 1 line(s)", "     1  WindowLeft=300 ", "Every line is used"}},
        {"UTF-8 read as its lines", Bytes("WindowLeft=12px\rWindowTop=5\n"), kSkippedOrChanged,
         {"!    1  WindowLeft=12px", "\"px\" is ignored", "     2  WindowTop=5"}},
        {"UTF-16BE", swapped, kSkippedOrChanged,
         {"! test.ini: UTF-16BE", "which the program reads as UTF-16LE, and so misreads: it finds no setting in it",
          "Convert it: vantlow-settings convert 'test.ini' 'test.ini.new' && mv 'test.ini.new' 'test.ini'"}},
        {"ANSI", Bytes("WindowLeft=300 ; caf\xE9\r\n"), kSkippedOrChanged,
         {"! test.ini: 8-bit (ANSI) text", "Convert it: vantlow-settings convert 'test.ini'"}},
        {"an overlong sequence is no UTF-8", Bytes("WindowLeft=300 ; \xC1\xBB\n"), kSkippedOrChanged,
         {"! test.ini: 8-bit (ANSI) text"}},
        {"binary noise", noise, kSkippedOrChanged, {"! test.ini: not text"}},
        {"odd length", odd, kSkippedOrChanged, {"odd number of bytes"}},
        {"lone CR", RawUnits(u"WindowLeft=300\rWindowTop=5\r\nBarWidth=2\r\n"), kSkippedOrChanged,
         {"! 1 CR(s) without an LF", "End every line with CR LF: vantlow-settings convert 'test.ini' 'test.ini.new'",
          "\"\\rWindowTop=5\", is ignored", "BarWidth = 2"}},
        {"a name read after a bare one on its line", RawUnits(u"Foo\rWindowLeft=5\r\n"), kSkippedOrChanged,
         {"\"Foo\" has no value on its line", "\n" + std::string(52, ' ') + "WindowLeft = 5\n"}},
        {"a name at the end of the file", RawUnits(u"WindowTop=5\r\nWindowLeft ="), kSkippedOrChanged,
         {"WindowTop = 5", "\"WindowLeft\" has no value before the file ends"}},
        {"a line swallowed after a lone CR", RawUnits(u"Foo=1 \r\nBar\rWindowTop=5\r\nWindowLeft=3\r\n"),
         kSkippedOrChanged, {"WindowLeft = 3"}},
        // A character beyond the BMP is shown whole; an unpaired surrogate as U+FFFD, and the
        // control after it spelled out like any other.
        {"a line shown character by character", RawUnits(u"\uFEFF; \U0001F600 \xD83D\x1B\r\n"), kAsWritten,
         {"     1  ; \xF0\x9F\x98\x80 \xEF\xBF\xBD\\u001B "}},
    };
    for (const FileCase& c : cases) {
        const Checked checked = Check(c.bytes);
        // The status comes first in the message, followed by the report, so a failing case shows
        // what the checker made of the file.
        EXPECT_EQ(checked.status, c.status) << c.what << "\n" << checked.report;
        // Each of these faults is of the reading: the file is not read as written.
        EXPECT_EQ(checked.findings.errors.empty(), c.status == kAsWritten) << c.what;
        // Parts are searched for in the whole report, not in one line, since several describe the
        // file as a whole.
        for (const auto& part : c.says)
            EXPECT_NE(checked.report.find(part), std::string::npos) << c.what << ": " << part << "\n" << checked.report;
    }
}

TEST(CheckFile, ManyBadLinesAreCountedNotAllListed) {
    std::string text;
    // 1000 lines, each with a name that is no key, give 1000 errors, more than the report lists.
    for (int i = 0; i < 1000; ++i) text += "nokey" + std::to_string(i) + "=1\n";
    const Checked checked = Check(SettingsFile(text));
    EXPECT_EQ(checked.status, kSkippedOrChanged);
    // The report stops after kMaxReportedLines lines and counts the rest in a single line.
    EXPECT_NE(checked.report.find("... and " + std::to_string(1000 - kMaxReportedLines) + " more line(s) not shown"),
              std::string::npos);
    // The findings leave none out: an edit is refused for the last one as for the first.
    EXPECT_EQ(checked.findings.errors.size(), 1000u);
    // A finding starts with the '!' marker, the line number right-aligned in five columns, two
    // blanks, then the line's text followed by one blank.
    EXPECT_EQ(checked.findings.errors.back().rfind("! 1000  nokey999=1 ", 0), 0u) << checked.findings.errors.back();
}

TEST(CheckFile, DefaultsOutOfRangeAreShownButAreNoFault) {
    // The default landscape x of 714 does not fit a 640-pixel side, but no line asked for it.
    const Checked checked = Check(SettingsFile("; nothing but a comment\nRAS_Enable=0\nNDIS_Enable=0"));
    EXPECT_EQ(checked.status, kAsWritten) << checked.report;
    // 608 is 640 minus the CPU meter's width of 32, the rightmost x at which the meter fits the
    // landscape side whole; the '!' marks the default's change in the report.
    EXPECT_NE(checked.report.find("! WindowLeftHorizontal      714 -> 608"), std::string::npos) << checked.report;
    EXPECT_TRUE(checked.findings.errors.empty());
    EXPECT_TRUE(checked.findings.warnings.empty());
}

// Meters whose places overlap on either screen are a warning of their own; the lines
// that placed them are still used as written.
TEST(CheckFile, WarnsOfMetersThatOverlap) {
    // A settings text and the screen it is checked on, with every overlap warning expected, in the
    // order they are found.
    struct Case {
        const char* what;
        std::string settings;
        Screen screen;
        std::vector<std::string> warnings;
    };
    // The CPU meter spans x 100 to 131 (width 32) and the RAS meter 132 to 147 (width 16), so each
    // starts at the first column past the one before.
    const std::string apart_upright =
        "WindowLeft=100\nRAS_WindowLeft=132\nNDIS_WindowLeft=148\n";  // edges touch, no pixel shared
    // The same spacing in landscape: 200 to 231, 232 to 247, then 248.
    const std::string apart_turned =
        "WindowLeftHorizontal=200\nRAS_WindowLeftHorizontal=232\nNDIS_WindowLeftHorizontal=248\n";
    // Warnings come per orientation, landscape before portrait, and in each one the pairs go
    // CPU-RAS, CPU-NDIS, RAS-NDIS; in the fourth case the CPU meter spans 200 to 231 and NDIS 220
    // to 235, so they overlap while RAS at 300 stays clear; in the last, RAS_WindowTop=48 is 30 +
    // 18, the first row below a meter at top 30 with height 18.
    const Case cases[] = {
        {"the defaults stack all three on a PC screen",
         "",
         {1280, 800},
         {"! landscape 1280x800: the CPU meter (714,30 32x18) and the RAS meter (714,30 16x18) overlap",
          "! landscape 1280x800: the CPU meter (714,30 32x18) and the NDIS meter (714,30 16x18) overlap",
          "! landscape 1280x800: the RAS meter (714,30 16x18) and the NDIS meter (714,30 16x18) overlap",
          "! portrait 800x1280: the CPU meter (396,30 32x18) and the RAS meter (394,30 16x18) overlap",
          "! portrait 800x1280: the CPU meter (396,30 32x18) and the NDIS meter (394,30 16x18) overlap",
          "! portrait 800x1280: the RAS meter (394,30 16x18) and the NDIS meter (394,30 16x18) overlap"}},
        {"side by side in both orientations", apart_upright + apart_turned, {480, 640}, {}},
        {"a meter that is off overlaps nothing", "NDIS_Enable=0\nRAS_WindowLeft=300\nRAS_WindowLeftHorizontal=300",
         {480, 640}, {}},
        {"apart upright, one over another turned", apart_upright + "WindowLeftHorizontal=200\n"
         "RAS_WindowLeftHorizontal=300\nNDIS_WindowLeftHorizontal=220\n", {480, 640},
         {"! landscape 640x480: the CPU meter (200,30 32x18) and the NDIS meter (220,30 16x18) overlap"}},
        {"one meter below the other", apart_turned + "RAS_WindowLeft=396\nRAS_WindowTop=48\nNDIS_WindowLeft=80\n",
         {480, 640}, {}},
    };
    for (const Case& c : cases) {
        const Checked checked = Check(SettingsFile(c.settings), c.screen);
        // An overlap is a warning yet leaves the status kAsWritten, since the lines that placed
        // the meters were read as written.
        EXPECT_EQ(checked.status, kAsWritten) << c.what << '\n' << checked.report;
        ASSERT_EQ(checked.findings.warnings.size(), c.warnings.size()) << c.what << '\n' << checked.report;
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            // Each finding is the overlap text followed by ": give them places apart".
            EXPECT_EQ(checked.findings.warnings[i], c.warnings[i] + ": give them places apart") << c.what;
            // The same text must stand in the report as a whole line of its own.
            EXPECT_NE(checked.report.find(checked.findings.warnings[i] + "\n"), std::string::npos) << c.what;
        }
    }
}

TEST(CheckFile, PlacesFollowTheScreen) {
    const Checked portrait = Check(SettingsFile("RAS_Enable=0\nNDIS_Enable=0"), {240, 320});
    EXPECT_NE(portrait.report.find("portrait 240x320"), std::string::npos);
    // 208 and 288 are 240 − 32 and 320 − 32: on each side the 32-pixel CPU meter is brought to the
    // rightmost x where it fits.
    EXPECT_NE(portrait.report.find("CPU meter   208,30 32x18                  288,30 32x18"), std::string::npos)
        << portrait.report;
    EXPECT_NE(portrait.report.find("RAS meter   no window"), std::string::npos);
    // A meter that is off is reported with the key and the line that turned it off.
    EXPECT_NE(portrait.report.find("RAS meter: not created (RAS_Enable = 0, line 1)"), std::string::npos);

    // A square screen counts as turned: the meters take their landscape places.
    const Checked square = Check(SettingsFile("WindowLeftHorizontal=-5"), {300, 300});
    EXPECT_NE(square.report.find("square 300x300 (landscape places)"), std::string::npos);
    // A negative x is kept as written, and the meter is shown as partly off the screen instead of
    // being moved.
    EXPECT_NE(square.report.find("-5,30 32x18 (partly off)"), std::string::npos) << square.report;
}

// Every meter field reads the key named beside it: with every value distinct and in
// range, nothing looks "brought into range".
TEST(MeterValues, EachFieldComesFromItsOwnKey) {
    std::vector<MeterValues> meters;
    std::map<std::string, long> set;
    // The lambda runs against the program's own settings table under a 480x640 handset session;
    // the meters are captured before the table is reset.
    RunOnHandset({480, 640}, {}, [&] {
        ResetSettingsToDefaults();
        for (int row = 0; row < RowCount(); ++row) {
            LONG& value = *SettingsTable[row].value;
            const std::string key = RowKey(row);
            // Hexadecimal rows get multiples of 0x010203 (row 0 gets 0x010203, row 1 gets
            // 0x020406), distinct for every row.
            if (Radix(row) == 16)
                value = 0x010203 * (row + 1);
            else if (key.find("Enable") == std::string::npos && key != "FixATOKProblem")
                value = value + 1 + row % 2;  // near the default: in range, yet distinct
        }
        // The free-memory band is set explicitly to an ordered pair, 20 below 70, because a
        // swapped band is brought into range, as a line case above shows.
        Settings.FreeMemoryMin = 20;
        Settings.FreeMemoryMax = 70;
        // Records every key's value as written, to compare with what each meter field reports.
        for (int row = 0; row < RowCount(); ++row) set[RowKey(row)] = *SettingsTable[row].value;
        meters = ValidatedMeters();
        // Returns the table to its defaults for whatever runs on the handset afterwards.
        ResetSettingsToDefaults();
    });
    ASSERT_EQ(meters.size(), 3u);
    // The CPU meter has 18 fields and the RAS and NDIS meters 15 each.
    const std::size_t group_sizes[3] = {18, 15, 15};
    for (std::size_t m = 0; m < 3; ++m) {
        EXPECT_EQ(meters[m].fields.size(), group_sizes[m]);
        for (const FieldValue& field : meters[m].fields) {
            // The field must name a key of the table; set.count is 0 for any other name.
            ASSERT_EQ(set.count(field.key), 1u) << field.key;
            SCOPED_TRACE(field.key);
            // With every value distinct, a field that read another row's key would show that row's
            // number here.
            EXPECT_EQ(field.before, set[field.key]) << field.key;
            // Only the landscape x of the defaults lies beyond the screen.
            if (field.key.find("WindowLeftHorizontal") == std::string::npos) {
                // Nothing else changes between before and after, since every value was chosen in
                // range.
                EXPECT_EQ(field.after, field.before) << field.key;
            }
        }
    }
}

struct ConvertCase {
    const char* what;
    std::string input;
    std::vector<std::u16string> lines;
    // Only the Latin-1 fallback is expected to warn.
    bool warns;
};

TEST(Convert, KeepsEveryLine) {
    const ConvertCase cases[] = {
        {"LF", "a=1\nb=2\n", {u"a=1", u"b=2"}, false},
        {"CR LF, no last line end", "a=1\r\nb=2", {u"a=1", u"b=2"}, false},
        {"lone CR", "a=1\rb=2\r", {u"a=1", u"b=2"}, false},
        {"empty lines kept", "\n\na=1\n\n", {u"", u"", u"a=1", u""}, false},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF; caf\xC3\xA9\n", {u"; caf\u00E9"}, false},
        {"beyond the BMP", "; \xF0\x9F\x98\x80\n", {u"; \U0001F600"}, false},
        {"Latin-1 fallback", "; caf\xE9\n", {u"; caf\u00E9"}, true},
    };
    for (const ConvertCase& c : cases) {
        const DecodedText decoded = DecodeText(Bytes(c.input));
        // Every case is text, so decoding must succeed, the fallback included.
        ASSERT_TRUE(decoded.ok) << c.what;
        const auto lines = host::TextLines(decoded.text);
        EXPECT_EQ(lines, c.lines) << c.what;
        // Decoding warns exactly when the bytes were not valid UTF-8 and were read as Latin-1.
        EXPECT_EQ(!decoded.warnings.empty(), c.warns) << c.what;
        // The settings file, read back, holds the same lines; so does its UTF-8 copy.
        const auto file = EncodeSettingsText(lines, Encoding::Utf16Le);
        ASSERT_GE(file.size(), 2u);
        // FF FE is the UTF-16LE byte-order mark that starts the settings file.
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xFE);
        EXPECT_EQ(DetectEncoding(file), Encoding::Utf16Le);
        // Reading the file back gives the same lines, so no line is lost or merged on the way.
        EXPECT_EQ(host::TextLines(DecodeText(file).text), lines) << c.what;
        const std::string utf8 = EncodeUtf8(lines);
        EXPECT_EQ(host::TextLines(DecodeText(Bytes(utf8)).text), lines) << c.what;
        // What the live vantlow reads of a UTF-8 file is the file convert writes.
        const auto twin = host::Utf16LeTwinOfUtf8(Bytes(c.input));
        EXPECT_EQ(twin.has_value(), !c.warns) << c.what;
        if (twin) {
            EXPECT_EQ(*twin, file) << c.what;
        }
    }
}

TEST(Convert, ReadsUtf16WithAndWithoutItsMark) {
    // In little-endian the first bytes are FF 00, which starts like the mark FF FE but is not it;
    // big-endian starts 00 FF.
    const std::u16string text = u"\u00FFa=1\r\nb=2\r\n";  // starts with the byte FF, yet no mark
    std::vector<uint8_t> little, big;
    for (char16_t unit : text) {
        little.insert(little.end(), {uint8_t(unit & 0xFF), uint8_t(unit >> 8)});
        big.insert(big.end(), {uint8_t(unit >> 8), uint8_t(unit & 0xFF)});
    }
    std::vector<uint8_t> marked_big = {0xFE, 0xFF};
    marked_big.insert(marked_big.end(), big.begin(), big.end());
    // All three forms, the unmarked two and the marked big-endian one, must give the same two
    // lines, with U+00FF kept as text and not taken for a mark.
    for (const auto& bytes : {little, big, marked_big}) {
        const DecodedText decoded = DecodeText(bytes);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(host::TextLines(decoded.text), (std::vector<std::u16string>{u"\u00FFa=1", u"b=2"}));
    }
}

TEST(Convert, RefusesWhatIsNotText) {
    // Six control bytes, none of them text, are refused.
    EXPECT_FALSE(DecodeText(Bytes(std::string("\x01\x02\x03\x04\x05\x06", 6))).ok);
    // The length is passed explicitly so the embedded NUL bytes stay in the string instead of
    // ending it at "ab".
    EXPECT_FALSE(DecodeText(Bytes(std::string("ab\0cd\0\0\0ef", 10))).ok);
}

// An empty string means the docs describe exactly the table's keys, in the table's order.
TEST(KeyDocs, DescribeEveryKeyOfTheProgramsTableInItsOrder) { EXPECT_EQ(DocsMismatchWithTable(), ""); }

TEST(KeyDocs, AKeyWithoutItsTextIsNamed) {
    // a and b are complete; b_without_range differs only in its empty range text.
    const KeyDoc a{"A", "meaning", "range", "out", PictureView::None, ""};
    const KeyDoc b{"B", "meaning", "range", "out", PictureView::None, ""};
    const KeyDoc b_without_range{"B", "meaning", "", "out", PictureView::None, ""};
    const struct {
        const char* what;
        std::vector<KeyDoc> docs;
        std::vector<std::string> keys;
        std::string says;  // empty: no mismatch
    } cases[] = {
        {"all described", {a, b}, {"A", "B"}, ""},
        {"last key missing", {a}, {"A", "B"}, "the key B (row 2 of the program's table) is not described"},
        {"key missing between", {b}, {"A", "B"}, "the key A (row 1 of the program's table) is not described"},
        {"out of order", {b, a}, {"A", "B"}, "the key A (row 1"},
        {"no range text", {a, b_without_range}, {"A", "B"}, "the key B (row 2 of the program's table) lacks"},
        {"described but no key", {a, b}, {"A"}, "describes B, which the program's table does not have"},
    };
    for (const auto& c : cases) {
        // DocsMismatch names the first disagreement: order counts, so {b, a} is reported as A at
        // row 1 not being described.
        const std::string mismatch = DocsMismatch(c.docs, c.keys);
        if (c.says.empty())
            EXPECT_EQ(mismatch, "") << c.what;
        else
            EXPECT_NE(mismatch.find(c.says), std::string::npos) << c.what << ": " << mismatch;
    }
}

}  // namespace
}  // namespace settings_tool
