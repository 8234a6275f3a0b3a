// tests/wayland: the desktop's scale a Wayland compositor cannot tell: one that is not
// there, or cannot be found without the runtime folder, is said in one line. (Its
// outputs' scale read for real is tray_e2e.three's, under sway at scale 1 and 2.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

#include "host/views/wayland/wayland_scale.h"

namespace {

TEST(DesktopScale, AnUnreachableCompositorIsSaid) {
    const std::string name = "vantlow-no-such-compositor-" + std::to_string(::getpid());
    const struct {
        std::string display;
        const char* runtime_dir;
        std::string said;
    } cases[] = {
        {name, "/nonexistent", "the Wayland compositor " + name + " cannot be reached (No such file or directory), so its outputs' scale is not known"},
        {"/nonexistent/" + name, nullptr, "the Wayland compositor /nonexistent/" + name + " cannot be reached (No such file or directory), so its outputs' scale is not known"},
        {name, nullptr, "the Wayland compositor " + name + " cannot be found without XDG_RUNTIME_DIR, so its outputs' scale is not known"},
    };
    for (const auto& c : cases) {
        std::string said;
        EXPECT_EQ(host::views::WaylandDesktopScale(c.display.c_str(), c.runtime_dir, said), std::nullopt);
        EXPECT_EQ(said, c.said);
    }
}

}  // namespace
