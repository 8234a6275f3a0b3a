// tests/live: the one reader of whole files (kernel files, fixture trees, the settings
// file): its limit, cut or refused, and what it will not read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "fixture_tree.h"
#include "host/devices/live_linux/fs_root.h"

namespace {

using namespace host::live;
using live_test::FixtureTree;

TEST(LiveFileReader, ReadsUpToItsLimitThenCutsOrRefuses) {
    FixtureTree tree;
    const std::string exact(16, 'x'), longer(17, 'y');
    tree.Write("/exact", exact);
    tree.Write("/longer", longer);
    tree.Write("/empty", "");
    tree.MakeFolder("/folder");
    const std::string fifo = tree.Root() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case { const char* name; PastLimit past_limit; std::optional<std::string> expected; };
    const Case cases[] = {
        {"/exact", PastLimit::kCut, exact},
        {"/exact", PastLimit::kRefuse, exact},
        {"/longer", PastLimit::kCut, longer.substr(0, 16)},
        {"/longer", PastLimit::kRefuse, std::nullopt},
        {"/empty", PastLimit::kRefuse, ""},
        {"/missing", PastLimit::kCut, std::nullopt},
        {"/folder", PastLimit::kCut, std::nullopt},
        {"/fifo", PastLimit::kCut, std::nullopt},  // no writer: it must not wait for one
    };
    for (const Case& c : cases) {
        const std::string path = tree.Root() + c.name;
        EXPECT_EQ(ReadFileAt(AT_FDCWD, path.c_str(), 16, c.past_limit), c.expected)
            << c.name << (c.past_limit == PastLimit::kCut ? " cut" : " refused");
    }

    // Below a folder kept open, as sysfs attributes are read.
    OpenFolder folder(FsRoot(tree.Root()), "/");
    EXPECT_EQ(folder.ReadText("exact"), exact);
    EXPECT_EQ(folder.ReadText("longer", 4), "yyyy");
    EXPECT_FALSE(folder.ReadText("fifo"));
}

}  // namespace
