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
    explicit HeadlessView(std::string snapshot_path = {}, int zoom = 1)
        : snapshot_path_(std::move(snapshot_path)), zoom_(zoom) {}

    void WindowPainted(HWND window) override;

private:
    std::string snapshot_path_;
    int zoom_;
    bool reported_ = false;
};

}  // namespace host::views
