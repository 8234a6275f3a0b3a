// host/core: the screen size the platform reports (GetSystemMetrics), and its one written
// form, "WxH", as every tool and variable that names a screen reads it. The shell sets the
// size when it starts and when the screen turns; the window manager and the system calls
// read it.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// SM_CXSCREEN and SM_CYSCREEN. Setting it changes the figures only; the shell's
// ChangeScreen also tells the windows. ResetHost sets 0x0.
ScreenSize ScreenMetrics();
void SetScreenMetrics(ScreenSize screen);

// SM_CXSMICON and SM_CYSMICON: the side of a small icon, square. 16 at 100 % scale (and
// after ResetHost); a PC's shell at a higher scale sets 20, 24, 32 ...
int SmallIconSide();
void SetSmallIconSide(int side);
constexpr int kDefaultSmallIconSide = 16;

// The longest side a screen may be given in writing (VANTLOW_SCREEN, --screen, a script's
// rotate): larger ones cost more memory than any handset's screen is worth.
constexpr int kMaxScreenSide = 4096;

// "WxH": two runs of decimal digits joined by a lowercase 'x', each side from 1 to
// kMaxScreenSide; no sign, space or other letter. False, with `size` untouched,
// otherwise (an empty text too: whether that means "not given" is the caller's to say).
bool ParseScreenSize(std::string_view text, ScreenSize& size);

// What a refused text should have been, for a message: "WxH, each side from 1 to 4096".
std::string ScreenSizeGrammar();

// "WxH".
std::string ScreenSizeText(ScreenSize size);

}  // namespace host
