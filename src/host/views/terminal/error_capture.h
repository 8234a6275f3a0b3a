// views/terminal: standard error kept while the view holds the terminal that it writes
// to. A line written there would land on the view's alternate screen and be lost with
// it: it goes into a pipe instead, the view shows the newest in its last rows, and all
// of them reach the terminal once the view gives it back (or the process exits).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "host/core/unique_fd.h"

namespace host::views::terminal {

class ErrorCapture {
public:
    ErrorCapture() = default;
    ~ErrorCapture() { Stop(); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // Captures standard error when it is the terminal on `terminal` (by its device);
    // false, with nothing changed, when it is not or the pipe cannot be made.
    bool Start(int terminal);
    bool Active() const { return read_end_.valid(); }
    // The pipe's end to watch on the one wait; -1 while not capturing.
    int Descriptor() const { return read_end_.get(); }
    // Reads what is waiting; true when a whole line came.
    bool Drain();
    // The newest whole lines, the oldest first, without their line breaks.
    static constexpr std::size_t kNewestKept = 3;
    const std::deque<std::string>& NewestLines() const { return newest_; }
    // Gives standard error back and writes what was captured to it. Safe to call twice.
    void Stop();

private:
    // What is kept for the terminal: the start matters most (the fallbacks are said
    // there), so a flood is cut at the end and counted.
    static constexpr std::size_t kMaxKept = 64 * 1024;
    static constexpr std::size_t kMaxLine = 1024;

    UniqueFd saved_;     // standard error as it was: the terminal
    UniqueFd read_end_;  // the pipe that is standard error meanwhile
    std::string kept_;
    std::size_t lost_ = 0;  // bytes past kMaxKept
    std::string partial_;   // the line being written, up to kMaxLine
    std::deque<std::string> newest_;
};

}  // namespace host::views::terminal
