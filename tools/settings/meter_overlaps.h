// settings tool: meters that stand on one another, found in the windows the started
// program lists, so that a file whose places stack two meters is flagged before the
// meters hide each other on screen.
#pragma once

#include <string>
#include <vector>

#include "handset_session.h"

namespace settings_tool {

// One sentence for each pair of meters in `windows` whose rectangles share a pixel, the
// meters taken in the order the program makes them (CPU, RAS, NDIS); `screen_name` says
// which screen the list was taken on ("landscape 1280x800"). A hidden meter counts: the
// connection meters show as soon as there is something to measure.
std::vector<std::string> MeterOverlaps(const std::vector<WindowPlace>& windows, const std::string& screen_name);

}  // namespace settings_tool
