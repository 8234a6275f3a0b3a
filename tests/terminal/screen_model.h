// tests/terminal: a small model of a terminal's screen that understands what the view
// writes (cursor moves, 24-bit and default colours, clears, UTF-8 characters), so tests
// can compare what a terminal would show with the cells meant, and count cells written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/views/terminal/cells.h"

namespace terminal_test {

using host::views::terminal::Cell;
using host::views::terminal::CellGrid;
using host::views::terminal::kDefaultColor;

// ScreenModel keeps a row-major grid of cells, a cursor and a pen (foreground and background).
// Every written character stamps the current pen into the cell under the cursor. Counters let
// tests measure how much output a frame cost.
class ScreenModel {
public:
    // Every cell starts as a default-constructed Cell, which is what the grids' untouched cells
    // are compared against.
    ScreenModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(std::size_t(columns) * rows) {}

    // No bounds check; callers keep column and row inside the screen.
    const Cell& At(int column, int row) const { return cells_[std::size_t(row) * columns_ + column]; }
    // The characters of one row.
    std::u32string Row(int row) const {
        std::u32string text;
        for (int column = 0; column < columns_; ++column) text += At(column, row).ch;
        return text;
    }
    // The counters are cumulative; tests zero them before each frame they measure.
    int cells_written = 0;
    int cursor_moves = 0;
    int clears = 0;
    std::vector<std::string> private_modes;  // "?1049h", "?25l", ... in order

    // Applies output as it arrives: a sequence or character cut between two pieces is
    // kept until its rest comes.
    void Apply(std::string_view piece) {
        // pending_ holds the unconsumed tail of earlier pieces, so parsing always restarts at a
        // sequence or character boundary.
        pending_.append(piece);
        std::string_view out = pending_;
        std::size_t i = 0;
        while (i < out.size()) {
            const unsigned char byte = static_cast<unsigned char>(out[i]);
            if (byte == 0x1B) {
                // An ESC as the last byte waits for the next piece.
                if (i + 1 >= out.size()) break;
                ASSERT_EQ(out[i + 1], '[') << "only control sequences are written";
                std::size_t end = i + 2;
                while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
                if (end >= out.size()) break;
                Csi(out.substr(i + 2, end - i - 2), out[end]);
                i = end + 1;
                continue;
            }
            // The lead byte sets how many continuation bytes follow: 0xF0 and up take three, 0xE0
            // two and 0xC0 one. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is é.
            char32_t ch = byte;
            std::size_t extra = 0;
            if (byte >= 0xF0) ch = byte & 0x07, extra = 3;
            else if (byte >= 0xE0) ch = byte & 0x0F, extra = 2;
            else if (byte >= 0xC0) ch = byte & 0x1F, extra = 1;
            // If the continuation bytes have not all arrived, the character stays in pending_
            // until the next piece.
            if (i + extra >= out.size()) break;
            for (std::size_t k = 1; k <= extra; ++k) ch = (ch << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
            i += 1 + extra;
            // A failing ASSERT returns from Apply at once, leaving the rest of the piece unparsed.
            ASSERT_GE(ch, 0x20u) << "no control characters are written";
            ASSERT_TRUE(column_ < columns_ && row_ < rows_) << "a write outside the screen";
            cells_[std::size_t(row_) * columns_ + column_] = Cell{ch, fg_, bg_};
            ++cells_written;
            if (column_ + 1 < columns_) ++column_;  // no wrap: the cursor stays at the edge
        }
        // Only consumed bytes are erased; an incomplete sequence or character remains for the next
        // Apply.
        pending_.erase(0, i);
    }
    // Complete is true when no partial sequence or character is waiting.
    bool Complete() const { return pending_.empty(); }

    // Sizes are checked first. The cell loop then stops at the first mismatch and names its column
    // and row.
    void ExpectShows(const CellGrid& grid) const {
        ASSERT_EQ(grid.Columns(), columns_);
        ASSERT_EQ(grid.Rows(), rows_);
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < columns_; ++c)
                ASSERT_EQ(At(c, r), grid.At(c, r)) << "cell " << c << "," << r;
    }

private:
    // Numbers turns each ';'-separated field into a number, with an empty field counting as 0.
    // "38;2;10" gives {38, 2, 10}, and empty params give {0}.
    static std::vector<int> Numbers(std::string_view params) {
        std::vector<int> out{0};
        for (char ch : params) {
            if (ch == ';') out.push_back(0);
            else out.back() = out.back() * 10 + (ch - '0');
        }
        return out;
    }

    // Private modes, which start with '?', are only recorded, not acted on.
    void Csi(std::string_view params, char final_byte) {
        if (!params.empty() && params[0] == '?') {
            private_modes.push_back(std::string(params) + final_byte);
            return;
        }
        const std::vector<int> n = Numbers(params);
        switch (final_byte) {
            case 'H':
                // Positions are 1-based: "3;5H" puts the cursor at row 2, column 4, and a missing
                // column means the first.
                row_ = n[0] - 1;
                column_ = n.size() > 1 ? n[1] - 1 : 0;
                ++cursor_moves;
                break;
            case 'J':
                // Only a full-screen erase is accepted. It fills the screen with spaces in the
                // default foreground and the current background, and leaves the cursor where it
                // is.
                ASSERT_EQ(n[0], 2);
                std::fill(cells_.begin(), cells_.end(), Cell{U' ', kDefaultColor, bg_});
                ++clears;
                break;
            case 'm':
                for (std::size_t k = 0; k < n.size(); ++k) {
                    // 0 resets both colours, 39 and 49 reset one each, and 38;2 or 48;2 followed
                    // by r;g;b set a 24-bit colour. The colour is packed as r | g << 8 | b << 16:
                    // "38;2;10;0;64" gives 0x40000A.
                    if (n[k] == 0) fg_ = bg_ = kDefaultColor;
                    else if (n[k] == 39) fg_ = kDefaultColor;
                    else if (n[k] == 49) bg_ = kDefaultColor;
                    else if ((n[k] == 38 || n[k] == 48) && k + 4 < n.size() + 0 && n[k + 1] == 2) {
                        const uint32_t c = uint32_t(n[k + 2]) | uint32_t(n[k + 3]) << 8 | uint32_t(n[k + 4]) << 16;
                        (n[k] == 38 ? fg_ : bg_) = c;
                        // This skips the 2 and the three components the colour consumed.
                        k += 4;
                    } else {
                        ADD_FAILURE() << "unexpected colour " << n[k];
                    }
                }
                break;
            default:
                // Any other final byte fails the test, so the view must write only cursor moves,
                // clears, colours and private modes.
                ADD_FAILURE() << "unexpected sequence " << std::string(params) << final_byte;
        }
    }

    std::string pending_;
    int columns_, rows_;
    std::vector<Cell> cells_;
    // The cursor and pen persist across Apply calls, as on a real terminal.
    int column_ = 0, row_ = 0;
    uint32_t fg_ = kDefaultColor, bg_ = kDefaultColor;
};

}  // namespace terminal_test
