// host/core: UniqueFd, the one owner of a file descriptor the host opens (a socket, a
// kernel file, a signalfd, a terminal): it moves but is never copied, and closes its
// descriptor exactly once, when it is reset, assigned or destroyed.
#pragma once

#include <unistd.h>

namespace host {

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes `fd` over; a negative value (a failed open) owns nothing.
    explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    // The descriptor, or -1; it stays owned here.
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it; the caller owns it now.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes what is owned and takes `fd` over instead. Linux frees the descriptor even
    // when close() fails or is interrupted, so it is never retried.
    void reset(int fd = -1) noexcept {
        if (fd == fd_) return;  // already ours: closing it would leave us holding a stale number
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd < 0 ? -1 : fd;
    }

private:
    int fd_ = -1;
};

}  // namespace host
