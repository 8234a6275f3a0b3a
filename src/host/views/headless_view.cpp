// views: the live program with no screen at all.
#include "host/views/headless_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/views/png_view.h"
#include "host/wm/window_manager.h"

namespace host::views {

void HeadlessView::BeforeWait() {
    if (!changed_ || snapshot_path_.empty()) return;
    changed_ = false;
    if (WriteSnapshot()) CountFrame();
}

bool HeadlessView::WriteSnapshot() {
    // Written beside and renamed over, so a reader never sees half a file.
    const std::string partial = snapshot_path_ + ".part";
    std::string error;
    if (WritePngFile(partial, wm::ComposeScreen(), 1, error)) {
        if (std::rename(partial.c_str(), snapshot_path_.c_str()) == 0) return true;
        error = std::strerror(errno);
        std::remove(partial.c_str());
    }
    if (!reported_) std::fprintf(stderr, "vantlow: cannot write %s: %s\n", snapshot_path_.c_str(), error.c_str());
    reported_ = true;
    return false;
}

}  // namespace host::views
