// tests/terminal: a message box laid out as text, and which keys answer it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/views/terminal/box_layout.h"
#include "platform/platform.h"

namespace terminal_test {
namespace {

using host::BoxAnswer;
using host::views::terminal::AnswerForKey;
using host::views::terminal::BoxLayout;
using host::views::terminal::LayOutBox;

// Box fixes the request's id at 1, so the tests vary only the caption, the text and the button
// type.
host::MessageBoxRequest Box(std::u16string caption, std::u16string text, unsigned type) {
    host::MessageBoxRequest box;
    box.id = 1;
    box.caption = std::move(caption);
    box.text = std::move(text);
    box.type = type;
    return box;
}

// Narrow keeps only the low byte of each code point, so it is meant for rows that hold ASCII
// alone, as every expected row here does.
std::string Narrow(const std::u32string& row) { return std::string(row.begin(), row.end()); }

TEST(BoxLayout, CaptionLinesAndButtonsBelowTheMeters) {
    // The box is placed on a 40 by 24 terminal whose rows up to 13 are in use. Its width of 21
    // comes from the button row: "[ OK ] [ Cancel ]" is 17 cells, plus a space and a border on
    // each side. The trailing newline in the text adds no line, while a blank row always stands
    // before the buttons.
    const BoxLayout layout = LayOutBox(Box(u"Vantlow", u"Exit...\n\nVer.0.32\n", MB_OKCANCEL), 40, 24, 13);
    std::vector<std::string> rows;
    for (const std::u32string& row : layout.rows) rows.push_back(Narrow(row));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "+- Vantlow ---------+",
                        "| Exit...           |",
                        "|                   |",
                        "| Ver.0.32          |",
                        "|                   |",
                        "| [ OK ] [ Cancel ] |",
                        "+-------------------+",
                    }));
    EXPECT_EQ(layout.row, 14);  // a blank row below the meters' 13
    // Centred by integer division: (40 - 21) / 2 is 9.
    EXPECT_EQ(layout.column, (40 - 21) / 2);
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[0].answer, BoxAnswer::Ok);
    // The first button starts after the border and one space of padding, and is hit across its 6
    // cells of "[ OK ]".
    EXPECT_EQ(layout.buttons[0].column, layout.column + 2);
    EXPECT_EQ(layout.buttons[0].width, 6);
    EXPECT_EQ(layout.buttons[1].answer, BoxAnswer::Cancel);
    // 2 for the border and padding, 6 for "[ OK ]" and 1 for the gap give 9.
    EXPECT_EQ(layout.buttons[1].column, layout.column + 9);
    // The button row is the sixth of the seven rows, five below the top border.
    EXPECT_EQ(layout.buttons[1].row, 14 + 5);
}

TEST(BoxLayout, PlacesAndCutsToTheTerminal) {
    struct Case {
        const char* name;
        unsigned type;
        int columns, rows, used_rows;
        int row, width;
        std::string button_row;
        std::vector<int> button_widths;
    };
    // First case: a 5-row box cannot start below row 8 of 10, so it is centred at (10 - 5) / 2 =
    // 2. With used_rows 0 the box starts at row 1. The width of 23 is the 19-cell text plus 4. An
    // odd leftover of space goes to the right of the buttons: 7 cells left and 8 right of "[ OK
    // ]". A box cut to 12 columns keeps 3 hittable cells of the Cancel button.
    const Case cases[] = {
        {"no room below: in the middle", MB_OK, 40, 10, 8, 2, 23, "|       [ OK ]        |", {6}},
        {"narrow: cut; a cut button is hit on what is left", MB_OKCANCEL, 12, 24, 0, 1, 12, "|[ OK ] [ C|", {6, 3}},
        {"Yes and No", MB_YESNO, 40, 24, 0, 1, 23, "|   [ Yes ] [ No ]    |", {7, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxLayout layout =
            LayOutBox(Box(u"Vantlow", u"Memory Free : 1.0MB", c.type), c.columns, c.rows, c.used_rows);
        EXPECT_EQ(layout.row, c.row);
        EXPECT_EQ(layout.width, c.width);
        // Every row, even a cut one, is exactly the layout width.
        for (const std::u32string& row : layout.rows) EXPECT_EQ(int(row.size()), layout.width);
        ASSERT_EQ(layout.rows.size(), 5u);
        EXPECT_EQ(Narrow(layout.rows[3]), c.button_row);
        std::vector<int> widths;
        for (const auto& button : layout.buttons) {
            widths.push_back(button.width);
            EXPECT_EQ(button.row, layout.row + 3);
            // No button reaches the right border, even when it is cut.
            EXPECT_LE(button.column + button.width, layout.column + layout.width - 1);
        }
        EXPECT_EQ(widths, c.button_widths);
    }
}

TEST(BoxLayout, CharactersWiderThanACellOrControlsBecomeQuestionMarks) {
    // The double-width caption character and the BEL become '?', the tab becomes a single space,
    // and é stays as it is.
    const BoxLayout layout = LayOutBox(Box(u"\u65e5", u"a\tb\u00e9\u0007\U0001F600", MB_OK), 80, 24, 0);
    EXPECT_EQ(layout.rows[0].substr(0, 6), U"+- ? -");
    EXPECT_EQ(layout.rows[1].substr(0, 9), U"| a b\u00e9???");  // a surrogate pair is two
}

TEST(BoxAnswerKeys, EnterPressesTheDefaultButtonEscapeIsCancelWhereThereIsOne) {
    struct Case {
        unsigned type;
        bool escape;
        bool answered;
        BoxAnswer answer;
    };
    // On Yes/No, Enter reports Ok and the second default reports Cancel, so an answer names a
    // button's position rather than its label. Escape goes unanswered where there is no Cancel.
    // The extra icon bits leave Escape's answer unchanged.
    const Case cases[] = {
        {MB_OK, false, true, BoxAnswer::Ok},         {MB_OK, true, true, BoxAnswer::Ok},
        {MB_OKCANCEL, false, true, BoxAnswer::Ok},   {MB_OKCANCEL, true, true, BoxAnswer::Cancel},
        {MB_YESNO, false, true, BoxAnswer::Ok},      {MB_YESNO, true, false, BoxAnswer::Ok},
        {MB_OKCANCEL | 0x20 /* a question icon */, true, true, BoxAnswer::Cancel},
        {MB_OKCANCEL | MB_DEFBUTTON2, false, true, BoxAnswer::Cancel},
        {MB_YESNO | MB_DEFBUTTON2, false, true, BoxAnswer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The answer starts at Ok and is checked only when AnswerForKey reports that the key
        // answered.
        BoxAnswer answer = BoxAnswer::Ok;
        EXPECT_EQ(AnswerForKey(c.type, c.escape, answer), c.answered);
        if (c.answered) {
            EXPECT_EQ(answer, c.answer);
        }
    }
}

}  // namespace
}  // namespace terminal_test
