// views: the one rule every view follows for a message box's buttons under the pointer:
// a button answers when the primary button comes up over the button it went down on. A
// release anywhere else, over another button too, answers nothing, as with any push
// button; so does a press alone.
#pragma once

#include <optional>

namespace host::views {

class ButtonPress {
public:
    // The primary button went down over box button `button` (negative: over none).
    void Down(int button) { held_ = button < 0 ? -1 : button; }
    // It came up over `button` (negative: over none): the button that answers, if any.
    // The press ends either way.
    std::optional<int> Up(int button) {
        const int was = held_;
        held_ = -1;
        if (was < 0 || button != was) return std::nullopt;
        return was;
    }
    // The button held down, drawn pressed; -1 while none is.
    int held() const { return held_; }
    // The box went: a release still to come belongs to no button of the next one.
    void Forget() { held_ = -1; }

private:
    int held_ = -1;
};

}  // namespace host::views
