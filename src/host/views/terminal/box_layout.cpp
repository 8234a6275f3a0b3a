// views/terminal: message box layout.
#include "host/views/terminal/box_layout.h"

#include "host/views/terminal/cells.h"

#include <algorithm>

namespace host::views::terminal {
namespace {

// The low four bits of a box type choose its buttons.
constexpr unsigned kButtonsMask = 0x0F;

}  // namespace

// Returns false only for Escape on a Yes/No box, which then stays open; Enter answers whatever
// host::DefaultAnswer gives for the type.
bool AnswerForKey(unsigned type, bool escape, host::BoxAnswer& answer) {
    const unsigned buttons = type & kButtonsMask;
    if (!escape) {
        answer = host::DefaultAnswer(type);
        return true;
    }
    if (buttons == MB_YESNO) return false;
    answer = buttons == MB_OK ? host::BoxAnswer::Ok : host::BoxAnswer::Cancel;
    return true;
}

BoxLayout LayOutBox(const MessageBoxRequest& box, int columns, int rows, int used_rows) {
    BoxLayout layout;
    std::vector<std::u32string> lines;
    std::u16string_view rest = box.text;
    // Splits at each '\n' and drops a '\r' before it, so "a\r\nb" gives two lines and an empty
    // text gives one empty line.
    for (;;) {
        const std::size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(CellText(line));
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // A text that ends in a line break has no empty last line to show.
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();

    const unsigned buttons = box.type & kButtonsMask;
    struct Label {
        const char32_t* text;
        host::BoxAnswer answer;
    };
    std::vector<Label> labels;
    // Any button set other than OK alone or Yes/No gets OK and Cancel; Yes answers Ok and No
    // answers Cancel.
    if (buttons == MB_OK) labels = {{U"[ OK ]", host::BoxAnswer::Ok}};
    else if (buttons == MB_YESNO) labels = {{U"[ Yes ]", host::BoxAnswer::Ok}, {U"[ No ]", host::BoxAnswer::Cancel}};
    else labels = {{U"[ OK ]", host::BoxAnswer::Ok}, {U"[ Cancel ]", host::BoxAnswer::Cancel}};
    std::u32string button_row;
    std::vector<std::pair<int, int>> spans;  // start and width of each label in button_row
    for (const Label& label : labels) {
        if (!button_row.empty()) button_row += U' ';
        const std::u32string_view text = label.text;
        spans.emplace_back(static_cast<int>(button_row.size()), static_cast<int>(text.size()));
        button_row += text;
    }

    const std::u32string caption = CellText(box.caption);
    // The caption needs two more cells for the spaces around it in the top edge. With caption
    // "Note", one line "Hi" and the 17-cell "[ OK ] [ Cancel ]", inner is 19 after the margins and
    // the width 21.
    int inner = static_cast<int>(std::max(caption.size() + 2, button_row.size()));
    for (const std::u32string& line : lines) inner = std::max(inner, static_cast<int>(line.size()));
    inner += 2;  // a space of margin on each side
    // Never wider than the terminal, and never narrower than the two frame columns.
    layout.width = std::max(2, std::min(inner + 2, columns));
    const int inside = layout.width - 2;

    auto framed = [&](std::u32string_view text, int indent) {
        std::u32string row(std::size_t(layout.width), U' ');
        row.front() = U'|';
        row.back() = U'|';
        // The indent counts from the first cell inside the frame; text past `inside` is cut.
        for (std::size_t i = 0; i < text.size() && indent + int(i) < inside; ++i) row[1 + indent + i] = text[i];
        return row;
    };
    std::u32string top(std::size_t(layout.width), U'-');
    top.front() = U'+';
    top.back() = U'+';
    // The caption, with a space on each side, starts two cells in and stops before the right
    // corner.
    for (std::size_t i = 0; i < caption.size() + 2 && 2 + int(i) < layout.width - 1; ++i)
        top[2 + i] = i == 0 || i == caption.size() + 1 ? U' ' : caption[i - 1];
    layout.rows.push_back(top);
    for (const std::u32string& line : lines) layout.rows.push_back(framed(line, 1));
    layout.rows.push_back(framed(U"", 0));
    // Centres the buttons: 19 cells inside and a 17-cell row give an indent of 1.
    const int button_indent = std::max(0, (inside - static_cast<int>(button_row.size())) / 2);
    layout.rows.push_back(framed(button_row, button_indent));
    // The bottom edge keeps the top's corners, with the caption overwritten by dashes.
    std::u32string bottom = top;
    std::fill(bottom.begin() + 1, bottom.end() - 1, U'-');
    layout.rows.push_back(bottom);

    // The caption edge, one row a line, a blank row, the button row and the bottom edge: text
    // lines plus four.
    const int height = static_cast<int>(layout.rows.size());
    layout.column = std::max(0, (columns - layout.width) / 2);
    // Below the meters, with a blank row between, when it fits; else in the middle.
    if (used_rows + 1 + height <= rows) layout.row = used_rows + 1;
    else layout.row = std::max(0, (rows - height) / 2);

    // The button row is second from the bottom.
    const int button_row_index = height - 2;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int start = 1 + button_indent + spans[i].first;
        // A button's cells stop before the right frame column.
        const int visible = std::min(spans[i].second, layout.width - 1 - start);
        if (visible <= 0) continue;  // cut off by a narrow terminal: Enter or Escape still answer
        layout.buttons.push_back(
            BoxButton{labels[i].answer, layout.column + start, layout.row + button_row_index, visible});
    }
    return layout;
}

}  // namespace host::views::terminal
