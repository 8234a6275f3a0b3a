// tests/session: a settings file in an encoding the live program misreads is named, with
// how to convert it; the ones it reads (UTF-16LE, UTF-8), an empty file and no file say
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/text_encoding.h"
#include "host/session/settings_encoding.h"

namespace {

// Widens each byte to a little-endian UTF-16 unit by following it with a zero byte, so "Ab"
// becomes 41 00 62 00; with `mark` the FF FE byte-order mark goes first. It is meant for ASCII
// input, where each byte is already the whole code unit.
std::string Utf16Le(const std::string& ascii, bool mark) {
    std::string out = mark ? "\xFF\xFE" : "";
    for (char c : ascii) out += {c, '\0'};
    return out;
}

// Does the same widening with the zero byte first, for big-endian, and always puts the FE FF mark
// first; no case has UTF-16BE without its mark.
std::string Utf16Be(const std::string& ascii) {
    std::string out = "\xFE\xFF";
    for (char c : ascii) out += {'\0', c};
    return out;
}

// The one file is rewritten for each case, so the warning read right after a write reflects only
// that case's bytes; the folder is made with mkdtemp so runs do not share it.
TEST(SettingsEncoding, EachEncodingTheProgramMisreadsIsNamedWithItsFix) {
    char folder_template[] = "/tmp/vantlow-encoding-XXXXXX";
    const std::string folder = ::mkdtemp(folder_template);
    const std::string file = folder + "/vantlow.ini";
    // CRLF-ended ASCII settings lines that every case encodes or decorates, so the cases differ
    // only in encoding and a few extra bytes.
    const std::string text = "TimerInterval=200\r\nColorBG=0000FF\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        host::TextEncoding encoding;
        const char* named;  // in the warning; null: no warning
    };
    const Case cases[] = {
        {"UTF-16LE with its mark", Utf16Le(text, true), host::TextEncoding::Utf16Le, nullptr},
        {"UTF-16LE without a mark", Utf16Le(text, false), host::TextEncoding::Utf16Le, nullptr},
        {"empty", "", host::TextEncoding::Empty, nullptr},
        {"ASCII", text, host::TextEncoding::Utf8, nullptr},
        {"UTF-8", "; caf\xC3\xA9\n" + text, host::TextEncoding::Utf8, nullptr},
        {"UTF-8 ending in a character of two bytes", text + "; caf\xC3\xA9", host::TextEncoding::Utf8, nullptr},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, host::TextEncoding::Utf8Bom, nullptr},
        {"UTF-16BE", Utf16Be(text), host::TextEncoding::Utf16Be, "UTF-16BE"},
        {"ANSI", "; caf\xE9\n" + text, host::TextEncoding::EightBit, "8-bit (ANSI)"},
        {"ANSI that looks like an overlong UTF-8 form", "; \xC1\xBB\n" + text, host::TextEncoding::EightBit,
         "8-bit (ANSI)"},
        {"ANSI behind a UTF-8 mark", "\xEF\xBB\xBF; caf\xE9\n" + text, host::TextEncoding::EightBit, "8-bit (ANSI)"},
        {"binary", std::string("\x01\x02\x03\x04\x05\x06", 6), host::TextEncoding::NotText, "not text"},
    };
    for (const Case& c : cases) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        std::fclose(out);
        // Both the file-based warning and the in-memory detector are checked for each case, so a
        // failure shows whether detection or the warning built on it differs.
        const std::string warning = host::session::SettingsEncodingWarning(file);
        EXPECT_EQ(host::DetectTextEncoding({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}),
                  c.encoding)
            << c.name;
        if (!c.named) {
            EXPECT_EQ(warning, "") << c.name;
            continue;
        }
        EXPECT_NE(warning.find(c.named), std::string::npos) << c.name << ": " << warning;
        // rfind(file, 0) returning 0 means the warning begins with the file's full path.
        EXPECT_EQ(warning.rfind(file, 0), 0u) << c.name << ": " << warning;
        EXPECT_NE(warning.find("vantlow-settings edit"), std::string::npos) << warning;
        // The conversion command is looked for only when the bytes are text; binary content gets
        // the warning and the edit hint without it.
        if (c.encoding != host::TextEncoding::NotText) {
            EXPECT_NE(warning.find(host::session::ConvertInPlaceCommand(file)), std::string::npos) << warning;
        }
        EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line: " << warning;
    }
    // No file, or a folder in its place: the program reads none, and nothing is said.
    ::unlink(file.c_str());
    // With the file unlinked there is nothing to read, so the warning is empty.
    EXPECT_EQ(host::session::SettingsEncodingWarning(file), "");
    ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
    // A directory at the file's path is treated like no file.
    EXPECT_EQ(host::session::SettingsEncodingWarning(file), "");
    std::system(("rm -rf " + folder).c_str());
}

}  // namespace
