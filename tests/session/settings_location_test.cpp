// tests/session: where the live program's settings file is, for each environment.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "host/session/settings_location.h"

namespace {

using host::session::LocateSettings;
using host::session::SettingsFileOf;

// Only the portable folder gets a vantlow.ini, so the executable's folder decides whether the file
// beside it wins over HOME and XDG_CONFIG_HOME.
TEST(SettingsLocation, BesideTheExecutableElseTheUsersConfigurationFolder) {
    char folder_template[] = "/tmp/vantlow-location-XXXXXX";
    const std::string folder = ::mkdtemp(folder_template);
    const std::string portable = folder + "/portable";
    const std::string installed = folder + "/installed";
    ASSERT_EQ(::mkdir(portable.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(installed.c_str(), 0755), 0);
    // An empty file is enough: only whether a file is beside the executable matters, not what it
    // holds.
    std::FILE* ini = std::fopen((portable + "/vantlow.ini").c_str(), "w");
    ASSERT_TRUE(ini);
    std::fclose(ini);

    struct Case {
        const char* name;
        std::string executable;
        std::map<std::string, std::string> environment;
        std::string file;
    };
    const Case cases[] = {
        {"a portable copy wins", portable + "/vantlow", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
         portable + "/vantlow.ini"},
        {"the XDG folder", installed + "/vantlow", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
         "/cfg/vantlow/vantlow.ini"},
        {"the default folder", installed + "/vantlow", {{"HOME", "/home/u"}}, "/home/u/.config/vantlow/vantlow.ini"},
        {"an empty XDG_CONFIG_HOME", installed + "/vantlow", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}},
         "/home/u/.config/vantlow/vantlow.ini"},
        {"a relative XDG_CONFIG_HOME is ignored", installed + "/vantlow",
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}}, "/home/u/.config/vantlow/vantlow.ini"},
        {"no home folder", installed + "/vantlow", {}, installed + "/vantlow.ini"},
        {"a folder named vantlow.ini beside is no file", folder + "/vantlow", {{"HOME", "/home/u"}},
         "/home/u/.config/vantlow/vantlow.ini"},
    };
    // The directory named vantlow.ini in the top folder sits beside the last case's executable,
    // which must still fall through to the HOME default.
    ASSERT_EQ(::mkdir((folder + "/vantlow.ini").c_str(), 0755), 0);
    for (const Case& c : cases) {
        // Unset variables come back as nullptr, so "no home folder" sees HOME as unset rather than
        // empty, and the answer falls back to the executable's folder.
        const auto location = LocateSettings(c.executable, [&](const char* name) -> const char* {
            auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(location.file, c.file) << c.name;
        // The module path reported must map back to the same file, so the two fields of a location
        // never disagree.
        EXPECT_EQ(SettingsFileOf(location.module_path), location.file) << c.name;
        // Every case, fallback included, must say why its location was chosen.
        EXPECT_FALSE(location.reason.empty()) << c.name;
    }
    std::system(("rm -rf " + folder).c_str());
}

TEST(SettingsLocation, TheFileIsTheModulesNameWithIniForItsExtensionAsTheProgramMakesIt) {
    EXPECT_EQ(SettingsFileOf("/usr/bin/vantlow"), "/usr/bin/vantlow.ini");
    // The dot in the folder "v.1" is not taken for an extension; only the last path component
    // counts.
    EXPECT_EQ(SettingsFileOf("/opt/v.1/vantlow"), "/opt/v.1/vantlow.ini");
    EXPECT_EQ(SettingsFileOf("/x/Vantlow.exe"), "/x/Vantlow.ini");
    // The name's last dot starts the extension: "prog.tar.gz" keeps ".tar" and only ".gz" becomes
    // ".ini".
    EXPECT_EQ(SettingsFileOf("/x/prog.tar.gz"), "/x/prog.tar.ini");
    // The program takes a name's first dot for its extension too, and a backslash for a separator.
    EXPECT_EQ(SettingsFileOf("/x/.vantlow"), "/x/.ini");
    // The dot lies before the backslash, so the last component "vantlow" has none and ".ini" is
    // appended.
    EXPECT_EQ(SettingsFileOf("/x/a.b\\vantlow"), "/x/a.b\\vantlow.ini");
    // A bare name with no folder still gets ".ini" appended.
    EXPECT_EQ(SettingsFileOf("vantlow"), "vantlow.ini");
}

}  // namespace
