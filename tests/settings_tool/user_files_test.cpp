// tests/settings_tool: the pieces of path, edit, autostart and check's default screen
// that decide something: what the check makes of the live program's choice of a screen,
// the editor's command, and the autostart entry's Exec line with its quoting.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "autostart.h"
#include "embedded_files.h"
#include "live_screen.h"
#include "settings_edit.h"

namespace settings_tool {
namespace {

using Environment = std::map<std::string, std::string>;

host::session::EnvironmentReader Reader(const Environment& environment) {
    // The reader returns nullptr for a name the map lacks, and otherwise a pointer into the map,
    // so the map must outlive every call; each test passes a map that lives through the call.
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

TEST(LiveScreen, TheLiveProgramsScreenOrWhyTheCheckHasNone) {
    const struct {
        const char* what;
        std::string error;
        host::ScreenSize screen;
        int width, height;
        std::string source, refusal;
    } cases[] = {
        {"its screen", "", {1280, 720}, 1280, 720, "the chosen screen", ""},
        {"the largest the check runs on", "", {4096, 4096}, 4096, 4096, "the chosen screen", ""},
        {"vantlow refuses", "VANTLOW_VIEW must be wayland, x11, terminal or none, not 'tv'", {}, 480, 640,
         "the handset's default (vantlow would not start here: VANTLOW_VIEW must be wayland, x11, terminal or none, "
         "not 'tv')",
         "vantlow would not start here: VANTLOW_VIEW must be wayland, x11, terminal or none, not 'tv'"},
        {"beyond the check", "", {7680, 2160}, 480, 640,
         "the handset's default (vantlow would show its meters on a 7680x2160 screen (the chosen screen), larger "
         "than the check runs the program on (WxH, each side from 1 to 4096))",
         "vantlow would show its meters on a 7680x2160 screen (the chosen screen), larger than the check runs the "
         "program on (WxH, each side from 1 to 4096)"},
    };
    for (const auto& c : cases) {
        host::views::ViewChoice choice;
        choice.error = c.error;
        choice.screen = c.screen;
        // The screen_source text is quoted as it stands in result.source and in the reason for a
        // screen that is too large.
        choice.screen_source = "the chosen screen";
        const ScreenChoice result = ScreenOfChoice(choice);
        EXPECT_EQ(result.screen.width, c.width) << c.what;
        EXPECT_EQ(result.screen.height, c.height) << c.what;
        EXPECT_EQ(result.source, c.source) << c.what;
        EXPECT_EQ(result.refusal, c.refusal) << c.what;
    }
}

bool NoEditorOnPath(const std::string&, const char*) { return false; }
// Only a program named "editor" is found on the PATH, which stands for the system's editor.
bool EditorOnPath(const std::string& program, const char*) { return program == "editor"; }

TEST(EditorCommand, VisualThenEditorThenTheSystemsThenVi) {
    const struct {
        const char* what;
        Environment environment;
        bool (*on_path)(const std::string&, const char*);
        const char* command;
    } cases[] = {
        {"VISUAL first", {{"VISUAL", "nano -w"}, {"EDITOR", "ed"}}, EditorOnPath, "nano -w"},
        {"then EDITOR", {{"EDITOR", "emacs -nw"}}, EditorOnPath, "emacs -nw"},
        {"a blank VISUAL is none", {{"VISUAL", "  "}, {"EDITOR", "ed"}}, EditorOnPath, "ed"},
        {"the system's editor", {{"EDITOR", ""}}, EditorOnPath, "editor"},
        {"vi at last", {}, NoEditorOnPath, "vi"},
    };
    for (const auto& c : cases) EXPECT_EQ(EditorCommand(Reader(c.environment), c.on_path), c.command) << c.what;
}

TEST(Autostart, ExecNamesTheProgramAsDesktopEntriesQuote) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/vantlow", "/usr/bin/vantlow"},
        {"/home/me/my tools/vantlow", "\"/home/me/my tools/vantlow\""},
        // Inside quotes ", `, $ and \ take a backslash, and the file's own escape doubles
        // every backslash.
        {"/opt/a$b/vantlow", "\"/opt/a\\\\$b/vantlow\""},
        {"/opt/say \"hi\"/vantlow", "\"/opt/say \\\\\"hi\\\\\"/vantlow\""},
        {"/opt/back\\slash/vantlow", "\"/opt/back\\\\\\\\slash/vantlow\""},
        {"/opt/it's/vantlow", "\"/opt/it's/vantlow\""},
        // A percent sign would begin a field code.
        {"/opt/100%/vantlow", "/opt/100%%/vantlow"},
        {"/opt/x=1/vantlow", "/opt/x=1/vantlow"},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.path), c.exec) << c.path;
}

TEST(Autostart, TryExecNamesTheProgramAsAPlainString) {
    EXPECT_EQ(DesktopTryExecValue("/usr/bin/vantlow"), "/usr/bin/vantlow");
    // Spaces, quotes, dollars and percent signs mean nothing in a string; a backslash is
    // its escape, written twice.
    EXPECT_EQ(DesktopTryExecValue("/opt/my \"tools\" $x 100%/vantlow"), "/opt/my \"tools\" $x 100%/vantlow");
    // Only the backslash changes, becoming two in the value, which is written as four in C++.
    EXPECT_EQ(DesktopTryExecValue("/opt/back\\slash/vantlow"), "/opt/back\\\\slash/vantlow");
}

TEST(Autostart, TheEntryIsThePackagesWithItsExecAndTryExecLines) {
    std::string error;
    const std::string entry = AutostartEntry("/opt/v tools/vantlow", error);
    ASSERT_FALSE(entry.empty()) << error;
    std::string expected(kDesktopEntry);
    // The expected entry is the package's own entry, with only its Exec and TryExec lines
    // replaced.
    const std::size_t exec = expected.find("\nExec=vantlow\n");
    ASSERT_NE(exec, std::string::npos) << "the package's entry runs vantlow from the PATH";
    // 14 is the length of "\nExec=vantlow\n": one newline, five for "Exec=", seven for "vantlow"
    // and one more newline.
    expected.replace(exec, 14, "\nExec=\"/opt/v tools/vantlow\"\n");
    const std::size_t try_exec = expected.find("\nTryExec=vantlow\n");
    ASSERT_NE(try_exec, std::string::npos) << "the package's entry is skipped without vantlow on the PATH";
    // 17 is the length of "\nTryExec=vantlow\n": 1 + 8 + 7 + 1.
    expected.replace(try_exec, 17, "\nTryExec=/opt/v tools/vantlow\n");
    EXPECT_EQ(entry, expected);
    EXPECT_NE(entry.find("\nIcon=vantlow\n"), std::string::npos) << "no icon";

    // A newline, a tab or control byte, or the lone byte E9, which is not UTF-8, makes
    // AutostartEntry return an empty entry and set an error.
    for (const char* path : {"/opt/new\nline/vantlow", "/opt/tab\tbad\x01/vantlow", "/opt/caf\xE9/vantlow"}) {
        error.clear();
        EXPECT_EQ(AutostartEntry(path, error), "") << path;
        EXPECT_NE(error, "") << path;
    }
    // The same é written as the UTF-8 pair C3 A9 is accepted.
    EXPECT_NE(AutostartEntry("/opt/caf\xC3\xA9/vantlow", error), "") << "UTF-8 is fine";
}

TEST(Autostart, FileFollowsTheXdgRules) {
    const struct {
        Environment environment;
        const char* file;
    } cases[] = {
        {{{"HOME", "/home/me"}}, "/home/me/.config/autostart/vantlow.desktop"},
        {{{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/autostart/vantlow.desktop"},
        {{{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "cfg"}}, "/home/me/.config/autostart/vantlow.desktop"},
        {{{"HOME", "me"}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AutostartFile(Reader(c.environment)), c.file);
}

}  // namespace
}  // namespace settings_tool
