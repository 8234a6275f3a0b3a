// settings tool: pairs of meters whose places overlap on a screen.
#include "meter_overlaps.h"

#include <cstdint>

#include "program_values.h"

namespace settings_tool {
namespace {

bool Overlap(const WindowPlace& a, const WindowPlace& b) {
    // 64-bit sums: places and sizes come from a file and may be as large as it likes.
    return int64_t{a.x} < int64_t{b.x} + b.width && int64_t{b.x} < int64_t{a.x} + a.width &&
           int64_t{a.y} < int64_t{b.y} + b.height && int64_t{b.y} < int64_t{a.y} + a.height;
}

// "the CPU meter (714,30 32x18)"
std::string Named(const WindowPlace& w) {
    return "the " + MeterLabelOfTitle(w.title) + " (" + std::to_string(w.x) + "," +
           std::to_string(w.y) + " " + std::to_string(w.width) + "x" + std::to_string(w.height) + ")";
}

}  // namespace

std::vector<std::string> MeterOverlaps(const std::vector<WindowPlace>& windows, const std::string& screen_name) {
    // The meters in the order the program makes them, whatever order the list has.
    std::vector<const WindowPlace*> meters;
    for (const MeterKind kind : {MeterKind::Cpu, MeterKind::Ras, MeterKind::Ndis})
        for (const WindowPlace& w : windows)
            if (w.title == MeterTitle(kind) && w.width > 0 && w.height > 0) meters.push_back(&w);
    std::vector<std::string> said;
    for (std::size_t i = 0; i < meters.size(); ++i)
        for (std::size_t j = i + 1; j < meters.size(); ++j)
            if (Overlap(*meters[i], *meters[j]))
                said.push_back(screen_name + ": " + Named(*meters[i]) + " and " + Named(*meters[j]) + " overlap");
    return said;
}

}  // namespace settings_tool
