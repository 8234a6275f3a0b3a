// tests/terminal: the input parser: SGR and older mouse reports, Enter, Escape and keys, across
// split reads, and garbage that must neither grow the state nor swallow what follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/views/terminal/input.h"

namespace terminal_test {
namespace {

using host::views::terminal::InputEvent;
using host::views::terminal::InputParser;

// Recorder flattens each event into a string, so a whole run of events compares with one
// EXPECT_EQ. Mouse events print as the button, then column,row.
struct Recorder : InputParser::Sink {
    std::vector<std::string> events;
    void Event(const InputEvent& e) override {
        switch (e.kind) {
            case InputEvent::Kind::Enter: events.push_back("enter"); break;
            case InputEvent::Kind::Escape: events.push_back("escape"); break;
            // The character is appended as a single char.
            case InputEvent::Kind::Character: events.push_back(std::string("key ") + e.character); break;
            case InputEvent::Kind::MousePress:
            case InputEvent::Kind::MouseRelease:
                events.push_back(std::string(e.kind == InputEvent::Kind::MousePress ? "press " : "release ") +
                                 std::to_string(e.button) + " " + std::to_string(e.column) + "," +
                                 std::to_string(e.row));
                break;
        }
    }
};

using Events = std::vector<std::string>;

struct Case {
    const char* name;
    std::string input;  // "|" marks where one read ends and the next begins
    Events expected;    // an escape still pending after the last read is flushed, as the timer would
};

// Parse feeds each '|'-separated chunk to the same parser in its own Feed call, so any state cut
// between reads must carry over. Because of this, an input cannot contain a literal '|'.
Events Parse(const std::string& input) {
    InputParser parser;
    Recorder recorder;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = input.find('|', start);
        const std::string chunk = input.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        parser.Feed(chunk.data(), chunk.size(), recorder);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // This stands for the escape timer firing after the last read.
    parser.FlushEscape(recorder);
    return recorder.events;
}

TEST(InputParser, ReadsMouseReportsAndKeys) {
    const std::string press = "\x1b[<0;3;2M";
    // SGR reports give 1-based cells and events give 0-based ones: "3;2" is column 2, row 1. Split
    // reads join their digits: "1|2;3|4" is 12 and 34, giving 11,33. The older report encodes each
    // byte as a value plus 32, with cells 1-based: ' ' is button 0, '!' is column 0 and '"' is row
    // 1. In that encoding button 3 ('#') is a release. A zero cell yields no event. A huge column
    // is held to 99999.
    const Case cases[] = {
        {"SGR press", press, {"press 0 2,1"}},
        {"SGR release", "\x1b[<0;3;2m", {"release 0 2,1"}},
        {"right button with Control", "\x1b[<18;10;20M", {"press 18 9,19"}},
        {"split inside the numbers", "\x1b[<0;1|2;3|4M", {"press 0 11,33"}},
        {"split after ESC", "\x1b|[<0;3;2M", {"press 0 2,1"}},
        {"two in one read", press + "\x1b[<0;3;2m", {"press 0 2,1", "release 0 2,1"}},
        {"carriage return and line feed are Enter", "\r|\n", {"enter", "enter"}},
        {"keypad Enter", "\x1bOM", {"enter"}},
        {"a lone ESC is Escape once nothing follows", "\x1b", {"escape"}},
        {"ESC then a click", "\x1b\x1b[<0;1;1M", {"escape", "press 0 0,0"}},
        {"ESC then Enter", "\x1b\r", {"escape", "enter"}},
        {"older three-byte report", "\x1b[M !\"|\x1b[M#!\"", {"press 0 0,1", "release 0 0,1"}},
        {"printable keys", "q Q~", {"key q", "key  ", "key Q", "key ~"}},
        {"cursor and function keys mean nothing", "\x1b[A\x1b[1;5C\x1bOP\x1b[15~", {}},
        {"a key with Alt is neither Escape nor the key", "\x1bq\x1b|q", {}},
        {"control bytes and UTF-8 mean nothing", "\x01\x7f\xc3\xa9\t", {}},
        {"too many numbers", "\x1b[<0;3;2;9M" + press, {"press 0 2,1"}},
        {"too few numbers", "\x1b[<0;3M\x1b[<0;3;M" + press, {"press 0 2,1"}},
        {"zero cell is no cell", "\x1b[<0;0;5M", {}},
        {"a marker in the middle", "\x1b[<0;<3;2M" + press, {"press 0 2,1"}},
        {"intermediate byte", "\x1b[<0;3;2 M" + press, {"press 0 2,1"}},
        {"an overlong sequence is dropped", "\x1b[<" + std::string(200, '1') + "M" + press, {"press 0 2,1"}},
        {"an overlong sequence's rest is no key", "\x1b[" + std::string(40, '1') + "q|q", {"key q"}},
        {"huge numbers are bounded", "\x1b[<0;99999999999999;3M", {"press 0 99999,2"}},
        {"a control byte ends a sequence and counts", "\x1b[<0;3\r" + press, {"enter", "press 0 2,1"}},
        {"a new ESC ends a sequence", "\x1b[<0;3\x1b[<0;3;2M", {"press 0 2,1"}},
        {"bytes above ASCII end a sequence", "\x1b[<0;\xc3\xa9" + press, {"press 0 2,1"}},
    };
    // Each case uses a fresh parser through Parse, so no state leaks between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.input), c.expected);
    }
}

// The stream mixes both report kinds, CR and keypad Enter. The stream ends with an older report
// whose '!' bytes decode to cell 0,0.
TEST(InputParser, EveryReportSurvivesBeingSplitAtAnyByte) {
    const std::string stream = std::string("\x1b[<0;12;7M\r\x1b[<0;12;7m\x1bOM") + "\x1b[M !!";
    const Events whole = Parse(stream);
    ASSERT_EQ(whole, (Events{"press 0 11,6", "enter", "release 0 11,6", "enter", "press 0 0,0"}));
    // Cuts start at 1 and stop before the end, so neither read is empty.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Parse(stream.substr(0, cut) + "|" + stream.substr(cut)), whole);
    }
}

// A lone ESC is held as pending rather than reported. The '[' that follows makes it the start of a
// sequence.
TEST(InputParser, EscapeWaitsForTheRestOfASequence) {
    InputParser parser;
    Recorder recorder;
    parser.Feed("\x1b", 1, recorder);
    EXPECT_TRUE(parser.EscapePending());
    EXPECT_TRUE(recorder.events.empty());
    // The pending escape becomes the start of a control sequence, so the later FlushEscape has
    // nothing to report.
    parser.Feed("[", 1, recorder);
    EXPECT_FALSE(parser.EscapePending());
    parser.FlushEscape(recorder);  // a late timer: nothing pending any more
    EXPECT_TRUE(recorder.events.empty());

    // The wait ended with nothing more: the Escape key; a key after it is a key again.
    parser.Feed("A\x1b", 2, recorder);  // ends the cursor key's sequence, then a lone ESC
    parser.FlushEscape(recorder);
    // After the flushed Escape, 'q' is a plain key, not an Alt key.
    parser.Feed("q", 1, recorder);
    EXPECT_EQ(recorder.events, (Events{"escape", "key q"}));
}

}  // namespace
}  // namespace terminal_test
