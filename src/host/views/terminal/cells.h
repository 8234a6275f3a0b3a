// views/terminal: a grid of character cells and the encoder that brings a terminal from
// the cells it shows to new ones, writing only the cells that differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/utf.h"
#include "host/core/image.h"

namespace host::views::terminal {

// The terminal's own colour (its default foreground or background), not a 24-bit one.
constexpr uint32_t kDefaultColor = 0xFF000000;
// The upper half block: the upper pixel is its foreground, the lower its background.
constexpr char32_t kUpperHalfBlock = 0x2580;

// One character cell. Colours are COLORREF values (0x00BBGGRR) or kDefaultColor.
struct Cell {
    char32_t ch = U' ';
    uint32_t fg = kDefaultColor;
    uint32_t bg = kDefaultColor;
    bool operator==(const Cell&) const = default;
};

class CellGrid {
public:
    // Every cell blank, in the terminal's colours. Keeps its storage when the size does
    // not grow, so a frame of the same size allocates nothing.
    void Reset(int columns, int rows);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
    // Writes are cut at the grid's edges.
    void Set(int column, int row, const Cell& cell) {
        if (column >= 0 && row >= 0 && column < columns_ && row < rows_) cells_[Index(column, row)] = cell;
    }
    // Draws `image` with its top-left pixel at (column, row): one pixel a column, two
    // pixel rows a cell; an odd last pixel row has the terminal's background below it.
    void DrawImage(const host::Image& image, int column, int row);
    // Writes text on one row in the terminal's colours, cut at the right edge.
    void DrawText(int column, int row, std::u32string_view text);

private:
    std::size_t Index(int column, int row) const { return std::size_t(row) * columns_ + column; }
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> cells_;
};

// Escape sequences that bring a terminal from the cells it shows to new ones.
class CellEncoder {
public:
    // Appends to `out` what turns `shown` into `next` (of the same size): a cursor move
    // where the next differing cell is not under the cursor, colours only where they
    // change, and the cell's character. Nothing for identical grids.
    void Encode(const CellGrid& shown, const CellGrid& next, std::string& out);
    // Appends a clear of the whole screen and every non-blank cell of `next`: for the
    // first frame and after the terminal changed size.
    void EncodeWhole(const CellGrid& next, std::string& out);

private:
    void Put(int column, int row, const Cell& cell, std::string& out);
    // Where the terminal's cursor and pen are after the last write; -1 when unknown.
    int cursor_column_ = -1;
    int cursor_row_ = -1;
    bool pen_known_ = false;
    uint32_t pen_fg_ = kDefaultColor;
    uint32_t pen_bg_ = kDefaultColor;
};

// Text as cells, one a character: printable ASCII and Latin letters stay, a tab is a
// space, and the rest (control characters, and what a terminal may draw two cells
// wide) becomes '?'.
std::u32string CellText(std::u16string_view text);

// Appends a character as UTF-8.
using host::AppendUtf8;
// Appends a non-negative number in decimal, without allocating.
void AppendNumber(unsigned value, std::string& out);

}  // namespace host::views::terminal
