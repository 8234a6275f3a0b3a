// virtual_handset: the script parser. It needs only the C++ standard library and the
// host's UTF-8 conversion, so that the Wine shell reads its scripts with it too.
#include "host/devices/virtual_handset/script.h"

#include <limits>
#include <optional>

#include "host/core/screen.h"
#include "host/core/utf.h"

namespace host::handset {
namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

// Splits one line into arguments. Returns an error message, or empty on success.
std::string Tokenize(std::string_view line, std::vector<Token>& tokens) {
    // Walks the line once: blanks separate arguments and an unquoted '#' ends the line, while
    // inside quotes '#' and blanks are kept as text. For example, `snapshot "a b#c" 2 # note`
    // gives the tokens snapshot, a b#c (quoted) and 2. On an error, `tokens` may already hold the
    // earlier arguments, and the caller drops the whole line.
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // Only a quote or a backslash may be escaped, so `"a\\b"` gives a\b and `"say
                // \"hi\""` gives say "hi"; any other character after a backslash, or a backslash
                // at the line's end, refuses the line.
                if (d == '\\') {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\'))
                        return "in quotes only \\\" and \\\\ may follow a backslash";
                    token.text.push_back(line[i++]);
                } else {
                    token.text.push_back(d);
                }
            }
            if (!closed) return "a quoted argument is not closed";
            // After the closing quote only a blank, '#' or the line's end may follow, so `"a"b` is
            // refused instead of being joined into one argument.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#')
                return "a closing quote must end its argument";
        } else {
            // An unquoted argument runs to the next blank or '#', so `wait 5#x` reads as wait 5. A
            // quote inside it, as in a"b, is refused.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
                if (line[i] == '"') return "a quote may only open an argument";
                token.text.push_back(line[i++]);
            }
        }
        tokens.push_back(std::move(token));
    }
    return {};
}

// Thrown inside the parser only, to leave the line being parsed with its message.
struct LineError {
    std::string message;
};

// ParseScript catches the throw for each line, so a bad line adds its message to the errors and
// parsing goes on with the next line.
[[noreturn]] void Fail(std::string message) { throw LineError{std::move(message)}; }

// ParseUnsigned fails both on non-digits and on values past 2^64-1, so the digit scan tells them
// apart. 99999999999999999999 reports "too large", while a quoted "5", -1 or 5x reports "not a
// whole number". A value that parses but exceeds `max`, such as PERCENT 101, reports "out of
// range".
uint64_t Unsigned(const Token& token, const char* what, uint64_t max) {
    uint64_t value = 0;
    if (token.quoted || !ParseUnsigned(token.text, value)) {
        bool digits = !token.text.empty();
        for (char c : token.text) digits = digits && c >= '0' && c <= '9';
        if (digits && !token.quoted)
            Fail(std::string(what) + " " + token.text + " is too large (at most " +
                 std::to_string(max) + ")");
        Fail(std::string(what) + " \"" + token.text + "\" is not a whole number from 0 to " +
             std::to_string(max));
    }
    if (value > max)
        Fail(std::string(what) + " " + token.text + " is out of range (0 to " + std::to_string(max) +
             ")");
    return value;
}

// A leading '-' allows a magnitude one greater, so -2147483648 is accepted. Negation goes through
// int64_t, because negating that magnitude as int32_t would overflow. A lone "-", "+5" and "--1"
// all fail in ParseUnsigned.
int32_t Signed32(const Token& token, const char* what) {
    std::string_view text = token.text;
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    if (token.quoted || !ParseUnsigned(text, magnitude) || magnitude > limit)
        Fail(std::string(what) + " \"" + token.text +
             "\" is not a whole number from -2147483648 to 2147483647");
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

// The length limit counts UTF-16 units, so a character outside the Basic Multilingual Plane uses
// two of them. Characters below 0x20 are refused, but 0x7F is not.
std::u16string Name(const Token& token, const char* what, std::size_t max_length) {
    auto name = Utf8ToUtf16(token.text);
    if (!name) Fail(std::string(what) + " is not valid UTF-8");
    if (name->empty()) Fail(std::string(what) + " is empty");
    if (name->size() > max_length)
        Fail(std::string(what) + " \"" + token.text + "\" is longer than " +
             std::to_string(max_length) + " characters");
    for (char16_t c : *name)
        if (c < 0x20) Fail(std::string(what) + " holds a control character");
    return *name;
}

// The comparison is exact and case-sensitive, and only the text is compared, so a quoted "ok"
// counts as ok. True means `yes`.
bool Choice(const Token& token, const char* yes, const char* no, const char* what) {
    if (token.text == yes) return true;
    if (token.text == no) return false;
    Fail(std::string(what) + " must be " + yes + " or " + no + ", not \"" + token.text + "\"");
}

// The root is the text before the first backslash, upper-cased in ASCII, so hkcu\Software\X gives
// CurrentUser with the key Software\X. The root is checked first, so a token with no backslash at
// all reports a bad or missing key only once its root is valid.
void RegistryPath(const Token& token, Command& command) {
    const auto slash = token.text.find('\\');
    const std::string root = token.text.substr(0, slash);
    std::string upper;
    for (char c : root) upper.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    if (upper == "HKLM") {
        command.root = RegistryRoot::LocalMachine;
    } else if (upper == "HKCU") {
        command.root = RegistryRoot::CurrentUser;
    } else {
        Fail("registry root \"" + root + "\" must be HKLM or HKCU");
    }
    if (slash == std::string::npos || slash + 1 == token.text.size())
        Fail("\"" + token.text + "\" names no key below " + upper);
    auto key = Utf8ToUtf16(std::string_view(token.text).substr(slash + 1));
    if (!key) Fail("registry key is not valid UTF-8");
    if (key->size() > kMaxRegistryNameLength)
        Fail("registry key is longer than " + std::to_string(kMaxRegistryNameLength) + " characters");
    // `previous` starts as a backslash, so a key that begins with one (HKLM\\A) is refused. A
    // doubled backslash inside the key, or a trailing one caught after the loop, is refused too.
    char16_t previous = u'\\';
    for (char16_t c : *key) {
        if (c < 0x20) Fail("registry key holds a control character");
        if (c == u'\\' && previous == u'\\') Fail("registry key \"" + token.text + "\" has an empty segment");
        previous = c;
    }
    if (previous == u'\\') Fail("registry key \"" + token.text + "\" has an empty segment");
    command.key = std::move(*key);
}

// Unlike Name, an empty value name is accepted; a quoted "" gives one.
std::u16string ValueName(const Token& token) {
    auto name = Utf8ToUtf16(token.text);
    if (!name) Fail("registry value name is not valid UTF-8");
    if (name->size() > kMaxRegistryNameLength)
        Fail("registry value name is longer than " + std::to_string(kMaxRegistryNameLength) +
             " characters");
    for (char16_t c : *name)
        if (c < 0x20) Fail("registry value name holds a control character");
    return *name;
}

constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kU64 = std::numeric_limits<uint64_t>::max();

// The arguments of one command, already counted against its syntax.
struct Arguments {
    // `arg` points into the line's tokens just past the command word or words. ParseLine has
    // already checked `count` against min_args and max_args, so readers index up to min_args-1
    // without checks and test `count` only for optional arguments.
    const Token* arg;
    std::size_t count;
    const char* usage;
};

// Each reads its command's arguments into the command.
void ReadNothing(const Arguments&, Command&) {}

void ReadWait(const Arguments& a, Command& c) { c.n1 = Unsigned(a.arg[0], "MS", kU32); }

void ReadCpu(const Arguments& a, Command& c) { c.n1 = Unsigned(a.arg[0], "PERCENT", 100); }

// The syntax allows one to three arguments, and here two are refused. For example, `memory 50 1000
// 2000` sets load 50, available 1000 and total 2000, and `flag` marks that the byte counts were
// given.
void ReadMemory(const Arguments& a, Command& c) {
    if (a.count == 2) Fail(std::string("give both byte counts or neither; usage: ") + a.usage);
    c.n1 = Unsigned(a.arg[0], "LOAD", 100);
    if (a.count == 3) {
        c.flag = true;
        c.n2 = Unsigned(a.arg[1], "AVAIL_BYTES", kU64);
        c.n3 = Unsigned(a.arg[2], "TOTAL_BYTES", kU64);
        if (c.n2 > c.n3) Fail("AVAIL_BYTES is more than TOTAL_BYTES");
    }
}

// For example, `storage 5000 4000` is refused because free exceeds total.
void ReadStorage(const Arguments& a, Command& c) {
    c.n1 = Unsigned(a.arg[0], "FREE_BYTES", kU64);
    c.n2 = Unsigned(a.arg[1], "TOTAL_BYTES", kU64);
    if (c.n1 > c.n2) Fail("FREE_BYTES is more than TOTAL_BYTES");
}

// The key and root go into command.key and command.root, and the value is limited to 32 bits.
void ReadRegistry(const Arguments& a, Command& c) {
    RegistryPath(a.arg[0], c);
    c.value_name = ValueName(a.arg[1]);
    c.n1 = Unsigned(a.arg[2], "VALUE", kU32);
}

// `flag` tells the one-argument form from the form with a value name.
void ReadRegistryDelete(const Arguments& a, Command& c) {
    RegistryPath(a.arg[0], c);
    if (a.count == 2) {
        c.flag = true;
        c.value_name = ValueName(a.arg[1]);
    }
}

void ReadRasName(const Arguments& a, Command& c) {
    c.name = Name(a.arg[0], "RAS connection name", kMaxRasNameLength);
}

// The name comes first and the byte count second, so the name reader is reused for argument 0.
void ReadRasBytes(const Arguments& a, Command& c) {
    ReadRasName(a, c);
    c.n1 = Unsigned(a.arg[1], "BYTES", kU32);
}

void ReadNicName(const Arguments& a, Command& c) {
    c.name = Name(a.arg[0], "binding name", kMaxNicNameLength);
}

// `flag` is true for wireless and false for wired; SPEED must fit 32 bits.
void ReadNicAdd(const Arguments& a, Command& c) {
    ReadNicName(a, c);
    c.flag = Choice(a.arg[1], "wireless", "wired", "medium");
    c.n1 = Unsigned(a.arg[2], "SPEED", kU32);
}

void ReadNicPackets(const Arguments& a, Command& c) {
    ReadNicName(a, c);
    c.n1 = Unsigned(a.arg[1], "PACKETS", kU64);
}

void ReadNicMedia(const Arguments& a, Command& c) {
    ReadNicName(a, c);
    c.flag = Choice(a.arg[1], "connected", "disconnected", "media state");
}

void ReadNicDriver(const Arguments& a, Command& c) {
    c.flag = Choice(a.arg[0], "present", "absent", "driver state");
}

void ReadTap(const Arguments& a, Command& c) {
    c.x = Signed32(a.arg[0], "X");
    c.y = Signed32(a.arg[1], "Y");
}

void ReadAnswer(const Arguments& a, Command& c) { c.flag = Choice(a.arg[0], "ok", "cancel", "answer"); }

// The text, such as 480x640 if that fits ScreenSizeGrammar, is parsed as a whole, and width and
// height go into n1 and n2.
void ReadRotate(const Arguments& a, Command& c) {
    ScreenSize size;
    if (!ParseScreenSize(a.arg[0].text, size))
        Fail("screen size \"" + a.arg[0].text + "\" must be " + ScreenSizeGrammar());
    c.n1 = static_cast<uint64_t>(size.width);
    c.n2 = static_cast<uint64_t>(size.height);
}

// The path is kept as UTF-8 bytes. A token can carry a NUL byte from the line, so it is refused
// here. ZOOM defaults to 1, and one message covers a quoted, non-numeric or out-of-range zoom.
void ReadSnapshot(const Arguments& a, Command& c) {
    if (a.arg[0].text.empty()) Fail("snapshot needs a file name");
    if (a.arg[0].text.find('\0') != std::string::npos) Fail("file name holds a NUL");
    c.path = a.arg[0].text;
    c.n1 = 1;
    if (a.count == 2 && (a.arg[1].quoted || !ParseUnsigned(a.arg[1].text, c.n1) || c.n1 < 1 ||
                         c.n1 > kMaxZoom))
        Fail("ZOOM \"" + a.arg[1].text + "\" must be a whole number from 1 to " +
             std::to_string(kMaxZoom));
}

void ReadIconId(const Arguments& a, Command& c) { c.n1 = Unsigned(a.arg[0], "ID", kU32); }

void ReadMenuPick(const Arguments& a, Command& c) { c.name = Name(a.arg[0], "menu entry", kMaxMenuTextLength); }

void ReadSmallIconSize(const Arguments& a, Command& c) {
    // Unsigned enforces only the upper bound, so the lower bound is checked afterwards with the
    // full range in its message.
    c.n1 = Unsigned(a.arg[0], "SIDE", kMaxSmallIconSide);
    if (c.n1 < kMinSmallIconSide)
        Fail("SIDE must be from " + std::to_string(kMinSmallIconSide) + " to " + std::to_string(kMaxSmallIconSide));
}

// `name` is matched against the first token, or against "ras" or "nic" joined to the next token by
// one space. The argument counts cover only the tokens after those words.
struct Syntax {
    const char* name;     // command word, or "ras connect" style pair
    std::size_t min_args;  // arguments after the command word(s)
    std::size_t max_args;
    const char* usage;
    Op op;
    void (*read)(const Arguments&, Command&);
};

// The table is searched in order and each name occurs once. Op::Start is not kept as a command:
// ParseScript uses its position to split setup from run.
constexpr Syntax kSyntax[] = {
    {"start", 0, 0, "start", Op::Start, ReadNothing},
    {"wait", 1, 1, "wait MS", Op::Wait, ReadWait},
    {"cpu", 1, 1, "cpu PERCENT", Op::Cpu, ReadCpu},
    {"memory", 1, 3, "memory LOAD [AVAIL_BYTES TOTAL_BYTES]", Op::Memory, ReadMemory},
    {"storage", 2, 2, "storage FREE_BYTES TOTAL_BYTES", Op::Storage, ReadStorage},
    {"registry", 3, 3, "registry ROOT\\KEY NAME VALUE", Op::Registry, ReadRegistry},
    {"registry-delete", 1, 2, "registry-delete ROOT\\KEY [NAME]", Op::RegistryDelete, ReadRegistryDelete},
    {"ras connect", 1, 1, "ras connect NAME", Op::RasConnect, ReadRasName},
    {"ras send", 2, 2, "ras send NAME BYTES", Op::RasSend, ReadRasBytes},
    {"ras receive", 2, 2, "ras receive NAME BYTES", Op::RasReceive, ReadRasBytes},
    {"ras disconnect", 1, 1, "ras disconnect NAME", Op::RasDisconnect, ReadRasName},
    {"nic add", 3, 3, "nic add NAME wireless|wired SPEED", Op::NicAdd, ReadNicAdd},
    {"nic send", 2, 2, "nic send NAME PACKETS", Op::NicSend, ReadNicPackets},
    {"nic receive", 2, 2, "nic receive NAME PACKETS", Op::NicReceive, ReadNicPackets},
    {"nic media", 2, 2, "nic media NAME connected|disconnected", Op::NicMedia, ReadNicMedia},
    {"nic remove", 1, 1, "nic remove NAME", Op::NicRemove, ReadNicName},
    {"nic driver", 1, 1, "nic driver present|absent", Op::NicDriver, ReadNicDriver},
    {"tap", 2, 2, "tap X Y", Op::Tap, ReadTap},
    {"answer", 1, 1, "answer ok|cancel", Op::Answer, ReadAnswer},
    {"rotate", 1, 1, "rotate WxH", Op::Rotate, ReadRotate},
    {"second-start", 0, 0, "second-start", Op::SecondStart, ReadNothing},
    {"snapshot", 1, 2, "snapshot FILE [ZOOM]", Op::Snapshot, ReadSnapshot},
    {"windows", 0, 0, "windows", Op::Windows, ReadNothing},
    {"icon-click", 1, 1, "icon-click ID", Op::IconClick, ReadIconId},
    {"icon-right-click", 1, 1, "icon-right-click ID", Op::IconRightClick, ReadIconId},
    {"menu-pick", 1, 1, "menu-pick TEXT", Op::MenuPick, ReadMenuPick},
    {"taskbar-restart", 0, 0, "taskbar-restart", Op::TaskbarRestart, ReadNothing},
    {"small-icon-size", 1, 1, "small-icon-size SIDE", Op::SmallIconSize, ReadSmallIconSize},
};

// The syntax of the line's command, and how many of its tokens name it (one word, or
// "ras" and "nic" with the word after them).
const Syntax& FindSyntax(const std::vector<Token>& tokens, std::size_t& used) {
    // The caller passes at least one token, since empty lines are skipped before this. Only the
    // command word itself is refused when quoted; the sub-command word of ras or nic is compared
    // by text alone. For example, `nic foo` reports unknown nic command "foo", and a lone `ras`
    // reports its usage.
    const std::string& word = tokens[0].text;
    if (tokens[0].quoted) Fail("a command word is never quoted");
    used = 1;
    std::string full = word;
    if (word == "ras" || word == "nic") {
        if (tokens.size() < 2)
            Fail(word == "ras" ? "usage: ras connect|send|receive|disconnect ..."
                               : "usage: nic add|send|receive|media|remove|driver ...");
        full += " " + tokens[1].text;
        used = 2;
    }
    for (const auto& s : kSyntax)
        if (full == s.name) return s;
    if (used == 2) Fail("unknown " + word + " command \"" + tokens[1].text + "\"");
    Fail("unknown command \"" + word + "\"");
}

Command ParseLine(const std::vector<Token>& tokens, int line_number) {
    std::size_t used = 0;
    const Syntax& syntax = FindSyntax(tokens, used);
    const Arguments arguments{tokens.data() + used, tokens.size() - used, syntax.usage};
    // The argument count is checked before the reader runs, which is what lets readers index `arg`
    // freely.
    if (arguments.count < syntax.min_args || arguments.count > syntax.max_args)
        Fail(std::string("wrong number of arguments; usage: ") + syntax.usage);
    Command c;
    c.op = syntax.op;
    c.line = line_number;
    syntax.read(arguments, c);
    return c;
}

}  // namespace

// Accepts decimal digits only, with no sign or blanks, and leaves `value` untouched on failure.
// The overflow test runs before multiplying. With a maximum of 18446744073709551615, the last
// digit 5 passes because (max-5)/10 = 1844674407370955161 equals v, while 6 fails because
// (max-6)/10 = 1844674407370955160 < v.
bool ParseUnsigned(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// `script` is reset first and filled only on success, so a failed parse leaves it empty. Every
// line is parsed even after errors, and each error is reported as script:N: message.
bool ParseScript(std::string_view text, Script& script, std::vector<std::string>& errors) {
    script = Script{};
    // A UTF-8 byte order mark is dropped so that it does not become part of the first command
    // word.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int start_line = 0;
    std::vector<Command> before;
    std::vector<Command> after;
    int line_number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A final newline adds no empty line, because the loop stops once `pos` reaches the end.
        // For example, "wait 5\n" is one line.
        pos = end + 1;
        ++line_number;
        // One trailing carriage return is removed, so CRLF files read the same as LF files.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        auto report = [&](const std::string& message) {
            errors.push_back("script:" + std::to_string(line_number) + ": " + message);
        };
        std::vector<Token> tokens;
        if (auto problem = Tokenize(line, tokens); !problem.empty()) {
            report(problem);
            continue;
        }
        if (tokens.empty()) continue;
        try {
            Command command = ParseLine(tokens, line_number);
            // A second start line is refused, and the first start's line number is kept for that
            // message. Commands before start go to `before` and commands after it go to `after`.
            if (command.op == Op::Start) {
                if (start_line != 0)
                    Fail("the program is already started by line " + std::to_string(start_line));
                start_line = line_number;
                continue;
            }
            (start_line != 0 ? after : before).push_back(std::move(command));
        } catch (const LineError& e) {
            report(e.message);
        }
    }
    // Any error on any line fails the whole script.
    if (!errors.empty()) return false;
    if (start_line == 0) {
        // Without a start line the program starts before the first line.
        script.run = std::move(before);
        return true;
    }
    // second-start is checked only after every line parses and only when a start line exists. A
    // second-start placed before start is reported at its own line.
    for (const auto& c : before) {
        if (c.op == Op::SecondStart) {
            errors.push_back("script:" + std::to_string(c.line) +
                             ": second-start needs the program running (put it after start)");
        }
    }
    if (!errors.empty()) return false;
    script.setup = std::move(before);
    script.run = std::move(after);
    return true;
}

}  // namespace host::handset
