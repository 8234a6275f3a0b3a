// views: the desktop's whole scale (1 to 4), for which the tray's icons are drawn: the
// user's GDK_SCALE, else the largest scale the Wayland compositor gives an output, else
// the X resources' Xft.dpi over 96, else 1. The values are read here; the display
// servers are asked by the views that speak their protocols (the Wayland and X11
// modules), so that nothing else maps their libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::views {

constexpr int kLargestDesktopScale = 4;

// GDK_SCALE's value as a scale: a whole number from 1 to 4 in plain digits (surrounding
// blanks aside), as the user writes it; nothing for anything else.
std::optional<int> ScaleOfGdkScale(std::string_view text);

// The scale of an Xft.dpi value (dots per inch, 96 at scale 1, a decimal number that may
// have a fraction), rounded to the nearest whole; nothing unless that is 1 to 4.
std::optional<int> ScaleOfXftDpi(std::string_view text);

// The largest of the outputs' scales, at most 4 (the icons are drawn no larger); those
// below 1 are passed over; nothing when none is left.
std::optional<int> ScaleOfOutputs(const std::vector<int32_t>& scales);

// Reads an environment variable by name: its value, or null when it is not set.
using VariableReader = std::function<const char*(const char*)>;

// Asks a display server for the desktop's scale: the scale, or nothing, with a line for
// a person in `said` when there is something to say (a server that does not answer, a
// value passed over; not a display that simply has no scale set).
using ServerScaleQuestion = std::function<std::optional<int>(std::string& said)>;

struct DesktopScaleSources {
    VariableReader variable;
    ServerScaleQuestion wayland;  // asked when WAYLAND_DISPLAY is set
    ServerScaleQuestion x11;      // asked when DISPLAY is set
};

// The desktop's scale from its sources, the first sound one deciding; what a source
// passed over says is said on standard error, once each.
int LearnDesktopScale(const DesktopScaleSources& sources);

}  // namespace host::views
