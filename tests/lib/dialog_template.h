// tests/lib: the smallest dialog template a window is made from, as the meters make theirs:
// 36 zeroed bytes whose first two words are the style and the extended style.
#pragma once

#include <cstring>

#include "platform/platform.h"

namespace test_support {

struct DialogTemplate {
    alignas(4) BYTE bytes[36] = {};
    explicit DialogTemplate(DWORD style, DWORD ex_style = 0) {
        std::memcpy(bytes, &style, 4);
        std::memcpy(bytes + 4, &ex_style, 4);
    }
    LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes); }
};

}  // namespace test_support
