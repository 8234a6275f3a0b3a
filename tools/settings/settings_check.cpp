// settings tool: the checker. The program's reader reads the file (with an observer that
// records what it does), the program's meters validate what it read, and the program
// starts on a virtual handset to show where its windows stand.
#include "settings_check.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>

#include "app/startup.h"
#include "meter_overlaps.h"
#include "host/core/text_file.h"
#include "host/core/utf.h"
#include "host/session/settings_encoding.h"
#include "program_values.h"
#include "settings/settings.h"
#include "text_files.h"

namespace settings_tool {
namespace {

struct Entry {
    uint32_t first = 0, end = 0;
    std::u16string name;
    uint32_t name_units = 0;
    bool has_value = false;
    uint32_t value_first = 0;
    std::u16string value;
    uint32_t value_units = 0;
    uint32_t converted_units = 0;
    int row = -1;  // index in SettingsTable
    long stored = 0;
};

struct Comment {
    uint32_t first = 0, end = 0;
};

class Recorder final : public SettingsReadObserver {
public:
    std::vector<Entry> entries;
    std::vector<Comment> comments;

    void CommentSkipped(DWORD first, DWORD end) override { comments.push_back({first, end}); }

    void EntryRead(const SettingsEntryReport& report) override {
        Entry entry;
        entry.first = report.firstUnit;
        entry.end = report.endUnit;
        entry.name = report.name;
        entry.name_units = report.nameUnits;
        entry.has_value = report.hasValue != FALSE;
        entry.value_first = report.valueFirstUnit;
        entry.value = report.value;
        entry.value_units = report.valueUnits;
        entry.converted_units = report.convertedUnits;
        entry.row = report.row ? static_cast<int>(report.row - SettingsTable) : -1;
        entry.stored = report.stored;
        entries.push_back(std::move(entry));
    }
};

std::string Utf8(const std::u16string& text) { return ToUtf8(text); }

// A unit as the user would recognise it in a message.
std::string UnitName(char16_t unit) {
    switch (unit) {
        case u' ': return "a space";
        case u'\t': return "a tab";
        case u'\r': return "CR";
        case u'\n': return "LF";
        case 0xFEFF: return "a byte-order mark";
        default: break;
    }
    if (unit < 0x20 || unit == 0x7F) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(unit));
        return buffer;
    }
    return "'" + ToUtf8(std::u16string(1, unit)) + "'";
}

// A line of the file for the report: controls spelled out, cut to `width` characters.
std::string Shown(const std::u16string& text, std::size_t width) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (shown >= width) {
            out += "...";
            break;
        }
        const host::CodePointRead read = host::DecodeUtf16(std::u16string_view(text).substr(i));
        if (read.code == u'\t') {
            out += "\\t";
        } else if (read.code == u'\r') {
            out += "\\r";
        } else if (read.code < 0x20 || read.code == 0x7F || read.code == 0xFEFF) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(read.code));
            out += buffer;
        } else {
            out += ToUtf8(text.substr(i, read.length));
        }
        i += read.length;
        ++shown;
    }
    return out;
}

std::string KeyName(int row) { return Utf8(SettingsTable[row].key); }

// A stored value as the file writes it: decimal, or hexadecimal for colours.
std::string ValueText(long value, bool hex) {
    if (!hex) return std::to_string(value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06lX", static_cast<unsigned long>(static_cast<uint32_t>(value)));
    return buffer;
}

// A colour 0x00BBGGRR as the user would read it.
std::string ColourText(long value) {
    const uint32_t colour = static_cast<uint32_t>(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "red %02X, green %02X, blue %02X%s", unsigned(colour & 0xFF),
                  unsigned((colour >> 8) & 0xFF), unsigned((colour >> 16) & 0xFF),
                  colour >> 24 ? " (the top byte should be 00)" : "");
    return buffer;
}

// The digits of the converted part of a value, without sign, prefix or leading zeros.
std::string Digits(const std::u16string& converted, int radix) {
    std::string digits;
    std::size_t i = 0;
    if (i < converted.size() && (converted[i] == u'-' || converted[i] == u'+')) ++i;
    if (radix == 16 && i + 1 < converted.size() && converted[i] == u'0' &&
        (converted[i + 1] == u'x' || converted[i + 1] == u'X') && converted.size() > i + 2)
        i += 2;
    for (; i < converted.size(); ++i) {
        char c = static_cast<char>(converted[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (digits.empty() && c == '0') continue;
        digits.push_back(c);
    }
    return digits;
}

std::string MagnitudeDigits(long value, int radix) {
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    std::string digits;
    while (magnitude > 0) {
        const int d = static_cast<int>(magnitude % radix);
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        magnitude /= radix;
    }
    return digits;
}

std::u16string Lower(std::u16string text) {
    for (auto& unit : text)
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    return text;
}

// Edits (insert, delete, replace one unit) from one text to the other, counted up to
// `limit` + 1.
std::size_t EditDistance(const std::u16string& a, const std::u16string& b, std::size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        previous.swap(current);
    }
    return previous[b.size()];
}

// A hint for a name that is no key: the key it differs from in case only, or one a
// slip of two characters away.
std::string KeyHint(const std::u16string& name) {
    const std::u16string wanted = Lower(name);
    for (const SettingEntry* row = SettingsTable; row->key != nullptr; ++row)
        if (Lower(row->key) == wanted) return " (keys are case-sensitive: " + Utf8(row->key) + ")";
    if (name.size() < 4 || name.size() > 40) return "";
    std::size_t best = 3;
    std::string hint;
    for (const SettingEntry* row = SettingsTable; row->key != nullptr; ++row) {
        const std::size_t distance = EditDistance(wanted, Lower(row->key), 2);
        if (distance < best) {
            best = distance;
            hint = " (did you mean " + Utf8(row->key) + "?)";
        }
    }
    return hint;
}

struct LineReport {
    bool problem = false;
    bool error = false;  // a problem of the reading, not only of the value's use
    bool comment = false;
    std::vector<std::string> notes;
};

struct FileLines {
    std::vector<std::u16string> units_of;  // each line's units without its line end
    std::vector<uint32_t> start;             // first unit of each line
    std::vector<uint32_t> end;               // one past its last unit, LF included
    std::size_t LineOf(uint32_t unit) const {
        return static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), unit) - start.begin()) - 1;
    }
};

FileLines SplitReaderLines(const std::u16string& units) {
    FileLines lines;
    uint32_t begin = 0;
    for (uint32_t i = 0; i <= units.size(); ++i) {
        if (i == units.size() && begin == units.size() && i > 0) break;
        if (i == units.size() || units[i] == u'\n') {
            const uint32_t stop = i == units.size() ? i : i + 1;
            std::u16string text = units.substr(begin, i - begin);
            if (!text.empty() && text.back() == u'\r') text.pop_back();
            lines.units_of.push_back(std::move(text));
            lines.start.push_back(begin);
            lines.end.push_back(stop);
            begin = stop;
        }
    }
    return lines;
}

bool IsBlankUnit(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == 0xFEFF;
}

// What a meter made of a key's value: the value used when validation changed it, or why
// the value is not used at all.
struct UseOfKey {
    bool changed = false;
    std::string note;
};

// What the reader passed over on the entry's line before its name: the units since the
// line began or the reader's last comment or entry ended there, without blanks. The
// reader skips anything that cannot start a name, so "#Key=1" sets Key.
std::u16string PassedOver(const std::u16string& units, const FileLines& lines, const std::vector<uint32_t>& ends,
                          const Entry& entry) {
    const std::size_t line = lines.LineOf(entry.first);
    uint32_t from = lines.start[line];
    const auto previous = std::upper_bound(ends.begin(), ends.end(), entry.first);
    if (previous != ends.begin()) from = std::max(from, *std::prev(previous));
    std::u16string passed = units.substr(from, entry.first - from);
    const std::size_t first = passed.find_first_not_of(u" \t\r\uFEFF");
    if (first == std::u16string::npos) return {};
    return passed.substr(first, passed.find_last_not_of(u" \t\r\uFEFF") + 1 - first);
}

// Where each comment and entry the reader took ended, in order.
std::vector<uint32_t> EndsOfWhatWasRead(const Recorder& record) {
    std::vector<uint32_t> ends;
    for (const Comment& comment : record.comments) ends.push_back(comment.end);
    for (const Entry& entry : record.entries) ends.push_back(entry.end);
    std::sort(ends.begin(), ends.end());
    return ends;
}

// How the reader ended an entry's name, as the report tells it.
struct NameEnd {
    std::string shown;        // the name as the report spells it
    bool stop_known = false;  // the name stops at a unit of the file, not at its end
    char16_t stop_unit = 0;
    std::string stops_at;     // " (the name stops at ...)" for a unit other than '=' or a line end
    std::string too_long;     // " (a name of N characters; ...)" for a name the reader cut
};

NameEnd NameEndOf(const Entry& entry, const std::u16string& units) {
    NameEnd name;
    name.shown = Shown(entry.name, 40);
    const uint32_t name_stop = entry.first + entry.name_units;
    name.stop_known = name_stop < units.size();
    name.stop_unit = name.stop_known ? units[name_stop] : 0;
    const bool plain_stop =
        name.stop_known && (name.stop_unit == u'=' || name.stop_unit == u'\r' || name.stop_unit == u'\n');
    if (name.stop_known && !plain_stop) name.stops_at = " (the name stops at " + UnitName(name.stop_unit) + ")";
    if (entry.name_units > entry.name.size())
        name.too_long = " (a name of " + std::to_string(entry.name_units) + " characters; the reader keeps the first " +
                        std::to_string(entry.name.size()) + ")";
    return name;
}

// What the program makes of each line, from the reader's record: each comment, each
// entry (skipped for want of a value or of a key, or stored with what went wrong in its
// reading and its use), and the lines the reader took nothing from.
class LineExplainer {
public:
    LineExplainer(const std::u16string& units, const FileLines& lines, const Recorder& record,
                  const std::map<int, uint32_t>& last_line_of_row, const std::map<int, UseOfKey>& use_of_row)
        : units_(units), lines_(lines), record_(record), last_line_of_row_(last_line_of_row),
          use_of_row_(use_of_row), ends_(EndsOfWhatWasRead(record)), reports_(lines.start.size()),
          touched_(lines.start.size(), false) {}

    std::vector<LineReport> Explain() && {
        for (const Comment& comment : record_.comments) ExplainComment(comment);
        for (const Entry& entry : record_.entries) ExplainEntry(entry);
        ExplainUntouched();
        return std::move(reports_);
    }

private:
    void MarkError(std::size_t line, std::string note) {
        reports_[line].problem = true;
        reports_[line].error = true;
        reports_[line].notes.push_back(std::move(note));
    }

    // The lines a comment or an entry ending at `end` took in after its own, past a CR
    // without an LF.
    void Swallow(std::size_t line, uint32_t end) {
        for (std::size_t next = line + 1; next < lines_.start.size() && lines_.start[next] < end; ++next) {
            touched_[next] = true;
            MarkError(next, "never read as a line of its own: the reader took it as the rest of line " +
                                std::to_string(line + 1) + ", which ends with a CR and no LF");
        }
    }

    void ExplainComment(const Comment& comment) {
        const std::size_t line = lines_.LineOf(comment.first);
        touched_[line] = true;
        reports_[line].comment = true;
        reports_[line].notes.push_back("comment");
        Swallow(line, comment.end);
    }

    void ExplainEntry(const Entry& entry) {
        const std::size_t line = lines_.LineOf(entry.first);
        touched_[line] = true;
        const NameEnd name = NameEndOf(entry, units_);
        if (!entry.has_value) {
            MarkError(line, WithoutValue(entry, name));
            return;
        }
        if (entry.row < 0) {
            MarkError(line, NoKey(entry, name, line));
        } else {
            ExplainStored(entry, name, line);
        }
        Swallow(line, entry.end);
    }

    std::string WithoutValue(const Entry& entry, const NameEnd& name) const {
        // Without a value the scan ends at the line's CR or LF, or at the end of the file.
        const bool at_end = entry.end >= units_.size() && units_.back() != u'\r' && units_.back() != u'\n';
        const bool is_key = FindRow(Utf8(entry.name)) >= 0;
        std::string what = "skipped: \"" + name.shown + "\"" + name.too_long + (is_key ? "" : name.stops_at) +
                           " has no value " + (at_end ? "before the file ends" : "on its line") +
                           "; nothing is stored";
        if (!is_key) what += ", and it is no key anyway";
        return what;
    }

    std::string NoKey(const Entry& entry, const NameEnd& name, std::size_t line) const {
        std::string what = "skipped: \"" + name.shown + "\"" + name.too_long + name.stops_at + " is no key";
        const auto& text = lines_.units_of[line];
        const std::size_t mark = text.find_first_not_of(u" \t\uFEFF");
        if (mark != std::u16string::npos && (text[mark] == u'#' || text[mark] == u'/'))
            what += " (only ';' starts a comment)";
        return what + KeyHint(entry.name);
    }

    // A key's value stored: what it is, then the faults of its reading (an error), then
    // those of its use (a line that loses to a later one, a value a meter changes).
    void ExplainStored(const Entry& entry, const NameEnd& name, std::size_t line) {
        const SettingEntry& row = SettingsTable[entry.row];
        const bool hex = row.radix == 16;
        std::string what = name.shown + " = " + ValueText(entry.stored, hex) + (hex ? " (hexadecimal)" : "");
        if (hex && name.shown.find("Color") != std::string::npos) what += ": " + ColourText(entry.stored);
        std::vector<std::string> faults = NameFaults(entry, name, hex);
        for (std::string& fault : ValueFaults(entry, row.radix, line)) faults.push_back(std::move(fault));
        const bool misread = !faults.empty();
        const auto last = last_line_of_row_.find(entry.row);
        const bool wins = last == last_line_of_row_.end() || last->second == line;
        if (!wins) faults.push_back("line " + std::to_string(last->second + 1) + " sets " + name.shown + " again and wins");
        const auto use = use_of_row_.find(entry.row);
        if (wins && use != use_of_row_.end()) {
            if (use->second.changed)
                faults.push_back(use->second.note);
            else
                what += "; " + use->second.note;
        }
        for (const auto& fault : faults) what += "; " + fault;
        LineReport& report = reports_[line];
        report.problem = report.problem || !faults.empty();
        report.error = report.error || misread;
        report.notes.push_back(what);
    }

    // What the reader did around the name: passed over units before it, dropped one after it.
    std::vector<std::string> NameFaults(const Entry& entry, const NameEnd& name, bool hex) const {
        std::vector<std::string> faults;
        if (const std::u16string passed = PassedOver(units_, lines_, ends_, entry); !passed.empty())
            faults.push_back("the reader passes over \"" + Shown(passed, 20) +
                             "\" before the name and applies the setting: only ';' starts a comment");
        // The name ends at the first unit that cannot be part of it; the reader drops that
        // unit whatever it is, then any run of '=', blanks and tabs.
        if (name.stop_known && name.stop_unit != u'=' && name.stop_unit != u' ' && name.stop_unit != u'\t')
            faults.push_back("the " + UnitName(name.stop_unit) + " after the name is dropped, so " +
                             ValueText(entry.stored, hex) +
                             " is stored (only '=', spaces and tabs separate a name from its value)");
        return faults;
    }

    // What the reader did with the value: cut it, found no number or only the start of
    // one, or one beyond 32 bits, and what it ignored after it on the line.
    std::vector<std::string> ValueFaults(const Entry& entry, int radix, std::size_t line) const {
        std::vector<std::string> faults;
        const bool hex = radix == 16;
        if (entry.value_units > entry.value.size())
            faults.push_back("the value has " + std::to_string(entry.value_units) +
                             " characters; the reader keeps the first " + std::to_string(entry.value.size()));
        const std::u16string converted = entry.value.substr(0, entry.converted_units);
        if (entry.converted_units == 0) {
            faults.push_back("\"" + Shown(entry.value, 30) + "\" holds no " + (hex ? "hexadecimal " : "decimal ") +
                             "number, so 0 is stored");
        } else {
            if (entry.converted_units < entry.value.size())
                faults.push_back("the number ends before " + UnitName(entry.value[entry.converted_units]) + ": \"" +
                                 Shown(entry.value.substr(entry.converted_units), 30) + "\" is ignored");
            if ((entry.stored == INT32_MAX || entry.stored == INT32_MIN) &&
                Digits(converted, radix) != MagnitudeDigits(entry.stored, radix))
                faults.push_back("\"" + Shown(converted, 24) + "\" is beyond the 32-bit range, so " +
                                 ValueText(entry.stored, hex) + " is stored");
        }
        // The rest of the line after the value: blanks and a ';' comment are fine.
        const uint32_t after = entry.value_first + entry.value_units;
        const uint32_t line_end = lines_.start[line] + static_cast<uint32_t>(lines_.units_of[line].size());
        if (after < line_end) {
            std::u16string rest = units_.substr(after, line_end - after);
            std::size_t k = 0;
            while (k < rest.size() && (rest[k] == u' ' || rest[k] == u'\t')) ++k;
            if (k < rest.size() && rest[k] != u';')
                faults.push_back("the rest of the line, \"" + Shown(rest.substr(k), 30) + "\", is ignored");
        }
        return faults;
    }

    // A line the reader took nothing from, and not blank either.
    void ExplainUntouched() {
        for (std::size_t line = 0; line < lines_.start.size(); ++line) {
            if (touched_[line]) continue;
            const auto& text = lines_.units_of[line];
            if (std::all_of(text.begin(), text.end(), IsBlankUnit)) continue;
            MarkError(line, "skipped: no name on this line (a name starts with a letter, a digit or '_')");
        }
    }

    const std::u16string& units_;
    const FileLines& lines_;
    const Recorder& record_;
    const std::map<int, uint32_t>& last_line_of_row_;  // where each key was last stored
    const std::map<int, UseOfKey>& use_of_row_;
    const std::vector<uint32_t> ends_;  // where each comment and entry read ended
    std::vector<LineReport> reports_;
    std::vector<bool> touched_;
};

const char* HiddenWhy(MeterKind kind) {
    return kind == MeterKind::Ras ? "hidden until a dial-up or cellular connection carries data"
                                  : "hidden until a wireless LAN connection is up";
}

std::string Place(const WindowPlace& w) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
           std::to_string(w.height);
}

bool OffScreen(const WindowPlace& w, int width, int height) {
    return w.x < 0 || w.y < 0 || int64_t{w.x} + w.width > width || int64_t{w.y} + w.height > height;
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The file as the program reads it: a UTF-8 file as the UTF-16LE text of its lines, as
// the live vantlow hands it over; any other as it is, as on a handset.
struct ProgramInput {
    Encoding encoding = Encoding::Empty;  // the file's own
    bool utf8_twin = false;               // read as the UTF-16LE twin of UTF-8 text
    std::vector<uint8_t> bytes;           // what the program reads
    std::u16string units;                 // those bytes as UTF-16LE units
    FileLines lines;                      // the units in lines, as the reader ends them

    // Whether the lines are read as the text they are.
    bool AsText() const { return encoding == Encoding::Utf16Le || encoding == Encoding::Empty || utf8_twin; }
};

ProgramInput InputOf(const std::vector<uint8_t>& bytes) {
    ProgramInput input;
    input.encoding = DetectEncoding(bytes);
    std::optional<std::vector<uint8_t>> twin = host::Utf16LeTwinOfUtf8(bytes);
    input.utf8_twin = twin.has_value();
    input.bytes = twin ? std::move(*twin) : bytes;
    input.units = Utf16Units(input.bytes, 0, true);
    input.lines = SplitReaderLines(input.units);
    return input;
}

// What the program did with the file: its reader's record, the meters it validated, and
// where it put its windows once started.
struct ProgramRun {
    Recorder record;
    std::vector<MeterValues> meters;
    StartedProgram started;
};

ProgramRun RunProgram(const std::vector<uint8_t>& file, const Screen& screen) {
    ProgramRun run;
    run.started = RunOnHandset(screen, file, [&run] {
        ResetSettingsToDefaults();
        SettingsFileReader reader;
        const std::u16string path = HandsetSettingsPath();
        std::copy(path.begin(), path.end(), reader.path);
        reader.path[path.size()] = 0;
        reader.table = SettingsTable;
        reader.observer = &run.record;
        reader.Parse();
        run.meters = ValidatedMeters();
        // The program reads the file again itself when it starts.
        ResetSettingsToDefaults();
    });
    ResetSettingsToDefaults();
    return run;
}

// Where each key was last stored, and so which line wins.
std::map<int, uint32_t> LastLineOfRow(const Recorder& record, const FileLines& lines) {
    std::map<int, uint32_t> last_line_of_row;
    for (const Entry& entry : record.entries)
        if (entry.has_value && entry.row >= 0)
            last_line_of_row[entry.row] = static_cast<uint32_t>(lines.LineOf(entry.first));
    return last_line_of_row;
}

// What a meter made of each key's value: nothing when the meter is off; else the value
// used where validation changed it.
std::map<int, UseOfKey> UseOfRows(const std::vector<MeterValues>& meters) {
    std::map<int, UseOfKey> use_of_row;
    for (const MeterValues& meter : meters) {
        if (!meter.created) {
            for (const FieldValue& field : meter.fields)
                use_of_row[FindRow(field.key)] = {false, std::string("unused: the ") + MeterLabel(meter.kind) +
                                                             " is off (" + meter.enable_key + " = " +
                                                             std::to_string(meter.enable_value) + ")"};
            continue;
        }
        for (const FieldValue& field : meter.fields) {
            if (field.before == field.after) continue;
            const int row = FindRow(field.key);
            use_of_row[row] = {true, std::string("the ") + MeterLabel(meter.kind) + " uses " +
                                         ValueText(field.after, Radix(row) == 16) + " (" + field.rule + ")"};
        }
    }
    return use_of_row;
}

// The report being written: its text, every finding sorted for an edit (the text leaves
// some lines out, the findings none), and whether the file is not used as written.
struct Report {
    std::ostream& out;
    CheckFindings& found;
    bool problems = false;

    // A fault of the file as a whole.
    void FileError(const std::string& said) {
        problems = true;
        out << said << '\n';
        found.errors.push_back(said);
    }
};

// How the program reads the file, and the faults of the file as a whole: an encoding it
// misreads, CRs without an LF, a last byte left over.
void ReportReading(const ProgramInput& input, const std::string& shown_name, bool keys_found, Report& report) {
    if (input.encoding == Encoding::Empty) {
        report.out << shown_name << ": empty: every setting keeps its default\n";
    } else if (input.utf8_twin) {
        report.out << shown_name << ": " << EncodingName(input.encoding) << ", " << input.lines.start.size()
                   << " line(s) as vantlow on Linux reads them; a handset and Vantlow.exe read UTF-16LE only, so "
                      "for them: "
                   << HandsetConvertCommand(shown_name) << '\n';
    } else if (!input.AsText()) {
        std::string said = "! " + shown_name + ": " + EncodingName(input.encoding);
        if (input.encoding == Encoding::NotText) {
            said += ". A settings file is text: write one from examples/vantlow.ini.txt.";
        } else {
            said += ", which the program reads as UTF-16LE, and so misreads" +
                    std::string(keys_found ? "" : ": it finds no setting in it") +
                    ". Convert it: " + host::session::ConvertInPlaceCommand(shown_name);
        }
        report.FileError(said);
    } else {
        const std::u16string& units = input.units;
        std::size_t lone_cr = 0;
        for (std::size_t i = 0; i < units.size(); ++i)
            if (units[i] == u'\r' && (i + 1 == units.size() || units[i + 1] != u'\n')) ++lone_cr;
        report.out << shown_name << ": UTF-16LE text, " << input.lines.start.size()
                   << " line(s) as the program reads them\n";
        if (lone_cr > 0)
            report.FileError("! " + std::to_string(lone_cr) +
                             " CR(s) without an LF: the program ends a line only at LF. End every line "
                             "with CR LF: " + host::session::ConvertInPlaceCommand(shown_name));
    }
    if (input.bytes.size() % 2)
        report.FileError("! the file has an odd number of bytes: the program ignores the last one");
}

// Each line with what the program makes of it; past kMaxReportedLines, lines with a
// problem are still found but only counted.
void ReportLines(const ProgramInput& input, const ProgramRun& run, const std::map<int, uint32_t>& last_line_of_row,
                 Report& report) {
    const std::vector<LineReport> reports =
        LineExplainer(input.units, input.lines, run.record, last_line_of_row, UseOfRows(run.meters)).Explain();
    report.out << "\nLines (! = skipped or not used as written):\n";
    std::size_t shown = 0, not_shown = 0;
    for (std::size_t line = 0; line < reports.size(); ++line) {
        const LineReport& explained = reports[line];
        if (explained.notes.empty()) continue;
        report.problems = report.problems || explained.problem;
        if (shown >= kMaxReportedLines && !explained.problem) {
            ++not_shown;
            continue;
        }
        char number[32];
        std::snprintf(number, sizeof number, "%c %4zu  ", explained.problem ? '!' : ' ', line + 1);
        std::u16string text = input.lines.units_of[line];
        if (line == 0 && !text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
        std::string said = number + Padded(Shown(text, 40), 44);
        for (std::size_t k = 0; k < explained.notes.size(); ++k)
            said += (k ? "\n" + std::string(52, ' ') : std::string()) + explained.notes[k];
        if (explained.problem) (explained.error ? report.found.errors : report.found.warnings).push_back(said);
        if (shown >= kMaxReportedLines) {
            ++not_shown;
            continue;
        }
        ++shown;
        report.out << said << '\n';
    }
    if (not_shown > 0) report.out << "  ... and " << not_shown << " more line(s) not shown\n";
}

// The keys the program finds in a file it misreads.
void ReportKeysFound(const std::map<int, uint32_t>& last_line_of_row, std::ostream& out) {
    out << "Keys the program finds in it all the same:";
    for (const auto& [row, line] : last_line_of_row) out << ' ' << KeyName(row);
    out << '\n';
}

// The values each meter uses once validated, and where each came from.
void ReportValues(const std::vector<MeterValues>& meters, const std::map<int, uint32_t>& last_line_of_row,
                  bool read_as_text, const Screen& screen, Report& report) {
    std::ostream& out = report.out;
    out << "\nValues the meters use on a " << screen.width << 'x' << screen.height
        << " screen (! = brought into range):\n";
    for (const MeterValues& meter : meters) {
        out << "  " << MeterLabel(meter.kind) << ":";
        if (!meter.created) {
            const auto set_on = last_line_of_row.find(FindRow(meter.enable_key));
            out << " not created (" << meter.enable_key << " = " << meter.enable_value
                << (set_on != last_line_of_row.end() ? ", line " + std::to_string(set_on->second + 1) : "")
                << ")\n";
            continue;
        }
        out << '\n';
        for (const FieldValue& field : meter.fields) {
            const int row = FindRow(field.key);
            const bool hex = row >= 0 && SettingsTable[row].radix == 16;
            const auto set_on = row >= 0 ? last_line_of_row.find(row) : last_line_of_row.end();
            const bool from_file = set_on != last_line_of_row.end();
            const bool changed = field.before != field.after;
            std::string line = std::string(changed ? "  ! " : "    ") + Padded(field.key, 26) +
                               ValueText(field.before, hex);
            if (changed) {
                line += " -> " + ValueText(field.after, hex) + "  (" + field.rule + ")";
                if (from_file && read_as_text) report.problems = true;
            }
            line += from_file ? "  [line " + std::to_string(set_on->second + 1) + "]" : "  [default]";
            out << line << '\n';
        }
    }
}

// Where the started program put its windows on the screen and on the screen turned, and
// the meters that overlap there (a warning: the lines that placed them are used as
// written).
void ReportPlaces(const StartedProgram& started, const Screen& screen, Report& report) {
    std::ostream& out = report.out;
    const bool square = screen.width == screen.height;
    const bool portrait_first = screen.width < screen.height;
    // A square screen counts as turned: the meters take their landscape places.
    const std::string first = (square ? "square " : portrait_first ? "portrait " : "landscape ") +
                              std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                              (square ? " (landscape places)" : "");
    const std::string second = square ? "" : std::string(portrait_first ? "landscape " : "portrait ") +
                                                 std::to_string(screen.height) + "x" + std::to_string(screen.width);
    out << "\nWhere the meters stand once the program has started:\n";
    out << "  " << Padded("", 12) << Padded(first, 30) << second << '\n';
    for (const MeterKind kind : {MeterKind::Cpu, MeterKind::Ras, MeterKind::Ndis}) {
        const std::string title = MeterTitle(kind);
        auto find = [title](const std::vector<WindowPlace>& list) -> const WindowPlace* {
            for (const auto& w : list)
                if (w.title == title) return &w;
            return nullptr;
        };
        const WindowPlace* a = find(started.on_screen);
        const WindowPlace* b = find(started.turned);
        out << "  " << Padded(MeterLabel(kind), 12);
        if (!a) {
            out << "no window\n";
            continue;
        }
        std::string where_a = Place(*a) + (OffScreen(*a, screen.width, screen.height) ? " (partly off)" : "");
        out << Padded(where_a, 29) << ' ';
        if (b) out << Place(*b) << (OffScreen(*b, screen.height, screen.width) ? " (partly off)" : "");
        if (!a->visible) out << "  " << HiddenWhy(kind);
        out << '\n';
    }
    for (const auto& message : started.messages) out << "  handset: " << message << '\n';
    std::vector<std::string> overlaps = MeterOverlaps(started.on_screen, first);
    if (!second.empty())
        for (std::string& said : MeterOverlaps(started.turned, second)) overlaps.push_back(std::move(said));
    for (const std::string& said : overlaps) {
        const std::string line = "! " + said + ": give them places apart";
        out << line << '\n';
        report.found.warnings.push_back(line);
    }
}

}  // namespace

std::string HandsetConvertCommand(const std::string& path) {
    const std::string handset_name = "Vantlow.ini";
    if (path == handset_name || path == "./" + handset_name || SameFile(path, handset_name))
        return host::session::ConvertInPlaceCommand(path);
    return "vantlow-settings convert " + host::session::ShellQuoted(path) + " " + handset_name;
}

int CheckSettingsBytes(const std::vector<uint8_t>& bytes, const std::string& shown_name, const Screen& screen,
                       std::ostream& out, CheckFindings* findings) {
    CheckFindings unused;
    Report report{out, findings ? *findings : unused};
    const ProgramInput input = InputOf(bytes);
    const ProgramRun run = RunProgram(input.bytes, screen);
    const std::map<int, uint32_t> last_line_of_row = LastLineOfRow(run.record, input.lines);

    ReportReading(input, shown_name, !last_line_of_row.empty(), report);
    if (input.AsText() && !input.lines.start.empty())
        ReportLines(input, run, last_line_of_row, report);
    else if (!input.AsText() && !last_line_of_row.empty())
        ReportKeysFound(last_line_of_row, out);
    ReportValues(run.meters, last_line_of_row, input.AsText(), screen, report);
    ReportPlaces(run.started, screen, report);

    out << '\n'
        << (report.problems ? "Something was skipped or changed (marked !): the program does not use the file as "
                              "written.\n"
                            : "Every line is used as written.\n");
    return report.problems ? kSkippedOrChanged : kAsWritten;
}

}  // namespace settings_tool
