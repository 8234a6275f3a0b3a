// host/views/windowed: the end of a windowed view's lost connection, said once.
#include "host/views/windowed/windowed_view.h"

#include "host/wm/window_manager.h"

namespace host::views {

bool LostConnection::Report(const std::vector<uint64_t>& open_boxes) {
    if (reported_) return false;
    reported_ = true;
    for (uint64_t id : open_boxes) AnswerMessageBox(id, BoxAnswer::Cancel);
    wm::CloseProgram();
    return true;
}

}  // namespace host::views
