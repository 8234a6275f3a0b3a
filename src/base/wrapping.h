// base: 32-bit wrapping arithmetic without undefined behaviour, as the handset computes it.
#ifndef VANTLOW_BASE_WRAPPING_H
#define VANTLOW_BASE_WRAPPING_H

#include "platform/platform.h"

// The signed value whose two's-complement bit pattern is v (no implementation-defined
// narrowing: values above the signed range are rebuilt from their complement).
inline LONG WrapToLong(DWORD v) {
    if (v <= (DWORD)0x7FFFFFFF) return (LONG)v;
    return -(LONG)(DWORD)(~v) - 1;
}

inline LONG WrapAdd(LONG a, LONG b) { return WrapToLong((DWORD)a + (DWORD)b); }
inline LONG WrapSub(LONG a, LONG b) { return WrapToLong((DWORD)a - (DWORD)b); }
inline LONG WrapMul(LONG a, LONG b) { return WrapToLong((DWORD)a * (DWORD)b); }

// Signed division truncating toward zero. The one quotient that does not fit (the most
// negative value divided by -1) wraps to itself, as the handset's arithmetic does; a zero
// divisor, which callers rule out, gives 0 rather than a trap.
inline LONG WrapDiv(LONG a, LONG b) {
    if (b == 0) return 0;
    if (b == -1) return WrapToLong((DWORD)0 - (DWORD)a);
    return a / b;
}

// A percentage as a pixel row of a graph `height` high: 100 % is row 0, 0 % is `height`.
inline LONG RowOfPercent(LONG height, LONG percent) {
    return WrapSub(height, WrapMul(height, percent) / 100);
}

inline LONG ClampLong(LONG value, LONG low, LONG high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

#endif  // VANTLOW_BASE_WRAPPING_H
