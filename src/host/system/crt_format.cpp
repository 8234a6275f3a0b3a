// host/system: swprintf on 16-bit units, bounded by the caller's count. Numbers go through
// the host's own printf on a narrow copy of the conversion, so integers and floating point
// come out digit for digit as the C runtime prints them, except that %f rounds an exact
// half away from zero as the handset's runtime does;
// strings and characters are copied as 16-bit units.
//
// Argument sizes follow the handset: int and long are 32-bit, so %d, %ld, %u, %lu, %x and
// %lx read an int-sized argument; %lld, %I64d and friends read 64 bits; %zd/%Id read a
// size_t. %s and %ls read a WCHAR string, %hs and %S a narrow one; %c reads a WCHAR, %hc
// and %C a narrow character. A null string prints "(null)".
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

// Collects output up to the caller's capacity; remembers whether anything was cut.
class Output {
public:
    Output(WCHAR* buffer, size_t count) : buffer_(buffer), capacity_(count) {}

    void Put(WCHAR c) {
        if (written_ + 1 < capacity_)
            buffer_[written_++] = c;
        else
            truncated_ = true;
    }
    void Repeat(WCHAR c, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(c);
    }
    int Finish() {
        buffer_[written_] = 0;
        return truncated_ ? -1 : static_cast<int>(written_);
    }

private:
    WCHAR* buffer_;
    size_t capacity_;
    size_t written_ = 0;
    bool truncated_ = false;
};

enum class Size { Default, Char, Short, Long, LongLong, SizeT };

struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool left = false;
    Size size = Size::Default;
    bool narrow = false;  // h on %s/%c, or %S/%C
    char conversion = 0;
};

// The printf text of a numeric conversion with the host's own 64-bit or double argument.
template <typename T>
std::string FormatNarrow(const Directive& dir, const char* length, T value) {
    std::string format(1, '%');
    format += dir.flags;
    if (dir.width >= 0) format += std::to_string(dir.width);
    if (dir.precision >= 0) {
        format += '.';
        format += std::to_string(dir.precision);
    }
    format += length;
    format += dir.conversion;
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The handset's runtime rounds %f away from zero when the value lies exactly halfway
// between two numbers of the precision asked for (0.25 with %.1f gives "0.3"), where the
// host's printf rounds such a half to even. For such a value this gives the number of
// `precision` decimals away from zero, as text; otherwise nothing.
std::string ExactHalfRoundedAway(double value, int precision) {
    // Every double has an exact decimal expansion of at most 1074 decimals.
    constexpr int kExactDecimals = 1100;
    if (!std::isfinite(value) || precision < 0 || precision >= kExactDecimals) return {};
    std::string exact(kExactDecimals + 400, '\0');
    const int n = std::snprintf(exact.data(), exact.size(), "%.*f", kExactDecimals, std::fabs(value));
    if (n <= 0 || static_cast<size_t>(n) >= exact.size()) return {};
    exact.resize(static_cast<size_t>(n));
    const size_t point = exact.find('.');
    if (point == std::string::npos) return {};
    const size_t next = point + 1 + static_cast<size_t>(precision);
    if (exact[next] != '5' || exact.find_first_not_of('0', next + 1) != std::string::npos) return {};
    // The digits kept, one unit of the last added.
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, static_cast<size_t>(precision));
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[i - 1];
    const size_t integer_digits = digits.size() - static_cast<size_t>(precision);
    std::string text = (std::signbit(value) ? "-" : "") + digits.substr(0, integer_digits);
    if (precision > 0) text += "." + digits.substr(integer_digits);
    return text;
}

void PutPadded(Output& out, const Directive& dir, const WCHAR* text, size_t length) {
    const size_t width = dir.width > 0 ? static_cast<size_t>(dir.width) : 0;
    const size_t pad = width > length ? width - length : 0;
    if (!dir.left) out.Repeat(u' ', pad);
    for (size_t i = 0; i < length; ++i) out.Put(text[i]);
    if (dir.left) out.Repeat(u' ', pad);
}

// Reads the integer argument that the length modifier names, widened to 64 bits.
int64_t SignedArgument(va_list& args, Size size) {
    switch (size) {
        case Size::Char: return static_cast<signed char>(va_arg(args, int));
        case Size::Short: return static_cast<short>(va_arg(args, int));
        case Size::LongLong: return va_arg(args, long long);
        case Size::SizeT: return static_cast<int64_t>(va_arg(args, ptrdiff_t));
        default: return va_arg(args, int);
    }
}

uint64_t UnsignedArgument(va_list& args, Size size) {
    switch (size) {
        case Size::Char: return static_cast<unsigned char>(va_arg(args, unsigned));
        case Size::Short: return static_cast<unsigned short>(va_arg(args, unsigned));
        case Size::LongLong: return va_arg(args, unsigned long long);
        case Size::SizeT: return va_arg(args, size_t);
        default: return va_arg(args, unsigned);
    }
}

// Parses one conversion after its '%'; advances `f`. False for a malformed conversion.
bool ParseDirective(const WCHAR*& f, va_list& args, Directive& dir) {
    for (;; ++f) {
        const WCHAR c = *f;
        if (c == u'-') dir.left = true;
        if (c != u'-' && c != u'+' && c != u' ' && c != u'0' && c != u'#') break;
        dir.flags += static_cast<char>(c);
    }
    auto number = [&f](int& target) {
        target = 0;
        while (*f >= u'0' && *f <= u'9') {
            if (target < 100000) target = target * 10 + (*f - u'0');
            ++f;
        }
    };
    if (*f == u'*') {
        dir.width = va_arg(args, int);
        ++f;
        if (dir.width < 0) {  // a negative width from the argument means left-justified
            dir.left = true;
            dir.flags += '-';
            dir.width = dir.width == INT32_MIN ? 100000 : -dir.width;
        }
    } else if (*f >= u'0' && *f <= u'9') {
        number(dir.width);
    }
    if (dir.width > 100000) dir.width = 100000;
    if (*f == u'.') {
        ++f;
        if (*f == u'*') {
            dir.precision = va_arg(args, int);
            if (dir.precision < 0) dir.precision = -1;  // as if none was given
            ++f;
        } else {
            number(dir.precision);
        }
        if (dir.precision > 100000) dir.precision = 100000;
    }
    switch (*f) {
        case u'h':
            ++f;
            dir.narrow = true;
            dir.size = Size::Short;
            if (*f == u'h') {
                ++f;
                dir.size = Size::Char;
            }
            break;
        case u'l':
            ++f;
            dir.size = Size::Long;
            if (*f == u'l') {
                ++f;
                dir.size = Size::LongLong;
            }
            break;
        case u'L': ++f; break;  // long double is double on the handset
        case u'w': ++f; break;  // wide string or character, as without it
        case u'z':
        case u'j':
        case u't':
            ++f;
            dir.size = Size::SizeT;
            break;
        case u'I':
            ++f;
            if (f[0] == u'6' && f[1] == u'4') {
                f += 2;
                dir.size = Size::LongLong;
            } else if (f[0] == u'3' && f[1] == u'2') {
                f += 2;
                dir.size = Size::Long;
            } else {
                dir.size = Size::SizeT;
            }
            break;
        default: break;
    }
    if (*f == 0 || *f > 0x7F) return false;
    dir.conversion = static_cast<char>(*f++);
    return true;
}

bool FormatOne(Output& out, Directive& dir, va_list& args) {
    switch (dir.conversion) {
        case 'd':
        case 'i': {
            const long long value = SignedArgument(args, dir.size);
            const std::string text = FormatNarrow(dir, "ll", value);
            for (char c : text) out.Put(static_cast<WCHAR>(c));
            return true;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const unsigned long long value = UnsignedArgument(args, dir.size);
            const std::string text = FormatNarrow(dir, "ll", value);
            for (char c : text) out.Put(static_cast<WCHAR>(c));
            return true;
        }
        case 'f':
        case 'F': {
            double value = va_arg(args, double);
            const std::string away = ExactHalfRoundedAway(value, dir.precision >= 0 ? dir.precision : 6);
            // The decimal text read back is the double nearest to it, which the host's
            // printf then prints as exactly that text; flags and width still apply.
            if (!away.empty()) value = std::strtod(away.c_str(), nullptr);
            const std::string text = FormatNarrow(dir, "", value);
            for (char c : text) out.Put(static_cast<WCHAR>(c));
            return true;
        }
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const std::string text = FormatNarrow(dir, "", va_arg(args, double));
            for (char c : text) out.Put(static_cast<WCHAR>(c));
            return true;
        }
        case 'p': {
            // Pointers print as zero-padded upper-case hex of the pointer's width.
            const auto value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            Directive hex = dir;
            hex.conversion = 'X';
            hex.flags.clear();
            if (dir.left) hex.flags.push_back('-');
            hex.precision = static_cast<int>(sizeof(void*) * 2);
            const std::string text = FormatNarrow(hex, "ll", static_cast<unsigned long long>(value));
            for (char c : text) out.Put(static_cast<WCHAR>(c));
            return true;
        }
        case 'C': dir.narrow = true; [[fallthrough]];
        case 'c': {
            const int value = va_arg(args, int);
            const WCHAR c = dir.narrow ? static_cast<WCHAR>(static_cast<unsigned char>(value))
                                        : static_cast<WCHAR>(value);
            PutPadded(out, dir, &c, 1);
            return true;
        }
        case 'S': dir.narrow = true; [[fallthrough]];
        case 's': {
            const size_t limit = dir.precision >= 0 ? static_cast<size_t>(dir.precision) : SIZE_MAX;
            std::u16string text;
            if (dir.narrow) {
                const char* s = va_arg(args, const char*);
                if (!s) s = "(null)";
                for (size_t i = 0; i < limit && s[i]; ++i)
                    text += static_cast<WCHAR>(static_cast<unsigned char>(s[i]));
            } else {
                const WCHAR* s = va_arg(args, const WCHAR*);
                if (!s) s = u"(null)";
                for (size_t i = 0; i < limit && s[i]; ++i) text += s[i];
            }
            PutPadded(out, dir, text.data(), text.size());
            return true;
        }
        default:
            return false;  // %n and unknown conversions are refused
    }
}

}  // namespace

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
    if (!buffer || count == 0) return -1;
    if (!format) {
        buffer[0] = 0;
        return -1;
    }
    Output out(buffer, count);
    va_list args;
    va_start(args, format);
    for (const WCHAR* f = format; *f;) {
        if (*f != u'%') {
            out.Put(*f++);
            continue;
        }
        ++f;
        if (*f == u'%') {
            out.Put(*f++);
            continue;
        }
        Directive dir;
        if (!ParseDirective(f, args, dir) || !FormatOne(out, dir, args)) {
            va_end(args);
            buffer[0] = 0;
            return -1;
        }
    }
    va_end(args);
    return out.Finish();
}
