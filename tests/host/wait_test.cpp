// tests/host: the one wait on real time: GetMessageW sleeps in poll() until a descriptor
// of the device, the view or another source has an event, or the next timer is due,
// and it does not spin while it sleeps.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "fake_device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/core/wait.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"

namespace {

constexpr UINT kByteArrived = WM_APP + 1;

// One end of a pipe to watch: each byte read becomes a thread message.
struct PipeEnd {
    int fds[2] = {-1, -1};
    PipeEnd() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~PipeEnd() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void Watch(std::vector<pollfd>& out) const { out.push_back(pollfd{fds[0], POLLIN, 0}); }
    void Ready(int fd, short revents) const {
        EXPECT_EQ(fd, fds[0]);
        EXPECT_TRUE(revents & POLLIN);
        unsigned char byte = 0;
        while (::read(fds[0], &byte, 1) == 1) PostMessageW(nullptr, kByteArrived, byte, 0);
    }
    // Writes a byte from another thread after a while, so that the loop is asleep first.
    std::thread WriteLater(unsigned char byte) const {
        const int fd = fds[1];
        return std::thread([fd, byte] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(::write(fd, &byte, 1), 1);
        });
    }
};

// The settable machine on real time (its idle calls count the rounds of the wait), with a
// pipe of its own to watch.
class RealTimeDevice : public test_support::FakeDevice {
public:
    RealTimeDevice() { real_time = true; }
    const PipeEnd* pipe = nullptr;
    void WatchDescriptors(std::vector<pollfd>& out) override {
        if (pipe) pipe->Watch(out);
    }
    void DescriptorReady(int fd, short revents) override { pipe->Ready(fd, revents); }
};

class PipeView : public host::View {
public:
    const PipeEnd* pipe = nullptr;
    void WatchDescriptors(std::vector<pollfd>& out) override {
        if (pipe) pipe->Watch(out);
    }
    void DescriptorReady(int fd, short revents) override { pipe->Ready(fd, revents); }
};

class PipeSource : public host::WaitSource {
public:
    const PipeEnd* pipe = nullptr;
    void WatchDescriptors(std::vector<pollfd>& out) override { pipe->Watch(out); }
    void DescriptorReady(int fd, short revents) override { pipe->Ready(fd, revents); }
};

class WaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetHost();
        host::AttachDevice(&device);
        host::AttachView(&view);
    }
    void TearDown() override {
        host::RemoveWaitSource(&source);
        host::ResetHost();
        host::AttachView(nullptr);
        host::AttachDevice(nullptr);
    }
    RealTimeDevice device;
    PipeView view;
    PipeSource source;
};

TEST_F(WaitTest, AnEventOnAnyOwnersDescriptorWakesTheLoopWithWhatItPosted) {
    enum class Owner { Device, View, AddedSource };
    for (Owner owner : {Owner::Device, Owner::View, Owner::AddedSource}) {
        SCOPED_TRACE(static_cast<int>(owner));
        PipeEnd pipe;
        device.pipe = owner == Owner::Device ? &pipe : nullptr;
        view.pipe = owner == Owner::View ? &pipe : nullptr;
        source.pipe = &pipe;
        if (owner == Owner::AddedSource) host::AddWaitSource(&source);
        device.idle_calls.clear();

        std::thread writer = pipe.WriteLater(42);
        MSG msg{};
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        writer.join();
        EXPECT_EQ(got, TRUE);
        EXPECT_EQ(msg.message, kByteArrived);
        EXPECT_EQ(msg.wParam, 42u);
        // Asleep in poll() until the byte came, not looking again and again.
        EXPECT_LE(device.idle_calls.size(), 2u);
        host::RemoveWaitSource(&source);
    }
    device.pipe = nullptr;
    view.pipe = nullptr;
}

// A program that always has a message to handle never waits; what the view's descriptor
// brings (the user's input) still reaches it.
TEST_F(WaitTest, AProgramThatNeverWaitsStillReadsItsInput) {
    PipeEnd pipe;
    view.pipe = &pipe;
    constexpr UINT kBusy = WM_APP + 2;
    const unsigned char byte = 7;
    ASSERT_EQ(::write(pipe.fds[1], &byte, 1), 1);
    PostMessageW(nullptr, kBusy, 0, 0);
    // Bounded only so that the fault fails rather than hangs.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG msg;
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < give_up && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kBusy) PostMessageW(nullptr, kBusy, 0, 0);
        arrived = msg.message == kByteArrived;
    }
    EXPECT_TRUE(arrived);
    view.pipe = nullptr;
}

TEST_F(WaitTest, ATimerWakesTheLoopAtItsTimeWithoutSpinning) {
    const uint64_t start = device.Milliseconds();
    const UINT_PTR id = SetTimer(nullptr, 0, 30, nullptr);
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, id);
    EXPECT_GE(device.Milliseconds() - start, 30u);  // never early
    EXPECT_LE(device.idle_calls.size(), 3u);
    KillTimer(nullptr, id);
}

TEST_F(WaitTest, WithNothingThatCouldEverArriveTheLoopEnds) {
    MSG msg{};
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(WaitTest, ASourceRemovedByAnotherHandlerIsNotCalled) {
    // Two sources ready at once; the first one's handler removes the second.
    PipeEnd first_pipe, second_pipe;
    struct Remover : host::WaitSource {
        const PipeEnd* pipe;
        host::WaitSource* victim;
        void WatchDescriptors(std::vector<pollfd>& out) override { pipe->Watch(out); }
        void DescriptorReady(int fd, short revents) override {
            pipe->Ready(fd, revents);
            host::RemoveWaitSource(victim);
        }
    } remover;
    remover.pipe = &first_pipe;
    remover.victim = &source;
    source.pipe = &second_pipe;
    host::AddWaitSource(&remover);
    host::AddWaitSource(&source);
    unsigned char byte = 1;
    ASSERT_EQ(::write(first_pipe.fds[1], &byte, 1), 1);
    byte = 2;
    ASSERT_EQ(::write(second_pipe.fds[1], &byte, 1), 1);
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(host::wm::PendingMessageCount(), 0u);
    host::RemoveWaitSource(&remover);
}

// A view whose user answers the open box when a byte arrives, as a live view does.
class AnsweringView : public host::View {
public:
    PipeEnd pipe;
    uint64_t open_box = 0;
    void ShowMessageBox(const host::MessageBoxRequest& box) override { open_box = box.id; }
    void WatchDescriptors(std::vector<pollfd>& out) override { pipe.Watch(out); }
    void DescriptorReady(int, short) override {
        unsigned char byte = 0;
        while (::read(pipe.fds[0], &byte, 1) == 1) {
        }
        host::AnswerMessageBox(open_box, host::BoxAnswer::Cancel);
    }
};

int g_safety_ticks = 0;
void CALLBACK SafetyTick(HWND, UINT, UINT_PTR, DWORD) { ++g_safety_ticks; }

TEST_F(WaitTest, AnAnswerFromTheUsersInputEndsTheBoxWithoutWaitingForATimer) {
    AnsweringView answering;
    host::AttachView(&answering);
    g_safety_ticks = 0;
    // Only a far timer could wake the loop if the answer itself did not.
    const UINT_PTR far = SetTimer(nullptr, 0, 5000, SafetyTick);
    std::thread writer = answering.pipe.WriteLater(1);
    EXPECT_EQ(MessageBoxW(nullptr, u"Hang up?", u"Vantlow", MB_OKCANCEL), IDCANCEL);
    writer.join();
    EXPECT_EQ(g_safety_ticks, 0);
    KillTimer(nullptr, far);
    host::AttachView(&view);
}

TEST_F(WaitTest, ATimerMoreThan24DaysAwaySleepsUntilWokenNeitherEarlyNorSpinning) {
    // poll() takes its time-out as an int of milliseconds (24.8 days at most); a timer
    // 2^32 ms away cut to an int would be 0 ms, a spin, and 2^32 + 5 ms would be 5 ms.
    const uint64_t far_timers[] = {uint64_t{INT_MAX} + 1, 3000000000u, uint64_t{1} << 32,
                                   (uint64_t{1} << 32) + 5, (uint64_t{1} << 33) + 1, UINT64_MAX};
    for (uint64_t far : far_timers) {
        PipeEnd pipe;
        source.pipe = &pipe;
        host::AddWaitSource(&source);
        std::thread writer = pipe.WriteLater(7);
        EXPECT_TRUE(host::WaitForWork(far));
        writer.join();
        // The one wait slept until the byte came, and its source read it in that wait.
        EXPECT_EQ(host::wm::PendingMessageCount(), 1u) << far << " ms away";
        host::RemoveWaitSource(&source);
        MSG msg{};
        if (host::wm::PendingMessageCount() > 0) {
            ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
            EXPECT_EQ(msg.message, kByteArrived);
        }
    }
}

}  // namespace
