// host/session: the settings file watched with inotify and a quiet period on the one wait.
#include "host/session/settings_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cstring>

namespace host::session {
namespace {

// What can change the file in its folder, and the folder itself going away.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                   IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A missing folder's parent: only a new entry, which may be the next folder on the way.
constexpr uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The file's own inode, reached through a link: writes to it elsewhere.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// More than any settings file; beyond it the size alone tells a change.
constexpr std::size_t kDigestLimit = 16u << 20;

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// FNV-1a over what the program would read; nothing when it cannot open the file.
std::optional<uint64_t> Digest(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    uint64_t hash = 0xcbf29ce484222325ull;
    std::size_t total = 0;
    unsigned char buffer[8192];
    while (total < kDigestLimit) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 0x100000001b3ull;
        total += static_cast<std::size_t>(n);
    }
    return hash ^ static_cast<uint64_t>(st.st_size);
}

}  // namespace

SettingsWatch::SettingsWatch(std::string file, uint32_t quiet_ms, std::function<void()> changed)
    : file_(std::move(file)),
      folder_(ParentOf(file_)),
      name_(file_.substr(file_.rfind('/') + 1)),
      quiet_ms_(quiet_ms),
      changed_(std::move(changed)),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!inotify_) setup_error_ = errno;
    timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer_ && setup_error_ == 0) setup_error_ = errno;
    contents_ = Digest(file_);
    if (Watching()) Rewatch();
}

void SettingsWatch::Rewatch() {
    // The folder, or the nearest parent that exists; the new watch is added before the
    // old one goes, and one inode keeps one watch number.
    std::string path = folder_;
    int watch = -1;
    for (;;) {
        watch = ::inotify_add_watch(inotify_.get(), path.c_str(), path == folder_ ? kFolderEvents : kParentEvents);
        if (watch >= 0 || (errno != ENOENT && errno != ENOTDIR) || path == "/" || path == ".") break;
        path = ParentOf(path);
    }
    if (folder_watch_ >= 0 && folder_watch_ != watch && folder_watch_ != file_watch_)
        ::inotify_rm_watch(inotify_.get(), folder_watch_);
    folder_watch_ = watch;
    watched_folder_ = watch >= 0 ? path : std::string();
    WatchFileThroughLink();
}

void SettingsWatch::WatchFileThroughLink() {
    // Only a link needs it: writes to a file in the folder show in the folder's events.
    struct stat st {};
    int watch = -1;
    if (::lstat(file_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        watch = ::inotify_add_watch(inotify_.get(), file_.c_str(), kFileEvents);
    if (file_watch_ >= 0 && file_watch_ != watch && file_watch_ != folder_watch_)
        ::inotify_rm_watch(inotify_.get(), file_watch_);
    file_watch_ = watch;
}

std::string_view SettingsWatch::NextFolderOnTheWay() const {
    // The watched parent is "/" or a path that folder_ continues with a '/'.
    const std::size_t start = watched_folder_ == "/" ? 1 : watched_folder_.size() + 1;
    if (start > folder_.size() || folder_.compare(0, watched_folder_.size(), watched_folder_) != 0) return {};
    const std::string_view rest = std::string_view(folder_).substr(start);
    return rest.substr(0, rest.find('/'));
}

void SettingsWatch::WatchDescriptors(std::vector<pollfd>& out) {
    if (!Watching()) return;
    out.push_back({inotify_.get(), POLLIN, 0});
    out.push_back({timer_.get(), POLLIN, 0});
}

void SettingsWatch::DescriptorReady(int fd, short) {
    if (!Watching()) return;
    if (fd == inotify_.get()) ReadEvents();
    if (fd == timer_.get()) {
        uint64_t expirations = 0;
        if (::read(timer_.get(), &expirations, sizeof expirations) == sizeof expirations) Settle();
    }
}

void SettingsWatch::ReadEvents() {
    alignas(inotify_event) char buffer[4096];
    bool moved_on = false;  // the folder, or one on the way to it, came or went
    bool touched = false;   // the file may hold something else now
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            const std::size_t room = static_cast<std::size_t>(n - at) - sizeof(inotify_event);
            const std::string_view entry(name, event.len <= room ? ::strnlen(name, event.len) : 0);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);

            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: look at everything again.
                moved_on = touched = true;
            } else if (event.wd == folder_watch_ && watched_folder_ == folder_) {
                if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                    moved_on = touched = true;
                else if (entry == name_)
                    touched = true;
            } else if (event.wd == folder_watch_) {
                // A parent: only the next folder on the way to the file's matters.
                if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) || entry == NextFolderOnTheWay())
                    moved_on = touched = true;
            } else if (event.wd == file_watch_) {
                touched = true;
            }
        }
    }
    if (moved_on) Rewatch();
    if (touched) StartQuietPeriod();
}

void SettingsWatch::StartQuietPeriod() {
    itimerspec when{};
    when.it_value.tv_sec = quiet_ms_ / 1000;
    when.it_value.tv_nsec = static_cast<long>(quiet_ms_ % 1000) * 1000000 + 1;  // never 0, which disarms
    ::timerfd_settime(timer_.get(), 0, &when, nullptr);
}

void SettingsWatch::Settle() {
    // A link may point elsewhere now, or the file be a link where it was none.
    WatchFileThroughLink();
    const std::optional<uint64_t> now = Digest(file_);
    if (now == contents_) return;
    contents_ = now;
    if (changed_) changed_();
}

}  // namespace host::session
