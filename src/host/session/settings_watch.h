// host/session: the settings file watched on the one wait, so that a change reaches the
// running copy: once the file has stayed the same for a moment, a change of what it holds
// is reported once, however many writes made it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/unique_fd.h"
#include "host/core/wait.h"

namespace host::session {

// Watches the folder of the file with inotify, so a file an editor replaces by a rename
// counts as much as one written in place; a folder that does not exist yet is waited
// for from its nearest existing parent (nothing is created). A file that is a link is
// watched through it as well. Each event starts the quiet period again (a timerfd); when
// it ends, the file's contents are compared with those last seen, and `changed` runs
// only when they differ: a file rewritten with the same text, or touched, changes nothing.
// A file that appears or goes away is a change, since the program reads its defaults
// without one.
class SettingsWatch final : public WaitSource {
public:
    static constexpr uint32_t kDefaultQuietMs = 500;

    // `file`: an absolute path. Takes its contents now: call it before the program reads the file, so nothing
    // written after that read goes unseen.
    SettingsWatch(std::string file, uint32_t quiet_ms, std::function<void()> changed);
    ~SettingsWatch() override = default;
    SettingsWatch(const SettingsWatch&) = delete;
    SettingsWatch& operator=(const SettingsWatch&) = delete;

    // False when inotify or the timer could not be had: nothing is watched, and
    // SetupError() is the error number that said why.
    bool Watching() const { return inotify_.valid() && timer_.valid(); }
    int SetupError() const { return setup_error_; }
    // The folder watched now: the file's own, or its nearest existing parent.
    const std::string& WatchedFolder() const { return watched_folder_; }

    void WatchDescriptors(std::vector<pollfd>& out) override;
    void DescriptorReady(int fd, short revents) override;

private:
    void Rewatch();
    void WatchFileThroughLink();
    void ReadEvents();
    // The name of the folder below the watched parent that leads to the file's folder.
    std::string_view NextFolderOnTheWay() const;
    void StartQuietPeriod();
    void Settle();

    std::string file_;
    std::string folder_;  // the file's folder
    std::string name_;    // the file's name in it
    uint32_t quiet_ms_;
    std::function<void()> changed_;
    UniqueFd inotify_;
    UniqueFd timer_;
    int folder_watch_ = -1;
    std::string watched_folder_;
    int file_watch_ = -1;
    // A digest of what the program would read: nothing when the file cannot be opened.
    std::optional<uint64_t> contents_;
    int setup_error_ = 0;
};

}  // namespace host::session
