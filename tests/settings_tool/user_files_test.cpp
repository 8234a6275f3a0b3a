// tests/settings_tool: the pieces of path, edit, autostart and check's default screen
// that decide something: the screen the live program would see, the editor's command, and
// the autostart entry's Exec line with its quoting.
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
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

TEST(LiveScreen, ChosenAsTheLiveProgramChoosesItsView) {
    // A fake X: display ":1" answers with a 1024x768 screen, every other is unreachable.
    std::string asked;
    const XScreenQuery x = [&asked](const std::string& name, std::string& why) -> std::optional<Screen> {
        asked = name;
        if (name == ":1") return Screen{1024, 768};
        why = "no X server answers on DISPLAY " + name;
        return std::nullopt;
    };
    const struct {
        const char* what;
        Environment environment;
        int width, height;
        std::string source;
        std::string x_asked;  // the display asked, or "" when X is not asked at all
    } cases[] = {
        {"no display", {}, 480, 640, "the handset's default (DISPLAY is not set)", ""},
        {"an empty DISPLAY is none", {{"DISPLAY", ""}}, 480, 640, "the handset's default (DISPLAY is not set)", ""},
        {"an X server", {{"DISPLAY", ":1"}}, 1024, 768, "the X display :1", ":1"},
        {"x11 asked for", {{"DISPLAY", ":1"}, {"VANTLOW_VIEW", "x11"}}, 1024, 768, "the X display :1", ":1"},
        {"the X screen wins over VANTLOW_SCREEN", {{"DISPLAY", ":1"}, {"VANTLOW_SCREEN", "800x600"}}, 1024, 768,
         "the X display :1", ":1"},
        {"no server there", {{"DISPLAY", ":7"}}, 480, 640,
         "the handset's default (no X server answers on DISPLAY :7)", ":7"},
        {"no server, VANTLOW_SCREEN", {{"DISPLAY", ":7"}, {"VANTLOW_SCREEN", "800x600"}}, 800, 600,
         "VANTLOW_SCREEN's (no X server answers on DISPLAY :7)", ":7"},
        {"the terminal asked for", {{"DISPLAY", ":1"}, {"VANTLOW_VIEW", "terminal"}}, 480, 640,
         "the handset's default (VANTLOW_VIEW=terminal)", ""},
        {"headless with a screen", {{"VANTLOW_VIEW", "none"}, {"VANTLOW_SCREEN", "320x240"}}, 320, 240,
         "VANTLOW_SCREEN's (VANTLOW_VIEW=none)", ""},
        {"a bad VANTLOW_SCREEN is the default", {{"VANTLOW_SCREEN", "0x5000"}}, 480, 640,
         "the handset's default (DISPLAY is not set)", ""},
    };
    for (const auto& c : cases) {
        asked.clear();
        const ScreenChoice choice = LiveProgramScreen(Reader(c.environment), x);
        EXPECT_EQ(choice.screen.width, c.width) << c.what;
        EXPECT_EQ(choice.screen.height, c.height) << c.what;
        EXPECT_EQ(choice.source, c.source) << c.what;
        EXPECT_EQ(asked, c.x_asked) << c.what;
    }
}

TEST(LiveScreen, ParsesOnlyWholeSidesInRange) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"480x640", true, 480, 640}, {"1x1", true, 1, 1},      {"4096x4096", true, 4096, 4096},
        {"4097x10", false, 0, 0},    {"0x10", false, 0, 0},    {"10x", false, 0, 0},
        {"x10", false, 0, 0},        {"10X10", false, 0, 0},   {"-1x10", false, 0, 0},
        {"10x10x10", false, 0, 0},   {"99999999x1", false, 0, 0},
    };
    for (const auto& c : cases) {
        Screen screen{7, 7};
        EXPECT_EQ(ParseScreen(c.text, screen), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(screen.width, c.width) << c.text;
            EXPECT_EQ(screen.height, c.height) << c.text;
        } else {
            EXPECT_EQ(screen.width, 7) << c.text << ": a refused text leaves the screen as it was";
        }
    }
}

bool NoEditorOnPath(const std::string&, const char*) { return false; }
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
    EXPECT_EQ(DesktopTryExecValue("/opt/back\\slash/vantlow"), "/opt/back\\\\slash/vantlow");
}

TEST(Autostart, TheEntryIsThePackagesWithItsExecAndTryExecLines) {
    std::string error;
    const std::string entry = AutostartEntry("/opt/v tools/vantlow", error);
    ASSERT_FALSE(entry.empty()) << error;
    std::string expected(kDesktopEntry);
    const std::size_t exec = expected.find("\nExec=vantlow\n");
    ASSERT_NE(exec, std::string::npos) << "the package's entry runs vantlow from the PATH";
    expected.replace(exec, 14, "\nExec=\"/opt/v tools/vantlow\"\n");
    const std::size_t try_exec = expected.find("\nTryExec=vantlow\n");
    ASSERT_NE(try_exec, std::string::npos) << "the package's entry is skipped without vantlow on the PATH";
    expected.replace(try_exec, 17, "\nTryExec=/opt/v tools/vantlow\n");
    EXPECT_EQ(entry, expected);
    EXPECT_NE(entry.find("\nIcon=vantlow\n"), std::string::npos) << "no icon";

    for (const char* path : {"/opt/new\nline/vantlow", "/opt/tab\tbad\x01/vantlow", "/opt/caf\xE9/vantlow"}) {
        error.clear();
        EXPECT_EQ(AutostartEntry(path, error), "") << path;
        EXPECT_NE(error, "") << path;
    }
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
