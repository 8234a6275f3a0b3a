// views/x11: what changed between the picture a window shows and the next one, so that a
// scrolling graph goes to the X server as a copy inside the window and its new columns,
// not as the whole picture again.
#pragma once

namespace host::views::x11 {

// The next picture is the shown one moved left by `shift` columns (0: not moved), with
// columns `first` up to `end` put anew. Nothing changed when shift is 0 and first == end.
struct PictureChange {
    int shift = 0;
    int first = 0;
    int end = 0;
};

// Compares two pictures of `width` x `height` pixels of 4 bytes, rows `stride` bytes
// apart, trying every shift up to `max_shift`; picks the one that leaves the fewest
// columns to put (no shift on a tie).
PictureChange FindPictureChange(const char* shown, const char* next, int width, int height, int stride,
                                int max_shift);

}  // namespace host::views::x11
