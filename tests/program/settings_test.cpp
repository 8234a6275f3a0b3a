// tests/program: the settings table, the file reader and where LoadSettings looks.
#include <set>
#include <utility>

#include "program_fixture.h"

namespace program_test {
namespace {

using Field = LONG SettingValues::*;

class SettingsTest : public ProgramTest {
protected:
    // The file LoadSettings finds under the fixture's executable path, as the path cases below map
    // it.
    static constexpr const char16_t* kIniPath = u"\\Program Files\\Vantlow\\Vantlow.ini";

    // Replaces the file's content with the UTF-16 text and reads it through LoadSettings, which
    // returns TRUE once the file was read.
    BOOL LoadText(std::u16string_view text) {
        device.files[kIniPath] = Utf16File(text);
        return LoadSettings(nullptr);
    }
};

// The value `row` feeds in `values`, a record other than Settings.
LONG ValueIn(const SettingValues& values, const SettingEntry& row) {
    // The row's field offset inside Settings; it holds only while every row points into Settings.
    const auto offset = reinterpret_cast<const char*>(row.value) - reinterpret_cast<const char*>(&Settings);
    return *reinterpret_cast<const LONG*>(reinterpret_cast<const char*>(&values) + offset);
}

// Each key of the table, written alone in a file, reaches one field of the record, its
// own: no two keys share one, and no other field moves. Colours are read in base 16.
TEST_F(SettingsTest, EveryKeyReachesAFieldOfItsOwnAndColoursAreHex) {
    std::set<std::u16string> keys;
    std::set<LONG*> fields;
    for (const SettingEntry* row = SettingsTable; row->key != nullptr; ++row) {
        const std::u16string key(row->key);
        SCOPED_TRACE(std::string(key.begin(), key.end()));
        EXPECT_TRUE(keys.insert(key).second) << "listed twice";
        EXPECT_TRUE(fields.insert(row->value).second) << "a field another key feeds";
        // Each key starts from the saved defaults, so only that key's write can differ.
        Settings = saved_settings;
        // 4321 has only digits valid in both bases, so the radix shows in the stored value: 4321
        // or 0x4321.
        EXPECT_TRUE(LoadText(key + u"=4321\r\n"));
        const bool colour = key.find(u"Color") != std::u16string::npos;
        EXPECT_EQ(*row->value, colour ? 0x4321 : 4321);
        // Every other row must still hold its saved default, so no key writes a field beyond its
        // own.
        for (const SettingEntry* other = SettingsTable; other->key != nullptr; ++other) {
            if (other != row) {
                EXPECT_EQ(*other->value, ValueIn(saved_settings, *other));
            }
        }
    }
    // Since every key was distinct, keys.size() is the row count, so this is the terminating row:
    // null field and radix 0.
    EXPECT_EQ(SettingsTable[keys.size()].value, nullptr);
    EXPECT_EQ(SettingsTable[keys.size()].radix, 0);
}

struct ReaderCase {
    const char* what;
    std::u16string text;
    std::vector<std::pair<Field, LONG>> expected;
};

std::u16string Repeat(char16_t unit, std::size_t n) { return std::u16string(n, unit); }

TEST_F(SettingsTest, ReaderEdgeCases) {
    const Field left = &SettingValues::WindowLeft;
    const Field top = &SettingValues::WindowTop;
    const Field bg = &SettingValues::ColorBG;
    // WindowLeft 396 is its default, so a case expecting 396 stored nothing. A value saturates at
    // 0x7FFFFFFF. Only 255 units of a value are kept: 300 ones still saturate, but 300 zeros then
    // "12" keep only zeros and read 0. "0x10" on a decimal key reads the "0" and stops at the x.
    const std::vector<ReaderCase> cases = {
        {"plain", u"WindowLeft=300\r\n", {{left, 300}}},
        {"blanks around =", u"WindowLeft = 300\r\n", {{left, 300}}},
        {"run of separators", u"WindowLeft==  =300\r\n", {{left, 300}}},
        {"blank only", u"WindowLeft 300\r\n", {{left, 300}}},
        {"any unit ends the name", u"WindowLeft:300\r\nWindowTop,7\r\n", {{left, 300}, {top, 7}}},
        {"indent and trailing comment", u" \tWindowLeft=300 ; moved\r\n \t; note\r\n", {{left, 300}}},
        {"minus sign", u"WindowLeft=-20\r\n", {{left, -20}}},
        {"plus sign", u"WindowLeft=+20\r\n", {{left, 20}}},
        {"stops at a letter", u"WindowLeft=12px\r\n", {{left, 12}}},
        {"no digits", u"WindowLeft=px\r\n", {{left, 0}}},
        {"hex prefix on a decimal key", u"WindowLeft=0x10\r\n", {{left, 0}}},
        {"leading zero is decimal", u"WindowLeft=010\r\n", {{left, 10}}},
        {"hex upper", u"ColorBG=FFFF00\r\n", {{bg, 0xFFFF00}}},
        {"hex lower", u"ColorBG=ffff00\r\n", {{bg, 0xFFFF00}}},
        {"hex prefix", u"ColorBG=0xFFFF00\r\n", {{bg, 0xFFFF00}}},
        {"saturates", u"ColorBG=FFFFFFFF\r\n", {{bg, 0x7FFFFFFF}}},
        {"underscore ends a value", u"WindowLeft=1_000\r\n", {{left, 1}}},
        {"keys are case-sensitive", u"windowleft=300\r\n", {{left, 396}}},
        {"underscore belongs to the name", u"WindowLeft_Old=300\r\n", {{left, 396}}},
        {"name with a blank consumes its line", u"Window Left=300\r\nWindowTop=7\r\n",
         {{left, 396}, {top, 7}}},
        {"later line wins", u"WindowLeft=1\r\nWindowLeft=2\r\n", {{left, 2}}},
        {"comment line", u";WindowLeft=300\r\n", {{left, 396}}},
        {"byte-order mark", u"\uFEFFWindowLeft=300\r\n", {{left, 300}}},
        {"overlong name is read and matches nothing",
         Repeat(u'W', 300) + u"=5\r\nWindowTop=7\r\n", {{left, 396}, {top, 7}}},
        {"key stretched past 255 units", u"WindowLeft" + Repeat(u'x', 300) + u"=5\r\n", {{left, 396}}},
        {"empty file", u"", {{left, 396}}},
        {"groups are separate", u"RAS_ColorBG=1\r\nNDIS_ColorBG=2\r\n",
         {{bg, 0}, {&SettingValues::RAS_ColorBG, 1}, {&SettingValues::NDIS_ColorBG, 2}}},
        // A name without a value stores nothing and leaves the next line alone.
        {"bare name", u"WindowLeft\r\nWindowTop=7\r\n", {{left, 396}, {top, 7}}},
        {"name and separators only", u"WindowLeft = \r\nWindowTop=7\r\n", {{left, 396}, {top, 7}}},
        {"section title", u"[Vantlow]\r\nWindowTop=7\r\n", {{top, 7}}},
        {"name at the end of the file", u"WindowLeft", {{left, 396}}},
        {"separators at the end of the file", u"WindowTop=7\r\nWindowLeft=", {{left, 396}, {top, 7}}},
        {"value at the end of the file", u"WindowLeft=5", {{left, 5}}},
        // LF-only line ends read like CR LF.
        {"LF lines", u"WindowLeft=300\nWindowTop=7\n", {{left, 300}, {top, 7}}},
        {"LF comment then entry", u";c\nWindowTop=7\nColorBG=ff\n", {{top, 7}, {bg, 0xFF}}},
        {"LF bare name", u"WindowLeft\nWindowTop=7\n", {{left, 396}, {top, 7}}},
        // Values past 255 units are read to their end and dropped past the buffer.
        {"overlong value", u"WindowLeft=" + Repeat(u'1', 300) + u"\r\nWindowTop=7\r\n",
         {{left, 0x7FFFFFFF}, {top, 7}}},
        {"overlong hex value", u"ColorBG=" + Repeat(u'0', 300) + u"12\r\nWindowTop=7\r\n",
         {{bg, 0}, {top, 7}}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults, so earlier cases leave nothing behind.
        Settings = saved_settings;
        // Every case expects TRUE, even the empty file, because the file exists.
        EXPECT_TRUE(LoadText(c.text));
        // Only the fields a case lists are compared.
        for (const auto& [field, value] : c.expected) EXPECT_EQ(Settings.*field, value);
    }
}

TEST_F(SettingsTest, LastOddByteIsIgnored) {
    std::vector<uint8_t> bytes = Utf16File(u"WindowLeft=5\r\nWindowTop=6");
    // The extra byte makes the length odd; the half unit is dropped, so WindowTop reads 6 rather
    // than 67.
    bytes.push_back('7');
    device.files[kIniPath] = bytes;
    EXPECT_TRUE(LoadSettings(nullptr));
    EXPECT_EQ(Settings.WindowLeft, 5);
    EXPECT_EQ(Settings.WindowTop, 6);
}

TEST_F(SettingsTest, MissingFileKeepsDefaults) {
    // Without a file LoadSettings returns FALSE and the default 396 stays.
    EXPECT_FALSE(LoadSettings(nullptr));
    EXPECT_EQ(Settings.WindowLeft, 396);
}

TEST_F(SettingsTest, FileIsFoundFromTheExecutablesFileName) {
    struct PathCase {
        std::u16string module;
        std::u16string ini;
    };
    // The dot before the last extension, found only after the last separator of either kind, is
    // replaced by ".ini": a dot in a directory counts for nothing, "prog.tar.gz" becomes
    // "prog.tar.ini", a name with no dot gets ".ini" added, and a leading dot such as ".hidden"
    // counts as the extension.
    const std::vector<PathCase> cases = {
        {u"\\Program Files\\Vantlow\\Vantlow.exe", u"\\Program Files\\Vantlow\\Vantlow.ini"},
        {u"/opt/van.tlow/bin/vantlow", u"/opt/van.tlow/bin/vantlow.ini"},
        {u"C:\\a.b\\prog", u"C:\\a.b\\prog.ini"},
        {u"/x/prog.tar.gz", u"/x/prog.tar.ini"},
        {u"vantlow", u"vantlow.ini"},
        {u"/home/u/.local/bin/vantlow", u"/home/u/.local/bin/vantlow.ini"},
        {u"\\My.Dir/sub\\Vantlow.exe", u"\\My.Dir/sub\\Vantlow.ini"},
        {u"/home/u/.hidden", u"/home/u/.ini"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.module.begin(), c.module.end()));
        Settings = saved_settings;
        // Only the expected path holds a file, so a read proves the path was worked out right.
        device.files.clear();
        device.module_path = c.module;
        device.files[c.ini] = Utf16File(u"WindowLeft=1\r\n");
        EXPECT_TRUE(LoadSettings(nullptr));
        EXPECT_EQ(Settings.WindowLeft, 1);
    }
}

TEST_F(SettingsTest, PathsWithoutRoomReadNothing) {
    // 256 units leave no room for ".ini" in 260; 300 units are cut by the module query.
    for (std::size_t length : {256u, 300u}) {
        // The module path is exactly `length` units long: one slash and length - 1 letters.
        const std::u16string module = u"/" + Repeat(u'a', length - 1);
        device.module_path = module;
        // Files wait at both the cut and the full path, so reading either would show as WindowLeft
        // 1.
        device.files[module.substr(0, 255) + u".ini"] = Utf16File(u"WindowLeft=1\r\n");
        device.files[module + u".ini"] = Utf16File(u"WindowLeft=1\r\n");
        EXPECT_FALSE(LoadSettings(nullptr));
        EXPECT_EQ(Settings.WindowLeft, 396);
    }
}

TEST_F(SettingsTest, ReaderWithoutPathOrTableReadsNothing) {
    device.files[kIniPath] = Utf16File(u"WindowLeft=1\r\n");
    // The table is set but no path, so Parse returns FALSE without storing anything.
    SettingsFileReader no_path;
    no_path.table = SettingsTable;
    EXPECT_FALSE(no_path.Parse());
    SettingsFileReader no_table;
    std::u16string path(kIniPath);
    // The path is copied and terminated by hand, since the reader's path is a raw buffer.
    std::copy(path.begin(), path.end(), no_table.path);
    no_table.path[path.size()] = 0;
    EXPECT_FALSE(no_table.Parse());
    EXPECT_EQ(Settings.WindowLeft, 396);
}

TEST_F(SettingsTest, ReaderFillsTheTableItIsGiven) {
    // A reader works through any table: rows after an empty key are never reached.
    LONG first = -1, second = -1;
    // The empty key ends the scan, so the B row behind it is never reached; A has radix 16, so
    // "ff" reads 255.
    const SettingEntry table[] = {{u"A", &first, 16}, {u"", &second, 10}, {u"B", &second, 10},
                                  {nullptr, nullptr, 0}};
    device.files[u"/t.ini"] = Utf16File(u"A=ff\r\nB=3\r\n");
    SettingsFileReader reader;
    std::u16string path = u"/t.ini";
    std::copy(path.begin(), path.end(), reader.path);
    reader.path[path.size()] = 0;
    reader.table = table;
    EXPECT_TRUE(reader.Parse());
    EXPECT_EQ(first, 0xFF);
    // B=3 is in the file, but its row sits past the empty key, so `second` keeps -1.
    EXPECT_EQ(second, -1);
}

}  // namespace
}  // namespace program_test
