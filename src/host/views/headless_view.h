// views: the live program with no screen at all, for measuring and tests: every message
// box is answered at once with its default button. For a look at what it would show, it
// can write the whole screen to a PNG file once a wake, when something changed.
#pragma once

#include <string>

#include "host/views/live_view.h"

namespace host::views {

class HeadlessView final : public LiveView {
public:
    // `snapshot_path` empty: nothing is written.
    explicit HeadlessView(std::string snapshot_path = {}) : snapshot_path_(std::move(snapshot_path)) {}

    // The screen changes when a window is painted, and also when one is hidden, shown or
    // moved without painting. (At exit the last picture with the meters stays.)
    void WindowPainted(HWND) override { changed_ = true; }
    void WindowShown(HWND, bool) override { changed_ = true; }
    void WindowMoved(HWND) override { changed_ = true; }

    // One snapshot for everything painted since the last wait.
    void BeforeWait() override;

private:
    bool WriteSnapshot();

    std::string snapshot_path_;
    bool changed_ = false;
    bool reported_ = false;
};

}  // namespace host::views
