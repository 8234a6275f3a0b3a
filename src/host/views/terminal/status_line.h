// views/terminal: a row of the view's last ones: a line the host wrote on standard error
// while the view held the terminal, and, in the last row, the keys that end the view.
#pragma once

#include <string>
#include <string_view>

namespace host::views::terminal {

// What the last row says about the keys that end the view (q, Escape; Ctrl-C too).
extern const char32_t kQuitHint[];

struct StatusLine {
    std::u32string text;  // the whole row, or empty: nothing to say
    bool hint = false;    // the row ends with kQuitHint
};

// The row of a terminal `columns` cells wide: `notice` (UTF-8) at the left, cut to fit
// and then ending in "...", and kQuitHint at the right when `with_hint` and it fits.
StatusLine LayOutStatusLine(std::string_view notice, bool with_hint, int columns);

}  // namespace host::views::terminal
