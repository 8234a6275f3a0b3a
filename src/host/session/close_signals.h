// host/session: SIGINT, SIGTERM and SIGHUP read on the one wait, each closing the live
// program through its own close path.
#pragma once

#include <signal.h>

#include "host/core/unique_fd.h"
#include "host/core/wait.h"

namespace host::session {

// SIGINT, SIGTERM and SIGHUP, taken from their default action and read on the one wait
// (signalfd): each closes the program as its user would, by WM_CLOSE to its main window,
// so its teardown runs. Before the program has a window, the loop is asked to quit.
class CloseSignals final : public WaitSource {
public:
    // Blocks the signals for the process; call before any other thread starts.
    CloseSignals();
    ~CloseSignals() override;  // unblocks them again
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    void WatchDescriptors(std::vector<pollfd>& out) override;
    void DescriptorReady(int fd, short revents) override;

private:
    sigset_t set_;
    sigset_t previous_;
    UniqueFd fd_;
};

}  // namespace host::session
