// tests/lib: a live view opened for a test: attached as the host's view with a shell on the
// screen it offers, then shut down, detached and dropped when the test closes it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "host/core/view.h"
#include "host/shell/shell.h"
#include "host/views/live_view.h"

namespace test_support {

class AttachedView {
public:
    // Takes `view`, which must have opened (`error` says why it did not), attaches it and
    // puts a shell with a handset's taskbar on its screen.
    void Attach(std::unique_ptr<host::views::LiveView> view, const std::string& error) {
        ASSERT_TRUE(view) << error;
        view_ = std::move(view);
        host::AttachView(view_.get());
        const std::optional<host::ScreenSize> screen = view_->NativeScreen();
        ASSERT_TRUE(screen);
        shell_ = std::make_unique<host::shell::Shell>(*screen, host::shell::TaskbarKind::HHTaskBar);
        view_->Connect(*shell_);
    }
    void Close() {
        if (view_) view_->Shutdown();
        host::AttachView(nullptr);
        view_.reset();
        shell_.reset();
    }

    host::views::LiveView* operator->() const { return view_.get(); }
    host::views::LiveView& operator*() const { return *view_; }
    host::shell::Shell& shell() const { return *shell_; }

private:
    std::unique_ptr<host::views::LiveView> view_;
    std::unique_ptr<host::shell::Shell> shell_;
};

}  // namespace test_support
