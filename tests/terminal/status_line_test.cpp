// tests/terminal: the view's last row: a notice at the left, cut to fit, and the quit
// keys at the right when they are offered and fit.
#include <gtest/gtest.h>

#include <string>

#include "host/core/utf.h"
#include "host/views/terminal/status_line.h"

namespace terminal_test {
namespace {

using host::views::terminal::LayOutStatusLine;

// LayOutStatusLine returns the row as code points, plus whether the quit keys were placed.
TEST(StatusLine, NoticeAtTheLeftCutToFitAndTheQuitKeysAtTheRight) {
    struct Case {
        const char* name;
        std::string notice;
        bool with_hint;
        int columns;
        std::string row;  // UTF-8
        bool hint;
    };
    // The keys take 14 cells. At 30 columns, "vantlow: ok" (11 cells) gets 5 spaces before them. A
    // long notice is cut to 11 cells plus "..." so that two spaces remain before the keys. When
    // the keys do not fit, the notice shows alone. When the keys fill the line exactly, the notice
    // is dropped. With 2 columns there is no room for "...", so nothing shows. Unlike the box, a
    // tab here becomes '?'.
    const Case cases[] = {
        {"nothing to say", "", false, 30, "", false},
        {"the keys alone", "", true, 20, "      q or Esc: quit", true},
        {"a notice and the keys", "vantlow: ok", true, 30, "vantlow: ok     q or Esc: quit", true},
        {"a long notice is cut before the keys", "vantlow: no X server answers", true, 30,
         "vantlow: no...  q or Esc: quit", true},
        {"a box waits: no keys", "vantlow: no X server answers", false, 20, "vantlow: no X ser...", false},
        {"too narrow for the keys", "abc", true, 13, "abc", false},
        {"the keys exactly", "abc", true, 14, "q or Esc: quit", true},
        {"no room for a cut notice", "abcdef", false, 2, "", false},
        {"Latin stays, the rest is one cell of '?'", "caf\xC3\xA9 \xE2\x9C\x93\t!", false, 20,
         "caf\xC3\xA9 ? !", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = LayOutStatusLine(c.notice, c.with_hint, c.columns);
        std::string row;
        // The code points are turned back into UTF-8 to compare with the literals.
        for (char32_t ch : line.text) host::AppendUtf8(ch, row);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(line.hint, c.hint);
        // The row is never longer than the terminal is wide.
        EXPECT_LE(static_cast<int>(line.text.size()), c.columns);
    }
}

}  // namespace
}  // namespace terminal_test
