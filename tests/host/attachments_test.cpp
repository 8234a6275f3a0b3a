// tests/host: the scopes that own an attachment (a device, a display, a live view, a
// source of the one wait): each attaches for its life and detaches when it ends, a live
// view shut down while it is still the display.
#include <gtest/gtest.h>

#include "fake_device.h"
#include "host/core/display.h"
#include "host/core/resources.h"
#include "host/core/wait.h"
#include "host/views/live_view.h"

namespace {

class CountingSource : public host::WaitSource {
public:
    int before_waits = 0;
    void BeforeWait() override { ++before_waits; }
};

class RecordingView : public host::views::LiveView {
public:
    bool shut_down = false;
    bool display_at_shutdown = false;
    void Shutdown() override {
        shut_down = true;
        display_at_shutdown = host::HasDisplay() && &host::CurrentDisplay() == this;
    }
};

TEST(Attachments, EachLastsAsLongAsItsScope) {
    host::ResetHost();
    test_support::FakeDevice device;
    CountingSource source;
    RecordingView view;
    {
        const host::DeviceAttachment attached_device(device);
        const host::views::ViewAttachment attached_view(view);
        const host::WaitSourceAttachment attached_source(source);
        EXPECT_EQ(&host::CurrentDevice(), &device);
        EXPECT_EQ(&host::CurrentDisplay(), &view);
        host::WaitForWork(0);
        EXPECT_EQ(source.before_waits, 1);
        EXPECT_FALSE(view.shut_down);
    }
    EXPECT_NE(&host::CurrentDevice(), &device);
    EXPECT_FALSE(host::HasDisplay());
    EXPECT_TRUE(view.shut_down);
    EXPECT_TRUE(view.display_at_shutdown);
    host::WaitForWork(0);
    EXPECT_EQ(source.before_waits, 1);
    host::ResetHost();
}

}  // namespace
