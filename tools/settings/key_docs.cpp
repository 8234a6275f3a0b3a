// settings tool: the reference text of every setting.
#include "key_docs.h"

#include "program_values.h"

namespace settings_tool {
namespace {

// Range and out-of-range texts shared by every on/off key and every colour key, so their wording
// is the same everywhere in the reference.
constexpr const char* kFlagRange = "0 (off) or 1 (on)";
constexpr const char* kFlagOut = "any value other than 0 is on";
constexpr const char* kColorRange = "a colour 00BBGGRR: blue, green, red, red in the low byte";
constexpr const char* kColorOut = "not checked: used as it is (keep the top byte 00)";

// The keys every meter has: where it stands, its size, its bars and its timer.
void WindowKeys(std::vector<KeyDoc>& docs, const std::string& prefix, const std::string& meter) {
    using V = PictureView;
    // Pushes eight entries in a fixed order that must match the program's table, because
    // DocsMismatch compares row by row; in the last field an empty prefix, that of the CPU meter,
    // picks its own picture value, such as 300 here instead of 280.
    docs.push_back({prefix + "WindowLeft", "x of the " + meter + " while the screen is upright (portrait)",
                    "at most S - WindowWidth (S: the screen's short side; 448 for a 32-pixel meter on 480x640)",
                    "a larger x becomes S - WindowWidth; a negative x stays, and the meter stands partly off the "
                    "screen",
                    V::Portrait, prefix.empty() ? "300" : "280"});
    docs.push_back({prefix + "WindowTop", "y of the " + meter + " while the screen is upright",
                    "at most L - WindowHeight (L: the screen's long side)",
                    "a larger y becomes L - WindowHeight; a negative y stays", V::Portrait, "4"});
    docs.push_back({prefix + "WindowLeftHorizontal", "x of the " + meter + " while the screen is turned (landscape)",
                    "at most L - WindowWidth (608 for a 32-pixel meter on 640x480)",
                    "a larger x becomes L - WindowWidth (so the default 714 becomes 608 or 624 on a 480x640 "
                    "handset); a negative x stays",
                    V::Landscape, prefix.empty() ? "500" : "480"});
    docs.push_back({prefix + "WindowTopHorizontal", "y of the " + meter + " while the screen is turned",
                    "at most S - WindowHeight", "a larger y becomes S - WindowHeight; a negative y stays",
                    V::Landscape, "4"});
    docs.push_back({prefix + "WindowWidth", "width of the " + meter + " and its graph, in pixels",
                    "1 to S, the screen's short side", "below 1 becomes 1, above S becomes S", V::Meter,
                    prefix.empty() ? "48" : "24"});
    docs.push_back({prefix + "WindowHeight", "height of the " + meter + " and its graph, in pixels",
                    "1 to S (the height too: the meter must fit either way up)",
                    "below 1 becomes 1, above S becomes S", V::Meter, "28"});
    docs.push_back({prefix + "BarWidth", "pixels the graph moves left on each tick: the width of each new column",
                    "1 to WindowWidth", "below 1 becomes 1; above the width becomes the width (each tick then "
                    "redraws the whole meter as one column)",
                    V::Meter, "3"});
    docs.push_back({prefix + "TimerInterval", "milliseconds from one tick (one measurement, one new column) to the next",
                    "1 and more (2000: a tick every two seconds)",
                    "not checked by the program: the handset's timer takes it as an unsigned number of "
                    "milliseconds, so a negative value is a period of about 49.7 days (-1 is 4294967295 ms); "
                    "0 ticks every millisecond in vantlow-emu; a desktop PC ticks no faster than every 10 ms",
                    V::Meter, "1000"});
}

// Builds 19 general entries (FixATOKProblem, the CPU meter's eight window keys and ten more), then
// 16 for each group below, 51 in all, in table order.
std::vector<KeyDoc> MakeDocs() {
    using V = PictureView;
    std::vector<KeyDoc> docs;
    // PictureView::None with an empty changed value marks a key that no picture shows.
    docs.push_back({"FixATOKProblem",
                    "child mode: the meters become child windows of the taskbar (each further meter a child of "
                    "the one before) instead of windows of their own, for input methods that cover pop-up windows; "
                    "the upright places are then counted from the parent window",
                    kFlagRange, kFlagOut, V::None, ""});
    WindowKeys(docs, "", "CPU meter");
    docs.push_back({"ColorBG", "background of the graph", kColorRange, kColorOut, V::Meter, "402000"});
    docs.push_back({"ColorBar0", "bar colour at 0 % load (the bottom of the gradient)", kColorRange, kColorOut, V::Meter,
                    "FF8000"});
    docs.push_back({"ColorBar50", "bar colour at 50 % load", kColorRange, kColorOut, V::Meter, "FFFFFF"});
    docs.push_back({"ColorBar100", "bar colour at 100 % load (the top of the gradient)", kColorRange, kColorOut, V::Meter,
                    "FF00FF"});
    docs.push_back({"Gradation",
                    "1: each bar is painted from the gradient, its colour changing with the height; 0: each bar "
                    "is painted in the one colour of its load level. Not used while FillBar is 1",
                    kFlagRange, kFlagOut, V::Meter, "0"});
    docs.push_back({"FillBar",
                    "1: the whole new column takes the colour of its load level, with no background above the "
                    "bar (the third drawing mode)",
                    kFlagRange, kFlagOut, V::Meter, "1"});
    docs.push_back({"PlotFreeMemory", "draw the free-memory line", kFlagRange, kFlagOut, V::Meter, "0"});
    docs.push_back({"ColorFreeMemory", "colour of the free-memory line", kColorRange, kColorOut, V::Meter, "00FFFF"});
    docs.push_back({"FreeMemoryMin", "free memory, in percent, drawn at the bottom of the graph",
                    "0 to 100, below FreeMemoryMax",
                    "below 0 becomes 0, above 100 becomes 100; a minimum above the maximum is swapped with it, and "
                    "equal ones become 0 and 100",
                    V::Meter, "45"});
    docs.push_back({"FreeMemoryMax", "free memory, in percent, drawn at the top of the graph",
                    "0 to 100, above FreeMemoryMin", "as FreeMemoryMin", V::Meter, "55"});

    // Holds only the texts in which the two network meters differ; the loop below wraps each group
    // in the same 16 entries.
    struct Group {
        const char* prefix;
        const char* meter;
        const char* rate_unit;
        const char* rate_max;
        const char* plot;
        const char* shown_when;
    };
    // RAS_ comes before NDIS_ to keep the order of the program's table.
    const Group groups[] = {
        {"RAS_", "RAS meter", "kbit/s (1000 bit/s)", "10000",
         "the radio signal strength the phone reports (0 to 6 bars as 0 to 100 %)",
         "a dial-up or cellular connection is up"},
        {"NDIS_", "NDIS meter", "packets per second", "100000",
         "the link speed of the wireless LAN adapter (11 Mbit/s and faster fill the graph)",
         "a wireless LAN adapter is connected"},
    };
    for (const Group& g : groups) {
        const std::string p = g.prefix;
        // Enable comes first in each group, ahead of that meter's window keys.
        docs.push_back({p + "Enable",
                        std::string("create the ") + g.meter + " at all; it shows only while " + g.shown_when +
                            " and hides when there is nothing to measure",
                        kFlagRange, kFlagOut, V::None, ""});
        WindowKeys(docs, p, g.meter);
        docs.push_back({p + "ColorBG", "background of the graph", kColorRange, kColorOut, V::Meter, "000000"});
        docs.push_back({p + "ColorBarReceived", "colour of the receive bar", kColorRange, kColorOut, V::Meter, "00FF00"});
        docs.push_back({p + "ColorBarTransmitted", "colour of the transmit bar", kColorRange, kColorOut, V::Meter,
                        "FF00FF"});
        // rate_max appears in both the range and the out-of-range text: for RAS_ they read "1 to
        // 10000" and "above 10000 becomes 10000".
        docs.push_back({p + "ReceivedMax", std::string("receive rate, in ") + g.rate_unit + ", drawn as a full bar",
                        std::string("1 to ") + g.rate_max,
                        std::string("below 1 becomes 1, above ") + g.rate_max + " becomes " + g.rate_max, V::Meter,
                        "256"});
        docs.push_back({p + "TransmittedMax", std::string("transmit rate, in ") + g.rate_unit + ", drawn as a full bar",
                        std::string("1 to ") + g.rate_max,
                        std::string("below 1 becomes 1, above ") + g.rate_max + " becomes " + g.rate_max, V::Meter,
                        "8"});
        docs.push_back({p + "PlotRFStrength", std::string("draw the line of ") + g.plot, kFlagRange, kFlagOut, V::Meter,
                        "0"});
        docs.push_back({p + "ColorRFStrength", "colour of that line", kColorRange, kColorOut, V::Meter, "00FFFF"});
    }
    return docs;
}

}  // namespace

// A function-local static: built on the first call, with C++ guaranteeing a single initialisation
// even across threads; the reference stays valid until the program exits.
const std::vector<KeyDoc>& KeyDocs() {
    static const std::vector<KeyDoc> docs = MakeDocs();
    return docs;
}

std::string DocsMismatch(const std::vector<KeyDoc>& docs, const std::vector<std::string>& keys) {
    // Walks the program's keys in order and returns at the first problem, so only one mismatch is
    // reported per call.
    for (std::size_t row = 0; row < keys.size(); ++row) {
        const std::string& key = keys[row];
        // Rows are counted from 1 for the person reading the message.
        const std::string where = " (row " + std::to_string(row + 1) + " of the program's table)";
        if (row >= docs.size()) return "the key " + key + where + " is not described in tools/settings/key_docs.cpp";
        const KeyDoc& doc = docs[row];
        // Example: keys A, B and docs A, C give "the key B (row 2 of the program's table) is not
        // described ...; C is described in its place".
        if (doc.key != key)
            return "the key " + key + where + " is not described in tools/settings/key_docs.cpp; " + doc.key +
                   " is described in its place";
        // Every key needs all three texts; the picture fields may stay empty.
        if (doc.meaning.empty() || doc.range.empty() || doc.out_of_range.empty())
            return "the key " + key + where + " lacks its meaning, range or out-of-range text";
    }
    // Reached only when every key matched; names just the first surplus entry.
    if (docs.size() > keys.size())
        return "the reference describes " + docs[keys.size()].key + ", which the program's table does not have";
    // Empty means a match; this includes empty keys with empty docs.
    return "";
}

std::string DocsMismatchWithTable() {
    std::vector<std::string> keys;
    // Copies the program's table keys into a plain list, so DocsMismatch can be fed any list.
    for (int row = 0; row < RowCount(); ++row) keys.push_back(RowKey(row));
    return DocsMismatch(KeyDocs(), keys);
}

}  // namespace settings_tool
