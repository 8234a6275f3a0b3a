// views: the live program with no screen at all, for measuring and tests: every message
// box is answered at once with its default button. For a look at what it would show, it
// can write the whole screen to a PNG file after every paint.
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
    void WindowPainted(HWND) override { WriteSnapshot(); }
    void WindowShown(HWND, bool) override { WriteSnapshot(); }
    void WindowMoved(HWND) override { WriteSnapshot(); }

private:
    void WriteSnapshot();

    std::string snapshot_path_;
    bool reported_ = false;
};

}  // namespace host::views
