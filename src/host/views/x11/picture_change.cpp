// views/x11: the columns a new picture changed, after the best leftward shift.
#include "host/views/x11/picture_change.h"

#include <algorithm>
#include <cstring>

namespace host::views::x11 {

PictureChange FindPictureChange(const char* shown, const char* next, int width, int height, int stride,
                                int max_shift) {
    PictureChange best{0, 0, width};
    int best_cost = width + 1;
    const int shifts = std::min(max_shift, width - 1);
    for (int shift = 0; shift <= shifts; ++shift) {
        // Column x of the next picture against column x + shift of the shown one; the
        // last `shift` columns are new whatever they hold.
        const int compared = width - shift;
        int first = compared, end = 0;
        for (int y = 0; y < height && (first > 0 || end < compared); ++y) {
            const char* now = next + static_cast<long>(y) * stride;
            const char* was = shown + static_cast<long>(y) * stride + 4L * shift;
            int left = 0;
            while (left < first && std::memcmp(now + 4L * left, was + 4L * left, 4) == 0) ++left;
            if (left == compared) continue;  // the whole row matches
            first = std::min(first, left);
            int right = compared;
            while (right > end && std::memcmp(now + 4L * (right - 1), was + 4L * (right - 1), 4) == 0) --right;
            end = std::max(end, right);
        }
        PictureChange change;
        change.shift = shift;
        if (shift == 0) {
            change.first = first < end ? first : 0;
            change.end = first < end ? end : 0;
        } else {
            change.first = std::min(first, compared);
            change.end = width;
        }
        // A copy costs a request of its own: a shift must save at least a column.
        const int cost = change.end - change.first + (shift > 0 ? 1 : 0);
        if (cost < best_cost) {
            best = change;
            best_cost = cost;
        }
    }
    return best;
}

}  // namespace host::views::x11
