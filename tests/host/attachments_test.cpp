// tests/host: the scopes that own an attachment (a device, a view, a live view, a
// source of the one wait): each attaches for its life and detaches when it ends, a live
// view shut down while it is still the view.
#include <gtest/gtest.h>

#include "fake_device.h"
#include "host/core/view.h"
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
    bool attached_at_shutdown = false;
    void Shutdown() override {
        shut_down = true;
        attached_at_shutdown = host::HasView() && &host::CurrentView() == this;
    }
};

TEST(Attachments, EachLastsAsLongAsItsScope) {
    host::ResetHost();
    test_support::FakeDevice device;
    CountingSource source;
    RecordingView view;
    {
        const host::DeviceAttachment attached_device(device);
        const host::views::LiveViewAttachment attached_view(view);
        const host::WaitSourceAttachment attached_source(source);
        EXPECT_EQ(&host::CurrentDevice(), &device);
        EXPECT_EQ(&host::CurrentView(), &view);
        host::WaitForWork(0);
        EXPECT_EQ(source.before_waits, 1);
        EXPECT_FALSE(view.shut_down);
    }
    EXPECT_NE(&host::CurrentDevice(), &device);
    EXPECT_FALSE(host::HasView());
    EXPECT_TRUE(view.shut_down);
    EXPECT_TRUE(view.attached_at_shutdown);
    host::WaitForWork(0);
    EXPECT_EQ(source.before_waits, 1);
    host::ResetHost();
}

}  // namespace
