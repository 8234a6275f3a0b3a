// views/terminal: standard error kept while the view holds its terminal.
#include "host/views/terminal/error_capture.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/core/terminal_device.h"

namespace host::views::terminal {
namespace {

// The capture running now, which an exit() while the view is open still ends: what it
// kept reaches the terminal after the terminal's modes are given back (the exit hooks
// run in reverse order, and this one is registered before the modes' own).
ErrorCapture* g_running = nullptr;
void StopAtExit() {
    if (g_running) g_running->Stop();
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

bool ErrorCapture::Start(int terminal) {
    if (Active() || g_running) return false;
    const std::optional<dev_t> error_device = TerminalDevice(STDERR_FILENO);
    if (!error_device || error_device != TerminalDevice(terminal)) return false;
    int ends[2];
    // Neither end blocks: a flood the view has not read yet is cut rather than stop the
    // one thread that reads it.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    UniqueFd read_end(ends[0]), write_end(ends[1]);
    UniqueFd saved(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    std::fflush(stderr);
    if (!saved || ::dup2(write_end.get(), STDERR_FILENO) < 0) return false;
    saved_ = std::move(saved);
    read_end_ = std::move(read_end);
    kept_.clear();
    partial_.clear();
    newest_.clear();
    lost_ = 0;
    static bool exit_hook_registered = false;
    if (!exit_hook_registered) exit_hook_registered = std::atexit(StopAtExit) == 0;
    g_running = this;
    return true;
}

bool ErrorCapture::Drain() {
    if (!Active()) return false;
    bool whole_line = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(read_end_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t size = static_cast<std::size_t>(n);
        const std::size_t keep = std::min(size, kMaxKept - kept_.size());
        kept_.append(buffer, keep);
        lost_ += size - keep;
        for (std::size_t i = 0; i < size; ++i) {
            if (buffer[i] == '\n') {
                if (newest_.size() == kNewestKept) newest_.pop_front();
                newest_.push_back(std::move(partial_));
                partial_.clear();
                whole_line = true;
            } else if (partial_.size() < kMaxLine) {
                partial_ += buffer[i];
            }
        }
    }
    return whole_line;
}

void ErrorCapture::Stop() {
    if (!Active()) return;
    std::fflush(stderr);
    Drain();
    ::dup2(saved_.get(), STDERR_FILENO);
    saved_.reset();
    read_end_.reset();
    if (g_running == this) g_running = nullptr;
    WriteAll(STDERR_FILENO, kept_.data(), kept_.size());
    if (!kept_.empty() && kept_.back() != '\n') WriteAll(STDERR_FILENO, "\n", 1);
    if (lost_ > 0) {
        const std::string note = "vantlow: " + std::to_string(lost_) + " more bytes of messages were cut\n";
        WriteAll(STDERR_FILENO, note.data(), note.size());
    }
    kept_.clear();
    kept_.shrink_to_fit();
}

}  // namespace host::views::terminal
