// tests/session: the settings watch reports a change of what the file holds once, a
// quiet moment after the last write, whichever way the file was changed, and keeps
// watching afterwards; writes that change nothing report nothing.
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

constexpr uint32_t kQuietMs = 200;

// Runs the watch's descriptors for `ms` of real time, as the one wait would.
void Pump(SettingsWatch& watch, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        std::vector<pollfd> fds;
        watch.WatchDescriptors(fds);
        if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
        for (const pollfd& p : fds)
            if (p.revents) watch.DescriptorReady(p.fd, p.revents);
    }
}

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

TEST(SettingsWatch, AChangeIsReportedOnceAfterTheLastWriteWhicheverWayItCame) {
    struct Case {
        const char* name;
        // Builds what is there before the watch starts, below the test's folder; the
        // settings file is always "<folder>/cfg/vantlow/vantlow.ini".
        std::function<void(const std::string& folder, const std::string& file)> before;
        std::function<void(SettingsWatch& watch, const std::string& folder, const std::string& file)> change;
        int reports;
    };
    auto existing = [](const std::string& folder, const std::string& file) {
        ASSERT_EQ(::mkdir((folder + "/cfg").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder + "/cfg/vantlow").c_str(), 0755), 0);
        Write(file, "A");
    };
    const Case cases[] = {
        {"ten writes in half a second", existing,
         [](SettingsWatch& watch, const std::string&, const std::string& file) {
             for (int i = 0; i < 10; ++i) {
                 Write(file, "B" + std::to_string(i));
                 Pump(watch, kQuietMs / 4);
             }
         },
         1},
        {"the same text written again", existing,
         [](SettingsWatch& watch, const std::string&, const std::string& file) {
             for (int i = 0; i < 3; ++i) {
                 Write(file, "A");
                 Pump(watch, kQuietMs / 4);
             }
         },
         0},
        {"replaced by a rename, as editors save", existing,
         [](SettingsWatch&, const std::string& folder, const std::string& file) {
             Write(folder + "/cfg/vantlow/.vantlow.ini.swp", "C");
             ASSERT_EQ(::rename((folder + "/cfg/vantlow/.vantlow.ini.swp").c_str(), file.c_str()), 0);
         },
         1},
        {"removed", existing, [](SettingsWatch&, const std::string&, const std::string& file) { ::unlink(file.c_str()); },
         1},
        {"another file of the folder written", existing,
         [](SettingsWatch&, const std::string& folder, const std::string&) { Write(folder + "/cfg/vantlow/other", "D"); },
         0},
        {"the folders made after the start, then the file",
         [](const std::string&, const std::string&) {},
         [](SettingsWatch& watch, const std::string& folder, const std::string& file) {
             EXPECT_EQ(watch.WatchedFolder(), folder);
             ASSERT_EQ(::mkdir((folder + "/cfg").c_str(), 0755), 0);
             ASSERT_EQ(::mkdir((folder + "/cfg/other").c_str(), 0755), 0);
             Pump(watch, 20);
             ASSERT_EQ(::mkdir((folder + "/cfg/vantlow").c_str(), 0755), 0);
             Write(file, "E");
         },
         1},
        {"the folder replaced by another", existing,
         [](SettingsWatch& watch, const std::string& folder, const std::string& file) {
             ASSERT_EQ(::rename((folder + "/cfg/vantlow").c_str(), (folder + "/cfg/old").c_str()), 0);
             Pump(watch, 20);
             ASSERT_EQ(::mkdir((folder + "/cfg/vantlow").c_str(), 0755), 0);
             Write(file, "F");
         },
         1},
        {"a link's target written in its own folder",
         [](const std::string& folder, const std::string& file) {
             ASSERT_EQ(::mkdir((folder + "/cfg").c_str(), 0755), 0);
             ASSERT_EQ(::mkdir((folder + "/cfg/vantlow").c_str(), 0755), 0);
             ASSERT_EQ(::mkdir((folder + "/dotfiles").c_str(), 0755), 0);
             Write(folder + "/dotfiles/vantlow.ini", "A");
             ASSERT_EQ(::symlink((folder + "/dotfiles/vantlow.ini").c_str(), file.c_str()), 0);
         },
         [](SettingsWatch&, const std::string& folder, const std::string&) {
             Write(folder + "/dotfiles/vantlow.ini", "G");
         },
         1},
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
        Pump(watch, kQuietMs / 2);
        EXPECT_EQ(reports, 0);
        Pump(watch, kQuietMs * 2);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(watch.WatchedFolder(), folder.path + "/cfg/vantlow");

        // It still watches: a later change is reported too.
        Write(file, "later");
        Pump(watch, kQuietMs * 3);
        EXPECT_EQ(reports, c.reports + 1);
    }
}

TEST(SettingsWatch, WithoutAnyFolderOnTheWayNothingIsWatchedAndNothingBreaks) {
    int reports = 0;
    SettingsWatch watch("/proc/self/fdinfo/no/such/folder/vantlow.ini", kQuietMs, [&] { ++reports; });
    Pump(watch, 50);
    EXPECT_EQ(reports, 0);
}

}  // namespace
