// host/session: the settings file watched with inotify along its whole path, and a quiet
// period on the one wait.
#include "host/session/settings_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace host::session {
namespace {

// A folder on the way: the next name in it made, removed, renamed or changed in its mode,
// and the folder itself going away.
constexpr uint32_t kWayEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR;
// The file's folder, besides: the file written in place.
constexpr uint32_t kContentEvents = IN_MODIFY | IN_CLOSE_WRITE;
// The file's own inode: writes to it under another name.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
// What makes the path lead somewhere else from this folder on.
constexpr uint32_t kNameMoved = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

// More than any settings file; beyond it the size alone tells a change.
constexpr std::size_t kDigestLimit = 16u << 20;

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Adds the names of `path` to the names still to be looked at (the first name last), as
// the walk takes them from the back; empty names and "." lead nowhere.
void PushNames(std::string_view path, std::vector<std::string>& names) {
    std::vector<std::string> in_order;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(at, end - at);
        if (!name.empty() && name != ".") in_order.emplace_back(name);
        at = end + 1;
    }
    names.insert(names.end(), in_order.rbegin(), in_order.rend());
}

std::optional<std::string> LinkTarget(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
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
      quiet_ms_(quiet_ms),
      changed_(std::move(changed)),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!inotify_) setup_error_ = errno;
    timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer_ && setup_error_ == 0) setup_error_ = errno;
    if (Watching()) Rewatch();
    contents_ = Digest(file_);
}

std::vector<std::string> SettingsWatch::WatchedFolders() const {
    std::vector<std::string> folders;
    for (const Watched& watched : folders_) folders.push_back(watched.folder);
    return folders;
}

void SettingsWatch::Rewatch() {
    // Each folder is watched before its name is looked at, so a change after the look is
    // an event.
    std::vector<Watched> folders;
    int file_watch = -1;
    std::vector<std::string> names;  // still to look at, the next one last
    if (!file_.empty() && file_[0] == '/') PushNames(file_, names);
    std::string folder = "/";
    int links = 0;
    for (int steps = 0; !names.empty() && steps < kMaxSteps; ++steps) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name == "..") {
            folder = ParentOf(folder);
            continue;
        }
        const bool last = names.empty();
        WatchName(folders, folder, name, kWayEvents | (last ? kContentEvents : 0));
        const std::string path = Join(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) break;  // not there (yet): its folder's watch sees it come
        if (S_ISLNK(st.st_mode)) {
            const std::optional<std::string> target = LinkTarget(path);
            if (!target || ++links > kMaxLinks) break;  // the kernel would not follow it either
            if ((*target)[0] == '/') folder = "/";
            PushNames(*target, names);
            continue;
        }
        if (last) {
            if (S_ISREG(st.st_mode)) file_watch = ::inotify_add_watch(inotify_.get(), path.c_str(), kFileEvents);
            break;
        }
        if (!S_ISDIR(st.st_mode)) break;  // a file where a folder should be
        folder = path;
    }
    ReplaceWatches(std::move(folders), file_watch);
}

void SettingsWatch::WatchName(std::vector<Watched>& folders, const std::string& folder, const std::string& name,
                              uint32_t events) {
    const int watch = ::inotify_add_watch(inotify_.get(), folder.c_str(), events);
    if (watch < 0) return;  // unreadable, or no watches left: the walk goes on past it
    auto known = std::find_if(folders.begin(), folders.end(), [&](const Watched& w) { return w.watch == watch; });
    if (known == folders.end()) {
        folders.push_back({watch, events, folder, {name}});
        return;
    }
    // Met before on this walk: a new mask replaces the old one, so both are asked for.
    known->events |= events;
    ::inotify_add_watch(inotify_.get(), folder.c_str(), known->events);
    if (std::find(known->names.begin(), known->names.end(), name) == known->names.end()) known->names.push_back(name);
}

void SettingsWatch::ReplaceWatches(std::vector<Watched> folders, int file_watch) {
    // The new watches were added before the old ones go: one inode keeps one watch
    // number, so a folder still on the way is never unwatched for a moment.
    for (const Watched& old : folders_) {
        auto same = [&](const Watched& w) { return w.watch == old.watch; };
        if (std::none_of(folders.begin(), folders.end(), same)) ::inotify_rm_watch(inotify_.get(), old.watch);
    }
    if (file_watch_ >= 0 && file_watch_ != file_watch) ::inotify_rm_watch(inotify_.get(), file_watch_);
    folders_ = std::move(folders);
    file_watch_ = file_watch;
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
    bool moved_on = false;  // a name on the way leads elsewhere now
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
                continue;
            }
            if (event.wd == file_watch_) {
                touched = true;
                continue;
            }
            // A watch that the last walk left behind has nothing more to say.
            const int watch = event.wd;
            const auto watched =
                std::find_if(folders_.begin(), folders_.end(), [watch](const Watched& w) { return w.watch == watch; });
            if (watched == folders_.end()) continue;
            if (event.mask & kFolderGone) {
                moved_on = touched = true;
            } else if (std::find(watched->names.begin(), watched->names.end(), entry) != watched->names.end()) {
                touched = true;
                if (event.mask & kNameMoved) moved_on = true;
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
    const std::optional<uint64_t> now = Digest(file_);
    if (now == contents_) return;
    contents_ = now;
    if (changed_) changed_();
}

}  // namespace host::session
