// host/views/windowed: the bookkeeping every view that gives each meter a window of its
// own keeps (X11, Wayland): its screen, the windows noted for the next before-wait, the
// list of its surfaces, and the end of a lost connection. A view adds only its protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/views/live_view.h"
#include "host/views/windowed/shown_windows.h"

namespace host::views {

// What every view's surface records: the program window it shows and where.
struct WindowSurface {
    HWND key = nullptr;  // the window shown
    HWND top = nullptr;  // its top-level window, whose composition gives the pixels
    RECT place{};        // screen rectangle shown, in program pixels
};

// Says the connection is lost once: the open boxes are answered with Cancel (the
// program's close path needs their loops to return), then the program is closed.
class LostConnection {
public:
    bool lost() const { return lost_; }
    void MarkLost() { lost_ = true; }
    bool reported() const { return reported_; }
    // `open_boxes` are the boxes the view still shows; false when already reported.
    bool Report(const std::vector<uint64_t>& open_boxes);

private:
    bool lost_ = false;
    bool reported_ = false;
};

// `Surface` derives from WindowSurface. A view implements Open (its connection stands),
// ShowsItself (a surface is on screen as its own window), DestroySurface and Present.
template <class Surface>
class WindowedView : public LiveView {
public:
    std::optional<ScreenSize> NativeScreen() override { return screen_; }

    void Connect(shell::Shell& shell) override {
        LiveView::Connect(shell);
        const ScreenSize now = host::ScreenMetrics();
        if (now.width != screen_.width || now.height != screen_.height) shell.ChangeScreen(screen_);
    }

    // The window manager's notifications, noted for BeforeWait. A paint of a window
    // shown as itself changes only its pixels; anything else may change which surfaces
    // stand where.
    void WindowShown(HWND window, bool) override { Note(window, true); }
    void WindowMoved(HWND window) override { Note(window, true); }
    void WindowPainted(HWND window) override { Note(window, !ShownAsItself(window)); }
    void WindowDestroyed(HWND window) override {
        noted_.Forget(window);
        if (!Live()) return;
        for (std::size_t i = surfaces_.size(); i-- > 0;)
            if (surfaces_[i]->top == window || surfaces_[i]->key == window) DestroySurface(i);
    }

    // Once a wake, when the program has handled everything: the view presents what the
    // windows noted since the last one show.
    void BeforeWait() override {
        if (!Live()) {
            noted_.Clear();
            return;
        }
        Present(noted_.Take());
    }

protected:
    virtual bool Open() const = 0;
    virtual bool ShowsItself(const Surface&) const { return true; }
    // Takes surface `index` off the screen and out of the list.
    virtual void DestroySurface(std::size_t index) = 0;
    // Each noted window's surfaces follow it and show its pixels, then what was asked of
    // the display server goes out.
    virtual void Present(const std::vector<NotedWindows::Noted>& noted) = 0;

    bool Live() const { return Open() && !connection_.lost(); }

    void Note(HWND top, bool reconcile) {
        if (Live()) noted_.Note(top, reconcile);
    }

    bool ShownAsItself(HWND top) const {
        for (const auto& s : surfaces_)
            if (s->key == top) return ShowsItself(*s);
        return false;
    }

    Surface* FindSurface(HWND key) {
        for (auto& s : surfaces_)
            if (s->key == key) return s.get();
        return nullptr;
    }

    // A new surface for `key` at the end of the list, not yet on screen.
    Surface& AddSurface(HWND key, HWND top, const RECT& place) {
        surfaces_.push_back(std::make_unique<Surface>());
        Surface& s = *surfaces_.back();
        s.key = key;
        s.top = top;
        s.place = place;
        return s;
    }
    void EraseSurface(std::size_t index) { surfaces_.erase(surfaces_.begin() + static_cast<std::ptrdiff_t>(index)); }
    void DestroySurfaces() {
        while (!surfaces_.empty()) DestroySurface(surfaces_.size() - 1);
    }

    // A new screen from the display server: the program's screen follows it.
    void ChangeScreen(ScreenSize now) {
        if (now.width == screen_.width && now.height == screen_.height) return;
        screen_ = now;
        if (shell_) shell_->ChangeScreen(now);
    }

    ScreenSize screen_;
    LostConnection connection_;
    NotedWindows noted_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
};

}  // namespace host::views
