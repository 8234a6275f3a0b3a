// tests/host: the headless view's snapshot on real time: written once a wake whatever
// number of windows were painted, and following windows hidden and moved without a paint.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/core/wait.h"
#include "host/shell/shell.h"
#include "host/views/headless_view.h"
#include "host/views/png_view.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"
#include "wake_count.h"
#include "dialog_template.h"

namespace {

// Fills the window with the colour kept in GWLP_USERDATA. WM_APP, a program always busy:
// the next colour at once, and another WM_APP for later.
INT_PTR CALLBACK ColourProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_APP) {
        SetWindowLongPtrW(window, GWLP_USERDATA, GetWindowLongPtrW(window, GWLP_USERDATA) + 1);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        PostMessageW(window, WM_APP, 0, 0);
        return 1;
    }
    if (message != WM_PAINT) return 0;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT all{0, 0, 100, 100};
    SetBkColor(dc, static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    EndPaint(window, &paint);
    return 1;
}

class HeadlessViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetHost();
        host::AttachDevice(&device);
        host::AttachView(&view);
        shell.emplace(host::ScreenSize{120, 160}, host::shell::TaskbarKind::None);
        view.Connect(*shell);
    }
    void TearDown() override {
        shell.reset();
        host::ResetHost();
        host::AttachView(nullptr);
        host::AttachDevice(nullptr);
        std::remove(path.c_str());
    }

    HWND Window(int x, int y, uint32_t colour) {
        HWND window =
            CreateDialogIndirectParamW(nullptr, test_support::DialogTemplate(WS_POPUP).get(), nullptr, ColourProc, 0);
        SetWindowLongPtrW(window, GWLP_USERDATA, colour);
        MoveWindow(window, x, y, 10, 10, FALSE);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        return window;
    }
    uint32_t SnapshotAt(int x, int y) {
        std::string error;
        const std::optional<host::Image> picture = host::views::ReadPngFile(path, error);
        EXPECT_TRUE(picture) << error;
        return picture ? picture->At(x, y) : 0xFFFFFFFF;
    }

    // Each test its own file: ctest runs the cases of this suite side by side.
    std::string path = ::testing::TempDir() + "headless_view_test-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                       std::to_string(::getpid()) + ".png";
    host::NullDevice device;
    host::views::HeadlessView view{path};
    std::optional<host::shell::Shell> shell;
};

TEST_F(HeadlessViewTest, ATickCostsOneWakeAndOneSnapshotHoweverManyWindowsItPainted) {
    const std::vector<HWND> windows = {Window(0, 0, 0), Window(20, 0, 0), Window(40, 0, 0)};
    constexpr int kTicks = 8;
    const wake_count::Counts counts = wake_count::RunTicks(view, kTicks, 20, [&](int tick) {
        for (HWND window : windows) SetWindowLongPtrW(window, GWLP_USERDATA, 0x00000010 * tick);
        wake_count::PaintTwice(windows);
    });
    EXPECT_EQ(counts.ticks, kTicks);
    // One round before the first tick, then one after each tick but the last.
    EXPECT_LE(counts.rounds, kTicks);
    EXPECT_EQ(counts.rounds_with_several_frames, 0);
    EXPECT_EQ(counts.painted_rounds_without_frame, 0);
    EXPECT_LE(counts.frames, uint64_t(counts.rounds));
    // The last tick drew after the last wait: its picture waits for the next.
    EXPECT_NE(SnapshotAt(45, 5), 0x00000010u * kTicks);
    view.BeforeWait();
    EXPECT_EQ(SnapshotAt(45, 5), 0x00000010u * kTicks);
}

// A program that always has a message to handle never waits; what it paints is still
// presented, every little while.
TEST_F(HeadlessViewTest, AProgramThatNeverWaitsStillPresents) {
    HWND window = Window(0, 0, 0);
    const uint64_t before = view.FramesPresented();
    PostMessageW(window, WM_APP, 0, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    MSG msg;
    while (std::chrono::steady_clock::now() < end && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    const uint64_t frames = view.FramesPresented() - before;
    EXPECT_GE(frames, 3u);
    EXPECT_LE(frames, 400u / host::kOverdueBeforeWaitMs + 1);
    EXPECT_NE(SnapshotAt(5, 5), 0u);
}

TEST_F(HeadlessViewTest, TheSnapshotFollowsWindowsHiddenShownAndMovedWithoutAPaint) {
    HWND window = Window(10, 10, 0x000000FF);
    view.BeforeWait();
    EXPECT_EQ(SnapshotAt(12, 12), 0x000000FFu);
    const uint64_t frames = view.FramesPresented();

    view.BeforeWait();  // nothing changed: nothing written
    EXPECT_EQ(view.FramesPresented(), frames);

    ShowWindow(window, SW_HIDE);
    view.BeforeWait();
    EXPECT_EQ(SnapshotAt(12, 12), host::wm::kDesktopColor);
    ShowWindow(window, SW_SHOW);  // shown again with the pixels it kept, before any paint
    view.BeforeWait();
    EXPECT_EQ(SnapshotAt(12, 12), 0x000000FFu);
    MoveWindow(window, 50, 50, 10, 10, FALSE);
    view.BeforeWait();
    EXPECT_EQ(SnapshotAt(12, 12), host::wm::kDesktopColor);
    EXPECT_EQ(SnapshotAt(52, 52), 0x000000FFu);
    EXPECT_EQ(view.FramesPresented(), frames + 3);
}

TEST_F(HeadlessViewTest, AnUnwritableSnapshotIsNoFrameAndEndsNothing) {
    host::views::HeadlessView unwritable("/nonexistent-folder/snapshot.png");
    host::AttachView(&unwritable);
    Window(0, 0, 0x000000FF);
    unwritable.BeforeWait();
    unwritable.BeforeWait();
    EXPECT_EQ(unwritable.FramesPresented(), 0u);
    host::AttachView(&view);
}

}  // namespace
