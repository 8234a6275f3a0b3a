// host/session: the signals that end the live program through its own close path.
#include "host/session/close_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "host/wm/window_manager.h"

namespace host::session {

CloseSignals::CloseSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGHUP);
    sigprocmask(SIG_BLOCK, &set_, &previous_);
    fd_.reset(::signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC));
    // Without the descriptor nobody would read them: leave the signals their default
    // action rather than blocked for good.
    if (!fd_) sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

CloseSignals::~CloseSignals() {
    fd_.reset();
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void CloseSignals::WatchDescriptors(std::vector<pollfd>& out) {
    if (fd_) out.push_back({fd_.get(), POLLIN, 0});
}

void CloseSignals::DescriptorReady(int fd, short) {
    if (!fd_ || fd != fd_.get()) return;
    bool close = false;
    for (;;) {
        signalfd_siginfo info;
        const ssize_t n = ::read(fd_.get(), &info, sizeof info);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof info)) break;
        close = true;
    }
    if (close) wm::EndProgram();
}

}  // namespace host::session
