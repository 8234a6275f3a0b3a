// views/terminal: a message box as text: a frame with the caption in its top edge, the
// box's lines, and its buttons, placed below the meters or, when there is no room there,
// in the middle of the terminal.
#pragma once

#include <string>
#include <vector>

#include "host/core/view.h"

namespace host::views::terminal {

struct BoxButton {
    host::BoxAnswer answer = host::BoxAnswer::Ok;
    int column = 0;  // first cell of "[ OK ]", in terminal cells
    int row = 0;
    int width = 0;
};

struct BoxLayout {
    int column = 0;  // top-left cell of the frame
    int row = 0;
    int width = 0;  // cells, frame included
    std::vector<std::u32string> rows;  // the text of each row of the box, frame included
    std::vector<BoxButton> buttons;
};

// Lays out `box` on a terminal of `columns` x `rows` cells whose top `used_rows` rows show
// the meters. Text that does not fit is cut; characters a terminal may draw wider than
// one cell (or control characters) become '?'.
BoxLayout LayOutBox(const MessageBoxRequest& box, int columns, int rows, int used_rows);

// What the keys answer: Enter presses the default button (OK, or the second button when
// the box asks for it with MB_DEFBUTTON2); Escape is Cancel, except on a box with OK alone,
// where it is OK, and on a Yes/No box, which has no Cancel and ignores it.
bool AnswerForKey(unsigned type, bool escape, host::BoxAnswer& answer);

}  // namespace host::views::terminal
