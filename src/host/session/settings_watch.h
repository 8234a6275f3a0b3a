// host/session: the settings file watched on the one wait, so that a change reaches the
// running copy: once the file has stayed the same for a moment, a change of what it holds
// is reported once, however many writes made it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/core/wait.h"

namespace host::session {

// Follows the file's path from "/" one name at a time, as the kernel resolves it, links
// included (a link's target may come later, or change), and watches with inotify every
// folder on the way for the one name in it that leads on; the file's own folder for the
// file's name, so that a file an editor replaces by a rename counts as much as one
// written in place. Whatever is missing is waited for in the last folder that exists
// (nothing is created). Any change to a name on the way (a folder renamed away or made,
// a link re-pointed) follows the path again. Each event starts the quiet period again (a
// timerfd); when it ends, the file's contents are compared with those last seen, and
// `changed` runs only when they differ: a file rewritten with the same text, or touched,
// changes nothing. A file that appears or goes away is a change, since the program reads
// its defaults without one.
class SettingsWatch final : public WaitSource {
public:
    static constexpr uint32_t kDefaultQuietMs = 500;
    // Links followed on the way, as many as the kernel follows: a loop ends there.
    static constexpr int kMaxLinks = 40;
    // Names looked at on the way, links' targets included, which bounds the watches.
    static constexpr int kMaxSteps = 1024;

    // `file`: an absolute path (a relative one names no folder, and nothing is watched).
    // Watches, then takes its contents: call it before the program reads the file, so
    // nothing written after that read goes unseen.
    SettingsWatch(std::string file, uint32_t quiet_ms, std::function<void()> changed);
    ~SettingsWatch() override = default;
    SettingsWatch(const SettingsWatch&) = delete;
    SettingsWatch& operator=(const SettingsWatch&) = delete;

    // False when inotify or the timer could not be had: nothing is watched, and
    // SetupError() is the error number that said why.
    bool Watching() const { return inotify_.valid() && timer_.valid(); }
    int SetupError() const { return setup_error_; }
    // The folders watched now, in the order the path meets them.
    std::vector<std::string> WatchedFolders() const;

    void WatchDescriptors(std::vector<pollfd>& out) override;
    void DescriptorReady(int fd, short revents) override;

private:
    // One watched folder (one inode, one watch number) and the names in it that matter.
    struct Watched {
        int watch;
        uint32_t events;
        std::string folder;
        std::vector<std::string> names;
    };

    // Follows the path again and watches what it meets now.
    void Rewatch();
    // Watches `folder` for `name` (and `events`) on the walk that builds `folders`.
    void WatchName(std::vector<Watched>& folders, const std::string& folder, const std::string& name,
                   uint32_t events);
    // Takes a walk's watches, dropping those it no longer met.
    void ReplaceWatches(std::vector<Watched> folders, int file_watch);
    void ReadEvents();
    void StartQuietPeriod();
    void Settle();

    std::string file_;
    uint32_t quiet_ms_;
    std::function<void()> changed_;
    UniqueFd inotify_;
    UniqueFd timer_;
    std::vector<Watched> folders_;
    // The file's own inode, which a hard link elsewhere may write to.
    int file_watch_ = -1;
    // A digest of what the program would read: nothing when the file cannot be opened.
    std::optional<uint64_t> contents_;
    int setup_error_ = 0;
};

}  // namespace host::session
