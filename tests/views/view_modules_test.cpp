// tests/views: the loader of view modules: a module of this interface version is found
// beside the executable or in its tree's library folder and its entry handed out; one of
// another version, or of none, is refused with a line naming it and both versions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/views/choice/view_modules.h"

namespace host::views {
namespace {

const std::string kVersion = std::to_string(kViewModuleInterfaceVersion);

TEST(ViewModules, OnlyAModuleOfThisInterfaceVersionIsCalled) {
    const struct {
        const char* path;
        std::string error;  // empty: loaded
    } cases[] = {
        {TEST_VIEW_MODULE_CURRENT, ""},
        {TEST_VIEW_MODULE_NEWER,
         std::string("the Test view's module ") + TEST_VIEW_MODULE_NEWER + " is of interface version " +
             std::to_string(kViewModuleInterfaceVersion + 1) + ", not the version " + kVersion +
             " this vantlow loads"},
        {TEST_VIEW_MODULE_UNVERSIONED,
         std::string("the Test view's module ") + TEST_VIEW_MODULE_UNVERSIONED +
             " is of no interface version, not the version " + kVersion + " this vantlow loads"},
        {"/nonexistent/vantlow-test.so", "the Test view cannot be loaded from /nonexistent/vantlow-test.so: "},
    };
    for (const auto& c : cases) {
        std::string error;
        const ViewModuleEntries entries = LoadViewModuleAt(c.path, "Test", error);
        if (c.error.empty()) {
            ASSERT_TRUE(entries) << c.path << ": " << error;
            std::string why;
            EXPECT_EQ(entries.open(&why), nullptr);
            EXPECT_EQ(why, "the test module's view opens nowhere");
            std::string said;
            EXPECT_EQ(entries.desktop_scale(&said), 0);
            EXPECT_EQ(said, "the test module's display tells no scale");
        } else {
            EXPECT_FALSE(entries) << c.path;
            EXPECT_EQ(entries.desktop_scale, nullptr) << c.path;
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.path;
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        }
    }
}

// A scratch tree: TREE/bin for the executable, TREE/lib/vantlow for the modules.
class ModuleTree : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantlow-modules-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        tree_ = pattern;
        std::filesystem::create_directories(tree_ + "/bin");
        std::filesystem::create_directories(tree_ + "/lib/vantlow");
    }
    void TearDown() override { std::filesystem::remove_all(tree_); }
    void Place(const char* module, const std::string& where) { std::filesystem::copy_file(module, tree_ + where); }
    std::string tree_;
};

TEST_F(ModuleTree, BesideTheExecutableFirstThenInTheLibraryFolder) {
    const std::string executable = tree_ + "/bin/vantlow";
    std::string error;
    EXPECT_FALSE(LoadViewModule(executable, "Test", "vantlow-test.so", error));
    EXPECT_EQ(error, "the Test view's module is missing: tried " + tree_ + "/bin/vantlow-test.so and " + tree_ +
                         "/bin/../lib/vantlow/vantlow-test.so");

    Place(TEST_VIEW_MODULE_CURRENT, "/lib/vantlow/vantlow-test.so");
    EXPECT_TRUE(LoadViewModule(executable, "Test", "vantlow-test.so", error)) << error;

    // The first one there is the one meant: a stale one beside the executable is refused,
    // not passed over for the library folder's.
    Place(TEST_VIEW_MODULE_NEWER, "/bin/vantlow-test.so");
    error.clear();
    EXPECT_FALSE(LoadViewModule(executable, "Test", "vantlow-test.so", error));
    EXPECT_NE(error.find(tree_ + "/bin/vantlow-test.so is of interface version"), std::string::npos) << error;
}

}  // namespace
}  // namespace host::views
