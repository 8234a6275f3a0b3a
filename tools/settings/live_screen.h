// settings tool: the screen the live vantlow would show its meters on, for a check run
// without --screen. It is vantlow's own choice of a view and its screen
// (host::views::ChooseView), made for the vantlow beside this tool: a view whose screen
// is its own (a Wayland output, an X display) is opened through vantlow's module and
// closed again; any other shows VANTLOW_SCREEN's screen, else the handset's 480x640.
#pragma once

#include <string>

#include "handset_session.h"
#include "host/views/choice/view_choice.h"

namespace settings_tool {

struct ScreenChoice {
    Screen screen;        // the handset's 480x640 when refused
    std::string source;   // which screen this is and why, for a person
    // Why there is no screen to check against: vantlow would not start here (a bad
    // VANTLOW_SCREEN or VANTLOW_VIEW, a view asked for that cannot open), or its screen is
    // larger than the check can run the program on. Empty when `screen` is vantlow's.
    std::string refusal;
};

// The screen a choice made for its screen alone (ChoicePurpose::ScreenOnly) gives.
ScreenChoice ScreenOfChoice(const host::views::ViewChoice& choice);

// The screen the vantlow beside this tool would see in this process's environment.
ScreenChoice LiveProgramScreen();

}  // namespace settings_tool
