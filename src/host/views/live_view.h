// views: what a live view (a terminal, an X display, none at all) adds to the host's view: the
// screen it offers the program, the shell its input goes to, and an orderly end that
// gives back what it took (terminal modes, a server connection).
#pragma once

#include <cstdint>
#include <optional>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/shell/shell.h"

namespace host::views {

class LiveView : public View {
public:
    // The screen the program should see when the view has one of its own (an X screen);
    // nothing means the virtual screen the user chose (VANTLOW_SCREEN, else 480x640).
    virtual std::optional<ScreenSize> NativeScreen() { return std::nullopt; }

    // From now on input goes to the shell: taps through shell::Tap, a new screen size
    // through Shell::ChangeScreen. Called once the shell stands, before the program runs.
    virtual void Connect(shell::Shell& shell) { shell_ = &shell; }

    // The program has ended: give back what the view changed. Safe to call twice.
    virtual void Shutdown() {}

    // Frames shown so far: each is everything that changed before one wait (a terminal
    // frame written, the X windows' pixels put, a snapshot written).
    uint64_t FramesPresented() const { return frames_presented_; }

protected:
    void CountFrame() { ++frames_presented_; }

    shell::Shell* shell_ = nullptr;

private:
    uint64_t frames_presented_ = 0;
};

// A live view attached as the view for this object's life. When it ends the program
// has ended: the view is shut down, then detached.
class LiveViewAttachment {
public:
    explicit LiveViewAttachment(LiveView& view) : view_(view), attached_(view) {}
    ~LiveViewAttachment() { view_.Shutdown(); }

private:
    LiveView& view_;
    ViewAttachment attached_;
};

}  // namespace host::views
