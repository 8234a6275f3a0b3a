// views/terminal: the cell grid and its encoder into escape sequences.
#include "host/views/terminal/cells.h"

#include <algorithm>

namespace host::views::terminal {

// Negative sizes become 0; assign reuses the vector's existing capacity.
void CellGrid::Reset(int columns, int rows) {
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    cells_.assign(std::size_t(columns_) * rows_, Cell{});
}

void CellGrid::DrawImage(const host::Image& image, int column, int row) {
    if (image.width <= 0 || image.height <= 0) return;
    // Only image columns that land inside the grid are drawn; when last_x is not above first_x
    // nothing is.
    const int first_x = std::max(0, -column);
    const int last_x = std::min(image.width, columns_ - column);  // exclusive
    // Two pixel rows make one cell row: for an image 3 pixels high, rows 0 and 1 fill cell row
    // `row`, and row 2 fills row + 1 over the terminal's background.
    for (int y = 0; y < image.height; y += 2) {
        const int r = row + y / 2;
        if (r < 0) continue;
        if (r >= rows_) break;
        const bool has_lower = y + 1 < image.height;
        for (int x = first_x; x < last_x; ++x) {
            Cell& cell = cells_[Index(column + x, r)];
            cell.ch = kUpperHalfBlock;
            // Masking drops the COLORREF top byte, so no pixel can equal kDefaultColor.
            cell.fg = image.At(x, y) & 0x00FFFFFF;
            cell.bg = has_lower ? image.At(x, y + 1) & 0x00FFFFFF : kDefaultColor;
        }
    }
}

void CellGrid::DrawText(int column, int row, std::u32string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) Set(column + static_cast<int>(i), row, Cell{text[i]});
}

std::u32string CellText(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char16_t ch : text) {
        // Kept are 0x20 to 0x7E and 0xA0 to 0x2FF; each half of a surrogate pair lies outside
        // these, so a character beyond the BMP becomes two '?'.
        if (ch == u'\t') out.push_back(U' ');
        else if ((ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch < 0x300)) out.push_back(ch);
        else out.push_back(U'?');
    }
    return out;
}

// Digits are gathered lowest first, then written in reverse: 205 gives '5', '0', '2', written as
// "205"; zero writes "0".
void AppendNumber(unsigned value, std::string& out) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out.push_back(digits[--n]);
}

namespace {

// The terminal's own colour uses SGR 39 or 49; others are 24-bit with red first, so 0x00332211
// gives "38;2;17;34;51".
void AppendColor(bool foreground, uint32_t color, std::string& out) {
    if (color == kDefaultColor) {
        out += foreground ? "39" : "49";
        return;
    }
    out += foreground ? "38;2;" : "48;2;";
    AppendNumber(color & 0xFF, out);
    out.push_back(';');
    AppendNumber((color >> 8) & 0xFF, out);
    out.push_back(';');
    AppendNumber((color >> 16) & 0xFF, out);
}

}  // namespace

void CellEncoder::Put(int column, int row, const Cell& cell, std::string& out) {
    // Moves the cursor only when it is not already there; positions are 1-based, so cell (0,0) is
    // ESC[1;1H.
    if (column != cursor_column_ || row != cursor_row_) {
        out += "\x1b[";
        AppendNumber(unsigned(row) + 1, out);
        out.push_back(';');
        AppendNumber(unsigned(column) + 1, out);
        out.push_back('H');
    }
    const bool fg_changes = !pen_known_ || cell.fg != pen_fg_;
    const bool bg_changes = !pen_known_ || cell.bg != pen_bg_;
    // Both colours share one SGR sequence joined by ';'; an unknown pen, as on the first write,
    // forces both.
    if (fg_changes || bg_changes) {
        out += "\x1b[";
        if (fg_changes) AppendColor(true, cell.fg, out);
        if (fg_changes && bg_changes) out.push_back(';');
        if (bg_changes) AppendColor(false, cell.bg, out);
        out.push_back('m');
        pen_known_ = true;
        pen_fg_ = cell.fg;
        pen_bg_ = cell.bg;
    }
    AppendUtf8(cell.ch, out);
    cursor_row_ = row;
    cursor_column_ = column + 1;  // at the right edge the cursor stays: the next move says where
}

void CellEncoder::Encode(const CellGrid& shown, const CellGrid& next, std::string& out) {
    // Grids of different sizes cannot be compared cell by cell, so the whole grid is redrawn.
    if (shown.Columns() != next.Columns() || shown.Rows() != next.Rows()) {
        EncodeWhole(next, out);
        return;
    }
    for (int row = 0; row < next.Rows(); ++row) {
        for (int column = 0; column < next.Columns(); ++column) {
            const Cell& cell = next.At(column, row);
            if (cell == shown.At(column, row)) continue;
            Put(column, row, cell, out);
            // After the last column the cursor's position is unknown, so -1 forces a move before
            // the next cell.
            if (column + 1 == next.Columns()) cursor_column_ = -1;
        }
    }
}

void CellEncoder::EncodeWhole(const CellGrid& next, std::string& out) {
    // The pen goes back to the terminal's colours first, so the clear leaves them.
    out += "\x1b[0m\x1b[2J";
    // After the reset and clear the pen is the terminal's colours, so the first coloured cell
    // sends its colours.
    pen_known_ = true;
    pen_fg_ = kDefaultColor;
    pen_bg_ = kDefaultColor;
    cursor_column_ = -1;
    cursor_row_ = -1;
    const Cell blank;
    for (int row = 0; row < next.Rows(); ++row) {
        for (int column = 0; column < next.Columns(); ++column) {
            const Cell& cell = next.At(column, row);
            // Blank cells are already what the clear left.
            if (cell == blank) continue;
            Put(column, row, cell, out);
            if (column + 1 == next.Columns()) cursor_column_ = -1;
        }
    }
}

}  // namespace host::views::terminal
