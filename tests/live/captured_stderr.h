// tests/live: standard error captured while a test runs, to read what the code under
// test told the user there.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/unique_fd.h"

namespace live_test {

class CapturedStderr {
public:
    CapturedStderr() {
        // Output buffered before the capture is flushed to the real stderr, not into the capture.
        std::fflush(stderr);
        saved_.reset(::dup(STDERR_FILENO));
        // The redirect shares one in-memory file between descriptor 2 and file_; if any step fails
        // only a test failure is added.
        file_.reset(::memfd_create("captured-stderr", MFD_CLOEXEC));
        if (!saved_ || !file_ || ::dup2(file_.get(), STDERR_FILENO) < 0) ADD_FAILURE() << "cannot capture stderr";
    }
    ~CapturedStderr() { Restore(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // The lines written since the capture began.
    std::vector<std::string> Lines() const {
        std::fflush(stderr);
        std::string text;
        char buffer[4096];
        ssize_t got;
        // pread from offset 0 leaves the shared file offset, where stderr keeps writing,
        // untouched.
        for (off_t at = 0; (got = ::pread(file_.get(), buffer, sizeof buffer, at)) > 0; at += got)
            text.append(buffer, static_cast<std::size_t>(got));
        std::vector<std::string> lines;
        std::istringstream stream(text);
        // getline drops each newline and keeps a last line that has none.
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }

    void Restore() {
        // A second Restore, such as the destructor's after an explicit one, does nothing; file_
        // stays open so Lines still works.
        if (!saved_) return;
        std::fflush(stderr);
        ::dup2(saved_.get(), STDERR_FILENO);
        saved_.reset();
    }

private:
    host::UniqueFd saved_;
    host::UniqueFd file_;
};

}  // namespace live_test
