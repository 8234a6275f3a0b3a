// host/views/tray: the desktop's whole scale (1 to 4), for which the tray's icons are
// drawn: the user's GDK_SCALE, else the largest scale the Wayland compositor gives an
// output, else the X resources' Xft.dpi over 96, else 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::tray {

constexpr int kLargestDesktopScale = 4;

// GDK_SCALE's value as a scale: a whole number from 1 to 4 in plain digits (surrounding
// blanks aside), as the user writes it; nothing for anything else.
std::optional<int> ScaleOfGdkScale(std::string_view text);

// The scale of an Xft.dpi value (dots per inch, 96 at scale 1, a decimal number that may
// have a fraction), rounded to the nearest whole; nothing unless that is 1 to 4.
std::optional<int> ScaleOfXftDpi(std::string_view text);

// The value of the resource Xft.dpi in the X resources' text (the root window's
// RESOURCE_MANAGER, as xrdb loads it), looked up as Xlib's resource manager does, so
// wildcards ("Xft*dpi", "*dpi") count; nothing when no entry matches.
std::optional<std::string> XftDpiOfResources(const std::string& resources);

// The largest of the outputs' scales, at most 4 (the icons are drawn no larger); those
// below 1 are passed over; nothing when none is left.
std::optional<int> ScaleOfOutputs(const std::vector<int32_t>& scales);

// Reads an environment variable by name: its value, or null when it is not set.
using VariableReader = std::function<const char*(const char*)>;

// The desktop's scale, learnt from the environment and the display servers it names; a
// value that is ignored and a server that does not answer are said once each on
// standard error.
int LearnDesktopScale(const VariableReader& variable);

}  // namespace host::tray
