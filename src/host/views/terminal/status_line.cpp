// views/terminal: the last row's text.
#include "host/views/terminal/status_line.h"

#include <algorithm>

#include "host/core/utf.h"
#include "host/views/terminal/cells.h"

namespace host::views::terminal {
namespace {

// Blank cells between the notice and the hint.
constexpr int kGap = 2;
constexpr std::u32string_view kCut = U"...";

}  // namespace

const char32_t kQuitHint[] = U"q or Esc: quit";

StatusLine LayOutStatusLine(std::string_view notice, bool with_hint, int columns) {
    StatusLine line;
    const int hint_width = static_cast<int>(std::u32string_view(kQuitHint).size());
    line.hint = with_hint && hint_width <= columns;
    // Room for the notice; with 15 columns and the 14-cell hint, 15 - 14 - kGap is -1, so it
    // clamps to 0.
    const int room = std::max(0, line.hint ? columns - hint_width - kGap : columns);
    std::u32string text = CellText(Utf8ToUtf16Lossy(notice));
    // Example with 30 columns and the hint: room is 14, so a 20-cell notice keeps 11 cells plus
    // "...". When room is 3 or less, kept is 0 or below and the notice is dropped whole, with no
    // "...".
    if (static_cast<int>(text.size()) > room) {
        const int kept = room - static_cast<int>(kCut.size());
        text.resize(static_cast<std::size_t>(std::max(kept, 0)));
        if (kept > 0) text += kCut;
    }
    if (line.hint) {
        // The text is at most room cells here, so this only pads with spaces, leaving at least
        // kGap blanks before the hint at the right edge.
        text.resize(static_cast<std::size_t>(columns - hint_width), U' ');
        text += kQuitHint;
    }
    line.text = std::move(text);
    return line;
}

}  // namespace host::views::terminal
