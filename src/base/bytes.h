// base: byte-wise clearing and copying of the records that platform calls fill, without the
// C library's memory functions.
#ifndef VANTLOW_BASE_BYTES_H
#define VANTLOW_BASE_BYTES_H

#include "platform/platform.h"

inline void ZeroBytes(void* block, size_t size) {
    BYTE* bytes = (BYTE*)block;
    for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

inline void CopyBytes(void* target, const void* source, size_t size) {
    BYTE* to = (BYTE*)target;
    const BYTE* from = (const BYTE*)source;
    for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

#endif  // VANTLOW_BASE_BYTES_H
