// tests/session: the module path the live program is told names its settings file
// whatever the folder is called: as it is while the program can take it, else through a
// short alias of the folder, else nothing with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/utf.h"
#include "host/session/program_path.h"

namespace {

using host::session::PlanProgramPath;
using host::session::ProgramModulePath;
using Way = host::session::ProgramPathPlan::Way;

// A module path of exactly `units` UTF-16 units below "/c/", its name "vantlow".
std::string ModulePathOfUnits(std::size_t units, const std::string& letter = "a") {
    std::string path = "/c/";
    for (std::size_t n = path.size() + 8; n < units; ++n) path += letter;
    return path + "/vantlow";
}

TEST(ProgramPath, AsItIsWhileTheProgramTakesItElseThroughItsFolderElseNone) {
    struct Case {
        const char* name;
        std::string module_path;
        Way way;
        std::string folder;   // kThroughFolder
        const char* problem;  // kNone: a part of the reason
    };
    const std::string latin1_home = "/home/j\xf6rg/.config/vantlow";
    const Case cases[] = {
        {"a plain path", "/home/u/.config/vantlow/vantlow", Way::kAsItIs, "", ""},
        {"a folder in UTF-8 beyond ASCII", "/home/j\xc3\xb6rg/.config/vantlow/vantlow", Way::kAsItIs, "", ""},
        {"no path: the program reads nothing", "", Way::kAsItIs, "", ""},
        // The program takes 255 units before ".ini", and counts units, not bytes.
        {"255 units", ModulePathOfUnits(255), Way::kAsItIs, "", ""},
        {"255 units of two bytes each", ModulePathOfUnits(255, "\xc3\xa9"), Way::kAsItIs, "", ""},
        {"256 units", ModulePathOfUnits(256), Way::kThroughFolder, ModulePathOfUnits(256).substr(0, 248), ""},
        {"a folder in Latin-1", latin1_home + "/vantlow", Way::kThroughFolder, latin1_home, ""},
        {"a name in Latin-1", "/opt/vantl\xf6w", Way::kNone, "",
         "/opt/vantl\xf6w.ini cannot be read by vantlow: its name is not UTF-8"},
        {"a name too long for any alias", "/opt/" + std::string(251, 'v'), Way::kNone, "",
         "longer than the 259 UTF-16 units the program takes, and even beside a short alias"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = PlanProgramPath(c.module_path);
        EXPECT_EQ(plan.way, c.way);
        switch (c.way) {
            case Way::kAsItIs: EXPECT_EQ(host::Utf16ToUtf8(plan.path), c.module_path); break;
            case Way::kThroughFolder:
                EXPECT_EQ(plan.folder, c.folder);
                EXPECT_EQ(plan.name, u"vantlow");
                break;
            case Way::kNone: EXPECT_NE(plan.problem.find(c.problem), std::string::npos) << plan.problem; break;
        }
        EXPECT_EQ(plan.problem.empty(), c.way != Way::kNone);
    }
}

struct Scratch {
    Scratch() {
        char name[] = "/tmp/vantlow-program-path-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

std::string Read(const std::string& path) {
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[64];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

TEST(ProgramPath, AnAliasNamesTheFolderThatIsThereWhenTheProgramAsksAndIsNotInherited) {
    Scratch scratch;
    const std::string folder = scratch.path + "/j\xf6rg/vantlow";
    ProgramModulePath module(folder + "/vantlow");
    ASSERT_EQ(module.Problem(), "");
    // Not there yet: the program reads nothing, and the folder is looked for again.
    EXPECT_EQ(module.Path(), u"");
    ASSERT_EQ(::mkdir((scratch.path + "/j\xf6rg").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    if (std::FILE* out = std::fopen((folder + "/vantlow.ini").c_str(), "wb")) {
        std::fputs("settings", out);
        std::fclose(out);
    }

    const std::u16string alias = module.Path();
    ASSERT_EQ(alias.rfind(u"/proc/self/fd/", 0), 0u) << host::Utf16ToUtf8(alias);
    EXPECT_EQ(Read(host::Utf16ToUtf8(alias) + ".ini"), "settings");
    EXPECT_EQ(module.Path(), alias);  // one descriptor for the run
    const int descriptor = std::atoi(host::Utf16ToUtf8(alias).c_str() + 14);
    EXPECT_TRUE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
}

}  // namespace
