// host/core: a screen size's written form, "WxH", read and written; plain functions, so
// that the Wine shell's script parser reads a screen as vantlow-emu does.
#include "host/core/screen.h"

namespace host {
namespace {

// One side: digits only, from 1 to kMaxScreenSide; a long run stops counting once it
// is out of range, so no number overflows.
bool ParseSide(std::string_view text, int& side) {
    if (text.empty()) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        if (value <= kMaxScreenSide) value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxScreenSide) return false;
    side = value;
    return true;
}

}  // namespace

bool ParseScreenSize(std::string_view text, ScreenSize& size) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    ScreenSize parsed;
    if (!ParseSide(text.substr(0, x), parsed.width) || !ParseSide(text.substr(x + 1), parsed.height)) return false;
    size = parsed;
    return true;
}

std::string ScreenSizeGrammar() { return "WxH, each side from 1 to " + std::to_string(kMaxScreenSide); }

std::string ScreenSizeText(ScreenSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

}  // namespace host
