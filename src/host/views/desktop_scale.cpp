// views: the desktop's whole scale from the values its sources give, each checked
// before it counts.
#include "host/views/desktop_scale.h"

#include <cmath>
#include <cstdio>

namespace host::views {
namespace {

// Digits of an Xft.dpi before its point that can still make a scale of 4 or less.
constexpr std::size_t kLongestDpiDigits = 4;
// Xft.dpi is divided by this and rounded: 192 gives 2, and 144 gives 1.5, which lround rounds away
// from zero to 2.
constexpr double kDpiAtScaleOne = 96.0;

// An all-blank or empty text gives an empty view; otherwise the span from the first to the last
// non-blank character, inclusive.
std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void Say(const std::string& text) { std::fprintf(stderr, "vantlow: %s\n", text.c_str()); }

}  // namespace

// " 02 " trims to "02"; past the zero one digit is left, so 2. "0" has no non-zero digit and "10"
// leaves two digits, so both give nothing, and a 0 scale never comes back.
std::optional<int> ScaleOfGdkScale(std::string_view text) {
    text = TrimBlanks(text);
    if (!AllDigits(text)) return std::nullopt;
    const std::size_t first = text.find_first_not_of('0');
    // Past its leading zeros, one digit at most: anything longer is no scale of 1 to 4.
    if (first == std::string_view::npos || text.size() - first > 1) return std::nullopt;
    const int scale = text[first] - '0';
    if (scale > kLargestDesktopScale) return std::nullopt;
    return scale;
}

std::optional<int> ScaleOfXftDpi(std::string_view text) {
    text = TrimBlanks(text);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // At most four whole digits keep the number small; an empty whole part, as in ".5" or "",
    // gives nothing.
    if (!AllDigits(whole) || whole.size() > kLongestDpiDigits) return std::nullopt;
    if (point != std::string_view::npos && !AllDigits(fraction)) return std::nullopt;
    double dpi = 0;
    for (char c : whole) dpi = dpi * 10 + (c - '0');
    double place = 0.1;
    // Only the first six fraction digits are added in; any further ones are ignored.
    for (char c : fraction.substr(0, 6)) {
        dpi += (c - '0') * place;
        place /= 10;
    }
    const long scale = std::lround(dpi / kDpiAtScaleOne);
    if (scale < 1 || scale > kLargestDesktopScale) return std::nullopt;
    return static_cast<int>(scale);
}

// {0, 2, 7} gives 4: the 0 is skipped and the 7 is clamped to 4, which beats 2.
std::optional<int> ScaleOfOutputs(const std::vector<int32_t>& scales) {
    std::optional<int> largest;
    for (int32_t scale : scales) {
        if (scale < 1) continue;
        const int kept = scale > kLargestDesktopScale ? kLargestDesktopScale : static_cast<int>(scale);
        if (!largest || kept > *largest) largest = kept;
    }
    return largest;
}

int LearnDesktopScale(const DesktopScaleSources& sources) {
    // A GDK_SCALE that is set but unsound is said on standard error, then the servers decide.
    if (const char* gdk_scale = sources.variable("GDK_SCALE")) {
        if (const std::optional<int> scale = ScaleOfGdkScale(gdk_scale)) return *scale;
        Say(std::string("GDK_SCALE \"") + gdk_scale + "\" is not a whole scale from 1 to 4; ignored");
    }
    const struct {
        const char* variable;
        const ServerScaleQuestion& ask;
    } servers[] = {{"WAYLAND_DISPLAY", sources.wayland}, {"DISPLAY", sources.x11}};
    // Wayland is asked before X11, and only when its variable is set and not empty and a question
    // is given; what a server says is printed even when it also answers.
    for (const auto& server : servers) {
        const char* name = sources.variable(server.variable);
        if (!name || !*name || !server.ask) continue;
        std::string said;
        const std::optional<int> scale = server.ask(said);
        if (!said.empty()) Say(said);
        if (scale) return *scale;
    }
    return 1;
}

}  // namespace host::views
