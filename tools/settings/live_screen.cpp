// settings tool: the live program's screen, by the live program's own choice of a view.
#include "live_screen.h"

#include "user_files.h"

namespace settings_tool {

ScreenChoice ScreenOfChoice(const host::views::ViewChoice& choice) {
    ScreenChoice result;
    if (!choice.error.empty()) {
        result.refusal = "vantlow would not start here: " + choice.error;
    } else if (choice.screen.width > host::kMaxScreenSide || choice.screen.height > host::kMaxScreenSide) {
        // The check runs the program on a virtual handset, whose screen has the sides
        // VANTLOW_SCREEN and --screen may give.
        result.refusal = "vantlow would show its meters on a " + host::ScreenSizeText(choice.screen) + " screen (" +
                         choice.screen_source + "), larger than the check runs the program on (" +
                         host::ScreenSizeGrammar() + ")";
    } else {
        result.screen = Screen{choice.screen.width, choice.screen.height};
        result.source = choice.screen_source;
        return result;
    }
    result.source = "the handset's default (" + result.refusal + ")";
    return result;
}

ScreenChoice LiveProgramScreen() {
    return ScreenOfChoice(host::views::ChooseView(host::views::ProcessViewEnvironment(VantlowBesideTool()),
                                                  host::views::LiveViewKinds(),
                                                  host::views::ChoicePurpose::ScreenOnly));
}

}  // namespace settings_tool
