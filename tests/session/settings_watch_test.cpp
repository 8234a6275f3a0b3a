// tests/session: the settings watch reports a change of what the file holds once, a
// quiet moment after the last write, whichever way the file or a folder or link on its
// path was changed, watches just the folders on that path, and keeps watching
// afterwards; writes that change nothing report nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/session/settings_watch.h"

namespace {

using host::session::SettingsWatch;

// The quiet period handed to the watch; the pumps below are fractions or multiples of it, such as
// kQuietMs / 4 = 50 ms between writes, which keeps each write inside the previous one's quiet
// period.
constexpr uint32_t kQuietMs = 200;

// Runs the watch's descriptors for `ms` of real time, as the one wait would.
void Pump(SettingsWatch& watch, int ms) {
    // A steady clock, so the real-time budget is unaffected by changes to the wall clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        std::vector<pollfd> fds;
        // The descriptor list is rebuilt each round, since the watch can add or drop descriptors
        // as folders on the path appear or vanish.
        watch.WatchDescriptors(fds);
        // On timeout the loop starts again, recomputes the time left, and returns at zero; reports
        // can only arrive through DescriptorReady, so the quiet period must end on one of the
        // watch's own descriptors.
        if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
        for (const pollfd& p : fds)
            if (p.revents) watch.DescriptorReady(p.fd, p.revents);
    }
}

// ASSERT_TRUE in a void helper leaves only this helper, not the calling test.
void Write(const std::string& path, const std::string& text) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out) << path;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

struct Folder {
    Folder() {
        char name[] = "/tmp/vantlow-watch-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

// Makes the folder and its missing parents.
void MakeFolders(const std::string& folder) {
    // Starts past the leading slash and mkdirs each prefix, ignoring errors so existing ones pass;
    // "/tmp/x/cfg" makes "/tmp", "/tmp/x", then the whole path, where end is npos and the loop
    // stops.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        ::mkdir(folder.substr(0, end).c_str(), 0755);
        if (end == std::string::npos) break;
    }
}

void Link(const std::string& target, const std::string& link) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

// The folders from "/" down to `folder`'s parent, as the watch meets them.
std::vector<std::string> FoldersAbove(const std::string& folder) {
    // For "/tmp/vantlow-watch-ab" this gives {"/", "/tmp"}: the folder itself is never included,
    // so callers append it.
    std::vector<std::string> folders{"/"};
    for (std::size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1))
        folders.push_back(folder.substr(0, end));
    return folders;
}

TEST(SettingsWatch, AChangeIsReportedOnceAfterTheLastWriteWhicheverWayItCame) {
    struct Case {
        const char* name;
        // Builds what is there before the watch starts, below the test's folder; the
        // settings file is always "<folder>/cfg/vantlow/vantlow.ini".
        std::function<void(const std::string& folder, const std::string& file)> before;
        std::function<void(SettingsWatch& watch, const std::string& folder, const std::string& file)> change;
        int reports;
        // The folders watched at the end, below the test's folder ("" is the folder itself).
        std::vector<std::string> watched;
    };
    // The usual starting state: every folder on the path exists and the file holds "A".
    auto existing = [](const std::string& folder, const std::string& file) {
        MakeFolders(folder + "/cfg/vantlow");
        Write(file, "A");
    };
    // The test folder and the two folders below it down to the file's folder.
    const std::vector<std::string> plain{"", "/cfg", "/cfg/vantlow"};
    const Case cases[] = {
        {"ten writes in half a second", existing,
         [](SettingsWatch& watch, const std::string&, const std::string& file) {
             // Ten writes 50 ms apart span about 500 ms, each landing before the previous one's
             // quiet period ends, so only one report follows.
             for (int i = 0; i < 10; ++i) {
                 Write(file, "B" + std::to_string(i));
                 Pump(watch, kQuietMs / 4);
             }
         },
         1, plain},
        {"the same text written again", existing,
         [](SettingsWatch& watch, const std::string&, const std::string& file) {
             // The text stays "A", the same as before the start, so the watch must compare content
             // rather than count file events.
             for (int i = 0; i < 3; ++i) {
                 Write(file, "A");
                 Pump(watch, kQuietMs / 4);
             }
         },
         0, plain},
        {"a real change, then the same text saved again and touched", existing,
         [](SettingsWatch& watch, const std::string&, const std::string& file) {
             // Pumping twice the quiet period lets the first change report before the identical
             // rewrite and the timestamp touch, which must add nothing.
             Write(file, "B");
             Pump(watch, kQuietMs * 2);
             Write(file, "B");
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0);
         },
         1, plain},
        {"replaced by a rename, as editors save", existing,
         [](SettingsWatch&, const std::string& folder, const std::string& file) {
             // The swap file is in the watched folder but is not the settings file; only the
             // rename onto the settings path changes what it holds.
             Write(folder + "/cfg/vantlow/.vantlow.ini.swp", "C");
             ASSERT_EQ(::rename((folder + "/cfg/vantlow/.vantlow.ini.swp").c_str(), file.c_str()), 0);
         },
         1, plain},
        {"removed", existing, [](SettingsWatch&, const std::string&, const std::string& file) { ::unlink(file.c_str()); },
         1, plain},
        {"another file of the folder written", existing,
         [](SettingsWatch&, const std::string& folder, const std::string&) { Write(folder + "/cfg/vantlow/other", "D"); },
         0, plain},
        {"the folders made after the start, then the file",
         [](const std::string&, const std::string&) {},
         [](SettingsWatch& watch, const std::string& folder, const std::string& file) {
             // Waited for in the last folder that exists.
             std::vector<std::string> waiting = FoldersAbove(folder);
             // With "cfg" missing, the watch waits in the deepest folder that exists, here the
             // test folder itself.
             waiting.push_back(folder);
             EXPECT_EQ(watch.WatchedFolders(), waiting);
             ASSERT_EQ(::mkdir((folder + "/cfg").c_str(), 0755), 0);
             // A sibling folder off the path must not be added to the watch.
             ASSERT_EQ(::mkdir((folder + "/cfg/other").c_str(), 0755), 0);
             // Lets the watch move down into "cfg" before "vantlow" is made inside it.
             Pump(watch, 20);
             ASSERT_EQ(::mkdir((folder + "/cfg/vantlow").c_str(), 0755), 0);
             Write(file, "E");
         },
         1, plain},
        {"the folder replaced by another", existing,
         [](SettingsWatch& watch, const std::string& folder, const std::string& file) {
             // After the rename the watch must let go of the moved folder and pick up the new one
             // made at the old name.
             ASSERT_EQ(::rename((folder + "/cfg/vantlow").c_str(), (folder + "/cfg/old").c_str()), 0);
             Pump(watch, 20);
             ASSERT_EQ(::mkdir((folder + "/cfg/vantlow").c_str(), 0755), 0);
             Write(file, "F");
         },
         1, plain},
        {"the configuration folder renamed away", existing,
         [](SettingsWatch&, const std::string& folder, const std::string&) {
             // Once "cfg" has been renamed away, the only folder left on the path below the test
             // folder is the folder itself.
             ASSERT_EQ(::rename((folder + "/cfg").c_str(), (folder + "/cfg.old").c_str()), 0);
         },
         1, {""}},
        {"a link's target written in its own folder",
         [](const std::string& folder, const std::string& file) {
             MakeFolders(folder + "/cfg/vantlow");
             MakeFolders(folder + "/dotfiles");
             Write(folder + "/dotfiles/vantlow.ini", "A");
             // Writing through the link changes the target in "dotfiles", so the target's folder
             // is watched as well.
             Link(folder + "/dotfiles/vantlow.ini", file);
         },
         [](SettingsWatch&, const std::string& folder, const std::string&) {
             Write(folder + "/dotfiles/vantlow.ini", "G");
         },
         1, {"", "/cfg", "/cfg/vantlow", "/dotfiles"}},
        {"a linked folder pointed elsewhere, as ln -sfn does",
         [](const std::string& folder, const std::string&) {
             MakeFolders(folder + "/cfg");
             MakeFolders(folder + "/dotfiles/a");
             MakeFolders(folder + "/dotfiles/b");
             Write(folder + "/dotfiles/a/vantlow.ini", "A");
             Write(folder + "/dotfiles/b/vantlow.ini", "H");
             // The old link is later swapped atomically for one to "b", so afterwards "b" is
             // watched and "a" is not.
             Link(folder + "/dotfiles/a", folder + "/cfg/vantlow");
         },
         [](SettingsWatch&, const std::string& folder, const std::string&) {
             // The new link is made under a temporary name, then renamed over "cfg/vantlow" in one
             // step.
             Link(folder + "/dotfiles/b", folder + "/cfg/.vantlow.new");
             ASSERT_EQ(::rename((folder + "/cfg/.vantlow.new").c_str(), (folder + "/cfg/vantlow").c_str()), 0);
         },
         1, {"", "/cfg", "/dotfiles", "/dotfiles/b"}},
        {"a linked file whose target is made later",
         [](const std::string& folder, const std::string& file) {
             MakeFolders(folder + "/cfg/vantlow");
             // The relative target resolves from the link's own folder:
             // "cfg/vantlow/../../dotfiles" is the test folder's "dotfiles".
             Link("../../dotfiles/vantlow.ini", file);
         },
         [](SettingsWatch& watch, const std::string& folder, const std::string&) {
             ASSERT_EQ(::mkdir((folder + "/dotfiles").c_str(), 0755), 0);
             Pump(watch, 20);
             Write(folder + "/dotfiles/vantlow.ini", "I");
         },
         1, {"", "/cfg", "/cfg/vantlow", "/dotfiles"}},
        {"a linked folder whose target is made later",
         [](const std::string& folder, const std::string&) {
             MakeFolders(folder + "/cfg");
             Link(folder + "/dotfiles/vantlow", folder + "/cfg/vantlow");
         },
         [](SettingsWatch&, const std::string& folder, const std::string&) {
             MakeFolders(folder + "/dotfiles/vantlow");
             Write(folder + "/dotfiles/vantlow/vantlow.ini", "J");
         },
         1, {"", "/cfg", "/dotfiles", "/dotfiles/vantlow"}},
        {"a loop of links, then a folder in its place",
         [](const std::string& folder, const std::string&) {
             MakeFolders(folder + "/cfg");
             // Two links that point at each other; the watch must still start and keep watching
             // "cfg" until the loop is replaced.
             Link("loop", folder + "/cfg/vantlow");
             Link("vantlow", folder + "/cfg/loop");
         },
         [](SettingsWatch& watch, const std::string& folder, const std::string& file) {
             Pump(watch, 20);
             ASSERT_EQ(::unlink((folder + "/cfg/vantlow").c_str()), 0);
             ASSERT_EQ(::mkdir((folder + "/cfg/vantlow").c_str(), 0755), 0);
             Write(file, "K");
         },
         1, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string file = folder.path + "/cfg/vantlow/vantlow.ini";
        c.before(folder.path, file);
        int reports = 0;
        SettingsWatch watch(file, kQuietMs, [&] { ++reports; });
        ASSERT_TRUE(watch.Watching());
        c.change(watch, folder.path, file);
        // Nothing before the file has been quiet for the whole period.
        const int before_quiet = reports;
        Pump(watch, kQuietMs / 2);
        EXPECT_EQ(reports, before_quiet);
        Pump(watch, kQuietMs * 2);
        EXPECT_EQ(reports, c.reports);
        // The expected folders: those above the test folder, then each listed suffix below it.
        std::vector<std::string> watched = FoldersAbove(folder.path);
        for (const std::string& below : c.watched) watched.push_back(folder.path + below);
        EXPECT_EQ(watch.WatchedFolders(), watched);

        // It still watches: a later change is reported too.
        MakeFolders(folder.path + "/cfg/vantlow");
        Write(file, "later");
        // Three quiet periods are enough for the later write to be reported once more.
        Pump(watch, kQuietMs * 3);
        EXPECT_EQ(reports, c.reports + 1);
    }
}

TEST(SettingsWatch, APathWithoutAFolderOnTheWayWatchesNothingAndReportsNothing) {
    // None of these paths starts with "/", so there is no folder to watch; the watch still says it
    // is watching but never reports.
    for (const char* path : {"", "vantlow.ini", "cfg/vantlow/vantlow.ini"}) {
        SCOPED_TRACE(path);
        int reports = 0;
        SettingsWatch watch(path, kQuietMs, [&] { ++reports; });
        EXPECT_TRUE(watch.Watching());
        EXPECT_TRUE(watch.WatchedFolders().empty());
        Pump(watch, 50);
        EXPECT_EQ(reports, 0);
    }
}

}  // namespace
