// host/system: the C runtime's wide-string functions on 16-bit units, with the results of
// the handset's runtime: locale-free Unicode classification, 32-bit saturating
// conversions, and bounded copies that empty the destination instead of overflowing it.
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/platform.h"

namespace {

struct CharRange {
    char16_t first;
    char16_t last;
};

#include "host/system/unicode_classes.inc"

template <std::size_t N>
const CharRange* FindRange(const CharRange (&table)[N], char16_t c) {
    const CharRange* it = std::upper_bound(
        table, table + N, c, [](char16_t value, const CharRange& r) { return value < r.first; });
    if (it == table) return nullptr;
    --it;
    return c <= it->last ? it : nullptr;
}

bool IsLetter(char16_t c) { return FindRange(kLetterRanges, c) != nullptr; }

// The value of a decimal digit of any script, or -1.
int DecimalValue(char16_t c) {
    const CharRange* r = FindRange(kDigitRanges, c);
    return r ? (c - r->first) % 10 : -1;
}

// The value of a unit as a digit of bases up to 36, or -1: decimal digits of any script,
// and the Latin letters in ASCII or full-width form.
int DigitValue(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 10;
    if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 10;
    return DecimalValue(c);
}

struct Parsed {
    uint64_t magnitude = 0;  // saturated at 2^32
    bool negative = false;
    bool any_digits = false;
    const WCHAR* end = nullptr;
};

// The common scan of wcstol and wcstoul: white space, sign, base prefix and digits.
// `end` is the first unit not used, or the start when no digits were found.
Parsed ParseInteger(const WCHAR* s, int base) {
    Parsed p;
    p.end = s;
    if (base < 0 || base == 1 || base > 36) {
        errno = EINVAL;
        return p;
    }
    const WCHAR* q = s;
    while (iswspace(*q)) ++q;
    if (*q == u'+' || *q == u'-') p.negative = *q++ == u'-';
    const bool hex_prefix = q[0] == u'0' && (q[1] == u'x' || q[1] == u'X');
    if (base == 0) base = hex_prefix ? 16 : (q[0] == u'0' ? 8 : 10);
    if (base == 16 && hex_prefix) {
        // "0x" not followed by a hex digit is the number 0 ending before the 'x'.
        const int after = DigitValue(q[2]);
        if (after >= 0 && after < 16) q += 2;
    }
    for (;; ++q) {
        const int d = DigitValue(*q);
        if (d < 0 || d >= base) break;
        p.any_digits = true;
        if (p.magnitude <= 0xFFFFFFFFu) p.magnitude = p.magnitude * base + unsigned(d);
        if (p.magnitude > 0xFFFFFFFFu) p.magnitude = uint64_t(1) << 32;
    }
    if (p.any_digits) p.end = q;
    return p;
}

}  // namespace

size_t wcslen(const WCHAR* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
    if (n == 0) return 0;
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
    if (!s) return nullptr;
    const WCHAR* found = nullptr;
    for (;; ++s) {
        if (*s == c) found = s;
        if (*s == 0) return found;
    }
}

WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
    if (!s) return nullptr;
    for (;; ++s) {
        if (*s == c) return s;
        if (*s == 0) return nullptr;
    }
}

WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
    if (!s) {
        errno = EINVAL;
        if (end) *end = nullptr;
        return 0;
    }
    const Parsed p = ParseInteger(s, base);
    if (end) *end = const_cast<WCHAR*>(p.end);
    const uint64_t limit = p.negative ? 0x80000000u : 0x7FFFFFFFu;
    if (p.magnitude > limit) {
        errno = ERANGE;
        return p.negative ? INT32_MIN : INT32_MAX;
    }
    return p.negative ? LONG(-int64_t(p.magnitude)) : LONG(p.magnitude);
}

ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) {
    if (!s) {
        errno = EINVAL;
        if (end) *end = nullptr;
        return 0;
    }
    const Parsed p = ParseInteger(s, base);
    if (end) *end = const_cast<WCHAR*>(p.end);
    if (p.magnitude > 0xFFFFFFFFu) {
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    // A minus sign negates in unsigned arithmetic, as the C library's conversion does.
    const ULONG value = ULONG(p.magnitude);
    return p.negative ? ULONG(0u - value) : value;
}

int iswalpha(WCHAR c) { return IsLetter(c) ? 1 : 0; }

int iswdigit(WCHAR c) { return DecimalValue(c) >= 0 ? 1 : 0; }

int iswalnum(WCHAR c) { return IsLetter(c) || DecimalValue(c) >= 0 ? 1 : 0; }

int iswspace(WCHAR c) {
    // The Unicode White_Space characters of the BMP.
    switch (c) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020:
        case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
        case 0x205F: case 0x3000:
            return 1;
        default:
            return c >= 0x2000 && c <= 0x200A ? 1 : 0;
    }
}

errno_t wcscpy_s(WCHAR* dest, size_t destCount, const WCHAR* src) {
    if (!dest || destCount == 0) return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    for (size_t i = 0; i < destCount; ++i) {
        dest[i] = src[i];
        if (src[i] == 0) return 0;
    }
    dest[0] = 0;
    return ERANGE;
}

errno_t wcscat_s(WCHAR* dest, size_t destCount, const WCHAR* src) {
    if (!dest || destCount == 0) return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t len = 0;
    while (len < destCount && dest[len] != 0) ++len;
    if (len == destCount) {  // the destination was not a string within its own bounds
        dest[0] = 0;
        return EINVAL;
    }
    for (size_t i = 0; len + i < destCount; ++i) {
        dest[len + i] = src[i];
        if (src[i] == 0) return 0;
    }
    dest[0] = 0;
    return ERANGE;
}

errno_t wcsncpy_s(WCHAR* dest, size_t destCount, const WCHAR* src, size_t count) {
    constexpr size_t kTruncate = size_t(-1);  // the runtime's _TRUNCATE
    constexpr errno_t kTruncated = 80;        // STRUNCATE
    if (!dest && destCount == 0 && count == 0) return 0;
    if (!dest || destCount == 0) return EINVAL;
    if (count == 0) {
        dest[0] = 0;
        return 0;
    }
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t n = 0;
    while (n < count && src[n] != 0) ++n;  // units to copy
    if (n < destCount) {
        for (size_t i = 0; i < n; ++i) dest[i] = src[i];
        dest[n] = 0;
        return 0;
    }
    if (count == kTruncate) {
        for (size_t i = 0; i + 1 < destCount; ++i) dest[i] = src[i];
        dest[destCount - 1] = 0;
        return kTruncated;
    }
    dest[0] = 0;
    return ERANGE;
}
