// fuzz: arbitrary bytes through the host's one UTF-8 and one UTF-16 decoder: what decodes
// strictly encodes back to the same bytes or units, a lossy conversion always leaves
// well-formed text, the lossy and strict readings agree where the strict one succeeds,
// and the encoding detector calls UTF-8 only what the decoder reads as UTF-8.
//
// Input: the bytes as UTF-8, and the same bytes as UTF-16LE units.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/core/text_encoding.h"
#include "host/core/utf.h"

namespace {

void CheckUtf8(std::string_view bytes) {
    const std::optional<std::u16string> strict = host::Utf8ToUtf16(bytes);
    const std::u16string lossy = host::Utf8ToUtf16Lossy(bytes);
    if (!host::Utf16ToUtf8Strict(lossy)) __builtin_trap();
    if (strict) {
        if (*strict != lossy) __builtin_trap();
        const std::optional<std::string> back = host::Utf16ToUtf8Strict(*strict);
        if (!back || *back != bytes) __builtin_trap();
    }
    // Read one sequence at a time, the text is well-formed exactly when every step reads one.
    bool every_step_read = true;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::optional<host::CodePointRead> read = host::DecodeUtf8(bytes.substr(i));
        if (!read) {
            every_step_read = false;
            break;
        }
        if (read->length < 1 || read->length > 4 || read->code > 0x10FFFF || host::IsSurrogate(read->code))
            __builtin_trap();
        std::string again;
        host::AppendUtf8(read->code, again);
        if (again != bytes.substr(i, read->length)) __builtin_trap();
        i += read->length;
    }
    if (every_step_read != strict.has_value()) __builtin_trap();

    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const host::TextEncoding detected = host::DetectTextEncoding(raw);
    if (detected == host::TextEncoding::Utf8 && !strict) __builtin_trap();
    if (detected == host::TextEncoding::Utf8Bom && !host::Utf8ToUtf16(bytes.substr(3))) __builtin_trap();
}

void CheckUtf16(std::u16string_view units) {
    const std::optional<std::string> strict = host::Utf16ToUtf8Strict(units);
    const std::string lossy = host::Utf16ToUtf8(units);
    if (!host::Utf8ToUtf16(lossy)) __builtin_trap();
    if (strict) {
        if (*strict != lossy) __builtin_trap();
        const std::optional<std::u16string> back = host::Utf8ToUtf16(*strict);
        if (!back || *back != units) __builtin_trap();
    }
    bool paired = true;
    for (std::size_t i = 0; i < units.size();) {
        const host::CodePointRead read = host::DecodeUtf16(units.substr(i));
        if (read.length != (read.code >= 0x10000 ? 2u : 1u) || read.code > 0x10FFFF) __builtin_trap();
        if (host::IsSurrogate(read.code)) paired = false;
        std::u16string again;
        host::AppendUtf16(read.code, again);
        if (again != units.substr(i, read.length)) __builtin_trap();
        i += read.length;
    }
    if (paired != strict.has_value()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    CheckUtf16(units);
    return 0;
}
