// fuzz: arbitrary text as a vantlow-emu script: the parser either accepts it or reports
// each bad line, and never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/devices/virtual_handset/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    host::handset::Script script;
    std::vector<std::string> errors;
    const bool ok = host::handset::ParseScript(text, script, errors);
    // A rejected script always says why.
    if (!ok && errors.empty()) __builtin_trap();
    return 0;
}
