// tests/wayland: the Wayland view in this process on a headless sway the test starts
// itself, read back with grim: meters at their places, every changed meter committed in
// the wake that painted it and an unchanged one not at all, a still meter moved by a
// turned output or a new mode, an output it is not on taken away under it, a box as a
// toplevel the compositor closes, the compositor's end closing the program once, and the
// buffer pool never handing out a buffer the compositor holds.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/core/wait.h"
#include "host/shell/shell.h"
#include "host/views/wayland/shm_buffers.h"
#include "host/views/wayland/wayland_view.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"
#include "sway_server.h"
#include "dialog_template.h"
#include "attached_view.h"

#include <wayland-client.h>

namespace wayland_test {
namespace {

using Clock = std::chrono::steady_clock;

// What each fake meter paints, and where it stands in each orientation.
struct Meter {
    uint32_t colour = 0;  // 0x00BBGGRR
    POINT landscape{}, portrait{};
};
std::map<HWND, Meter> g_meters;
int g_closes = 0;

INT_PTR CALLBACK MeterProc(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(window, &ps);
            RECT client{};
            GetClientRect(window, &client);
            SetBkColor(dc, g_meters[window].colour);
            ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
            EndPaint(window, &ps);
            return TRUE;
        }
        case WM_CLOSE:
            ++g_closes;
            DestroyWindow(window);
            return TRUE;
        case WM_SETTINGCHANGE: {
            const bool landscape = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
            const Meter& m = g_meters[window];
            const POINT at = landscape ? m.landscape : m.portrait;
            RECT now{};
            GetWindowRect(window, &now);
            MoveWindow(window, at.x, at.y, now.right - now.left, now.bottom - now.top, TRUE);
            return TRUE;
        }
        default: return FALSE;
    }
}

constexpr int kWidth = 48, kHeight = 26;

// A meter of one colour, kWidth x kHeight, at its landscape place (the screen is).
HWND CreateMeter(uint32_t colour, POINT landscape, POINT portrait = {}) {
    const test_support::DialogTemplate t(WS_POPUP);
    HWND window = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, MeterProc, 0);
    g_meters[window] = Meter{colour, landscape, portrait};
    MoveWindow(window, landscape.x, landscape.y, kWidth, kHeight, FALSE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

void Repaint(HWND window, uint32_t colour) {
    g_meters[window].colour = colour;
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

// Whether `shot` shows a kWidth x kHeight block of `colour` at `at`, and not beside it.
bool ShowsAt(const std::optional<host::Image>& shot, POINT at, uint32_t colour) {
    if (!shot || at.x < 1 || at.y < 1 || at.x + kWidth >= shot->width || at.y + kHeight >= shot->height) return false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (shot->At(at.x + x, at.y + y) != colour) return false;
    return shot->At(at.x - 1, at.y) != colour && shot->At(at.x, at.y - 1) != colour &&
           shot->At(at.x + kWidth, at.y) != colour && shot->At(at.x, at.y + kHeight) != colour;
}

host::NullDevice g_device;

// Counts the loop's waits: the one wait asks each source for its descriptors just before
// it sleeps, and reads the ready ones before it returns.
class WaitCount final : public host::WaitSource {
public:
    void WatchDescriptors(std::vector<pollfd>&) override { ++count; }
    int count = 0;
};

class WaylandViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sway_.Start("1024x768", error)) << error;
        unsetenv("DISPLAY");
        g_meters.clear();
        g_closes = 0;
        host::ResetHost();
        host::AttachDevice(&g_device);
        Open(sway_);
        const std::optional<host::ScreenSize> screen = view_->NativeScreen();
        EXPECT_EQ(screen->width, 1024);
        EXPECT_EQ(screen->height, 768);
    }
    void TearDown() override {
        Close();
        host::ResetHost();
        host::AttachDevice(nullptr);
        sway_.Kill();
    }

    // The view on `sway`, with a shell on its screen.
    void Open(const SwayServer& sway) {
        setenv("WAYLAND_DISPLAY", sway.display().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", sway.runtime().c_str(), 1);
        std::string error;
        host::views::WaylandFailure failure{};
        view_.Attach(host::views::OpenWaylandView(error, failure), error);
    }
    void Close() { view_.Close(); }

    // Runs the program's message loop until `done` or the time-out. `done` is asked again
    // only after the loop has waited once, so the view has read what came meanwhile
    // (a look that takes longer than the timer would otherwise keep the loop from waiting).
    static bool Pump(const std::function<bool()>& done, int timeout_ms = 10000) {
        WaitCount waits;
        const host::WaitSourceAttachment attached(waits);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);  // wakes the loop to look
        MSG msg;
        bool ok = done();
        int looked_at = waits.count;
        while (!ok && Clock::now() < deadline && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageW(&msg);
            if (waits.count == looked_at) continue;
            looked_at = waits.count;
            ok = done();
        }
        KillTimer(nullptr, timer);
        return ok;
    }

    // Reads what the compositor sent the view, as the one wait does, but presents nothing:
    // whatever the view commits from here was committed before. Until `done` or the
    // time-out.
    bool ReadOnly(const std::function<bool()>& done, int timeout_ms = 10000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            std::vector<pollfd> fds;
            view_->WatchDescriptors(fds);
            poll(fds.data(), fds.size(), 10);
            for (const pollfd& p : fds)
                if (p.revents) view_->DescriptorReady(p.fd, p.revents);
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
        }
    }

    bool AllShown(const std::vector<HWND>& meters) { return AllShownIn(sway_.Shot(), meters); }
    static bool AllShownIn(const std::optional<host::Image>& shot, const std::vector<HWND>& meters) {
        for (HWND m : meters) {
            RECT place{};
            GetWindowRect(m, &place);
            if (!ShowsAt(shot, POINT{place.left, place.top}, g_meters[m].colour)) return false;
        }
        return true;
    }

    SwayServer sway_;
    test_support::AttachedView view_;
};

TEST_F(WaylandViewTest, MetersStandAtTheirPlaces) {
    const std::vector<HWND> meters = {CreateMeter(0x000000FF, {300, 12}), CreateMeter(0x0000FF00, {400, 100}),
                                      CreateMeter(0x00FF0000, {20, 700})};
    EXPECT_TRUE(Pump([&] { return AllShown(meters); }));
    // A meter moved by the program stands at its new place.
    MoveWindow(meters[1], 500, 300, kWidth, kHeight, TRUE);
    EXPECT_TRUE(Pump([&] { return AllShown(meters); }));
}

TEST_F(WaylandViewTest, EveryChangedMeterIsCommittedInTheWakeThatPaintedItInOneFrame) {
    const std::vector<HWND> meters = {CreateMeter(0x000000FF, {300, 12}), CreateMeter(0x0000FF00, {400, 12}),
                                      CreateMeter(0x00FF0000, {500, 12})};
    ASSERT_TRUE(Pump([&] { return AllShown(meters); }));
    ASSERT_TRUE(ReadOnly([] { return true; }));
    const uint32_t rounds[][3] = {{0x00FFFF00, 0x0000FFFF, 0x00FF00FF}, {0x00808080, 0x00404040, 0x00C0C0C0}};
    for (const auto& colours : rounds) {
        for (int i = 0; i < 3; ++i) Repaint(meters[i], colours[i]);
        const uint64_t before = view_->FramesPresented();
        view_->BeforeWait();  // one wake
        EXPECT_EQ(view_->FramesPresented(), before + 1);
        // No other wake comes: each meter shows its new colour from that one alone.
        EXPECT_TRUE(ReadOnly([&] { return AllShown(meters); }));
    }
}

TEST_F(WaylandViewTest, AnUnchangedPictureIsNotCommittedAgain) {
    HWND meter = CreateMeter(0x000000FF, {300, 12});
    ASSERT_TRUE(Pump([&] { return AllShown({meter}); }));
    const uint64_t shown = view_->FramesPresented();
    for (int i = 0; i < 5; ++i) {
        Repaint(meter, 0x000000FF);
        view_->BeforeWait();
    }
    EXPECT_EQ(view_->FramesPresented(), shown);
    Repaint(meter, 0x0000FF00);
    view_->BeforeWait();
    EXPECT_EQ(view_->FramesPresented(), shown + 1);
}

TEST_F(WaylandViewTest, AStillMeterMovesWithATurnedOutputAndANewMode) {
    // Painted once: from here its pixels never change, only its place.
    HWND meter = CreateMeter(0x00336699, {300, 12}, {100, 10});
    ASSERT_TRUE(Pump([&] { return AllShown({meter}); }));
    struct Step {
        const char* command;
        POINT place;
    };
    for (const Step& step : {Step{"output HEADLESS-1 transform 90", {100, 10}},
                             Step{"output HEADLESS-1 transform normal", {300, 12}},
                             Step{"output HEADLESS-1 mode 600x800", {100, 10}},
                             Step{"output HEADLESS-1 mode 1024x768", {300, 12}}}) {
        SCOPED_TRACE(step.command);
        ASSERT_EQ(sway_.Msg(step.command), 0);
        EXPECT_TRUE(Pump([&] { return ShowsAt(sway_.Shot(), step.place, 0x00336699); }));
    }
}

TEST_F(WaylandViewTest, AnOutputTheMetersAreNotOnGoesWithoutMovingThem) {
    // A sway nested in this one, its outputs windows here: closing a window takes its
    // output away (a headless output cannot be unplugged in this sway).
    SwayServer nested;
    std::string error;
    ASSERT_TRUE(nested.Start("", error, &sway_)) << error;
    Close();
    Open(nested);
    // The outputs' windows share the screen, so their shape changes as they come and go:
    // the meter stands at its landscape or its portrait place.
    HWND meter = CreateMeter(0x000000FF, {300, 12}, {100, 10});
    auto shown_on_first = [&] {
        const std::optional<host::Image> shot = nested.Shot("WL-1");
        RECT place{};
        GetWindowRect(meter, &place);
        return ShowsAt(shot, POINT{place.left, place.top}, g_meters[meter].colour);
    };
    ASSERT_TRUE(Pump(shown_on_first));
    ASSERT_EQ(nested.Msg("create_output"), 0);
    ASSERT_TRUE(Pump([&] { return nested.HasOutput("WL-2"); }));
    ASSERT_EQ(sway_.Msg("'[title=\"wlroots - WL-2\"] kill'"), 0);
    ASSERT_TRUE(Pump([&] { return !nested.HasOutput("WL-2"); }));
    // The view was told before it commits the first colour; it has read that once it
    // commits the second in a later wake.
    for (uint32_t colour : {0x0000FF00u, 0x00FF0000u}) {
        Repaint(meter, colour);
        EXPECT_TRUE(Pump(shown_on_first)) << std::hex << colour;
    }
    Close();
}

TEST_F(WaylandViewTest, ABoxIsAToplevelThatTheCompositorsCloseAnswersWithItsEscape) {
    HWND meter = CreateMeter(0x000000FF, {300, 12});
    ASSERT_TRUE(Pump([&] { return AllShown({meter}); }));
    // The box's own loop runs the wait; a timer closes it through sway once it stands.
    static SwayServer* sway;
    static bool asked;
    sway = &sway_;
    asked = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        if (!asked && sway->Msg("'[title=\"Vantlow Ver.0.32\"] kill'") == 0) asked = true;
    });
    const int answer = MessageBoxW(meter, u"Free memory", u"Vantlow Ver.0.32", MB_OKCANCEL);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(asked);
    EXPECT_EQ(answer, IDCANCEL);
}

TEST_F(WaylandViewTest, TheCompositorsEndClosesTheProgramOnce) {
    HWND meter = CreateMeter(0x000000FF, {300, 12});
    ASSERT_TRUE(Pump([&] { return AllShown({meter}); }));
    sway_.Kill();
    EXPECT_TRUE(Pump([] { return g_closes == 1; }));
    EXPECT_FALSE(IsWindow(meter));
    // Windows, paints and boxes after the end reach no compositor and close nothing more.
    HWND after = CreateMeter(0x0000FF00, {300, 12});
    Repaint(after, 0x00FF0000);
    Pump([] { return false; }, 200);
    EXPECT_EQ(MessageBoxW(nullptr, u"Exit...", u"Vantlow Ver.0.32", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(g_closes, 1);
}

// The buffer pool of a surface, on this test's own connection: two frames may be in the
// compositor's hands, and a third waits for one of them to come back.
TEST(ShmBuffers, ABufferTheCompositorHoldsIsNeverHandedOut) {
    SwayServer sway;
    std::string error;
    ASSERT_TRUE(sway.Start("640x480", error)) << error;
    wl_display* display = wl_display_connect(sway.display().c_str());
    ASSERT_NE(display, nullptr);
    wl_shm* shm = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener kRegistry = {
        .global =
            [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
                if (std::strcmp(interface, wl_shm_interface.name) == 0)
                    *static_cast<wl_shm**>(data) = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
            },
        .global_remove = [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &kRegistry, &shm);
    ASSERT_GE(wl_display_roundtrip(display), 0);
    ASSERT_NE(shm, nullptr);
    {
        host::views::wayland::ShmBuffers buffers;
        ASSERT_TRUE(buffers.Ensure(shm, 8, 4));
        // The compositor's release, as it would come for `buffer`.
        auto release = [](wl_buffer* buffer) {
            auto* proxy = reinterpret_cast<wl_proxy*>(buffer);
            static_cast<const wl_buffer_listener*>(wl_proxy_get_listener(proxy))
                ->release(wl_proxy_get_user_data(proxy), buffer);
        };
        const auto first = buffers.Take(), second = buffers.Take();
        ASSERT_NE(first.buffer, nullptr);
        ASSERT_NE(second.buffer, nullptr);
        EXPECT_NE(first.buffer, second.buffer);
        EXPECT_NE(first.pixels, second.pixels);
        EXPECT_EQ(buffers.Take().buffer, nullptr);  // both held: the frame waits
        release(second.buffer);
        const auto third = buffers.Take();
        EXPECT_EQ(third.buffer, second.buffer);
        EXPECT_EQ(third.pixels, second.pixels);
        EXPECT_EQ(buffers.Take().buffer, nullptr);
        // One taken and not committed after all is free again at once.
        buffers.Give(third);
        EXPECT_EQ(buffers.Take().buffer, second.buffer);
    }
    wl_shm_destroy(shm);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}

}  // namespace
}  // namespace wayland_test
