// tests/x11: the X11 view on a real X server the test starts (Xvfb, Xephyr nested in it
// for screen changes), with an optional window manager (VANTLOW_TEST_WINDOW_MANAGER).
// A fake program window painting known colours stands for a meter; a second connection
// reads back what the server shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/shell/shell.h"
#include "host/views/x11/x11_view.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"
#include "x_server.h"
#include "wake_count.h"
#include "dialog_template.h"
#include "attached_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11_test {
namespace {

using Clock = std::chrono::steady_clock;

// What the fake meter draws and what it was told.
struct MeterState {
    uint32_t colour = 0x00336699;  // 0x00BBGGRR: red and blue differ, so a swap shows
    bool box_on_tap = false;
    std::vector<POINT> taps;
    int box_result = 0;
    Clock::time_point box_returned;
    int closes = 0;
    POINT portrait{10, 0}, landscape{200, 0};
} g_meter;

// Four stripes and a bottom row, so places and channel order both show in the pixels.
void PaintMeter(HWND window) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    const uint32_t stripes[4] = {g_meter.colour, 0x000000FF, 0x0000FF00, 0x00FF0000};
    const LONG quarter = client.right / 4;
    for (int i = 0; i < 4; ++i) {
        RECT r{client.left + i * quarter, 0, i == 3 ? client.right : client.left + (i + 1) * quarter, client.bottom};
        SetBkColor(dc, stripes[i]);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    }
    RECT bottom{0, client.bottom - 1, client.right, client.bottom};
    SetBkColor(dc, 0x00F0E0D0);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &bottom, nullptr, 0, nullptr);
    EndPaint(window, &ps);
}

INT_PTR CALLBACK MeterProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            PaintMeter(window);
            return TRUE;
        case WM_LBUTTONDOWN:
            g_meter.taps.push_back({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            if (g_meter.box_on_tap) {
                g_meter.box_result = MessageBoxW(window, u"Free memory\n\n12.3 MB of 64.0 MB", u"Vantlow Ver.0.32",
                                                 MB_OKCANCEL);
                g_meter.box_returned = Clock::now();
            }
            return TRUE;
        case WM_CLOSE:
            ++g_meter.closes;
            DestroyWindow(window);
            return TRUE;
        case WM_SETTINGCHANGE: {
            const bool landscape = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
            const POINT at = landscape ? g_meter.landscape : g_meter.portrait;
            RECT now{};
            GetWindowRect(window, &now);
            MoveWindow(window, at.x, at.y, now.right - now.left, now.bottom - now.top, TRUE);
            return TRUE;
        }
        default: return FALSE;
    }
}

HWND CreateMeter(const char16_t* title, RECT place, HWND parent = nullptr, DWORD style = WS_POPUP) {
    const test_support::DialogTemplate t(style);
    HWND window = CreateDialogIndirectParamW(nullptr, t.get(), parent, MeterProc, 0);
    SetWindowTextW(window, title);
    MoveWindow(window, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

// The test's own connection: what any X client sees of the view's windows.
class Observer {
public:
    explicit Observer(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~Observer() {
        if (display_) XCloseDisplay(display_);
    }
    ::Display* get() const { return display_; }

    // The client window whose WM_NAME is `name`, searched below every top-level frame.
    Window Find(const std::string& name) {
        XSync(display_, False);
        return FindBelow(DefaultRootWindow(display_), name);
    }
    bool Viewable(Window w) {
        XWindowAttributes a{};
        return w && XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
    }
    // Position on the screen and size.
    RECT Place(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, w, &a);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return RECT{x, y, x + a.width, y + a.height};
    }
    std::string Text(Window w, const char* property) {
        std::vector<unsigned char> bytes = Raw(w, property);
        return std::string(bytes.begin(), bytes.end());
    }
    unsigned long Cardinal(Window w, const char* property) {
        std::vector<unsigned char> bytes = Raw(w, property);
        unsigned long value = 0;
        if (bytes.size() >= sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
        return value & 0xFFFFFFFFul;
    }
    std::vector<long> Longs(Window w, const char* property) {
        std::vector<unsigned char> bytes = Raw(w, property);
        std::vector<long> values(bytes.size() / sizeof(long));
        if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(long));
        return values;
    }
    std::vector<std::string> Atoms(Window w, const char* property) {
        std::vector<unsigned char> bytes = Raw(w, property);
        std::vector<std::string> names;
        for (std::size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
            long atom;
            std::memcpy(&atom, &bytes[i], sizeof atom);
            char* name = XGetAtomName(display_, static_cast<Atom>(atom));
            names.push_back(name ? name : "");
            if (name) XFree(name);
        }
        return names;
    }
    // The window's pixels as COLORREF values, read back from the server.
    host::Image Pixels(Window w) {
        const RECT place = Place(w);
        const int width = place.right - place.left, height = place.bottom - place.top;
        host::Image out(width, height);
        XImage* image = XGetImage(display_, w, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) return {};
        Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
        // Each channel widened to eight bits, whatever the server's depth.
        auto channel = [](unsigned long pixel, unsigned long mask) {
            const unsigned long top = (1ul << __builtin_popcountl(mask)) - 1;
            return static_cast<uint32_t>(((pixel & mask) >> __builtin_ctzl(mask)) * 255 / top);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out.At(x, y) = channel(p, visual->red_mask) | channel(p, visual->green_mask) << 8 |
                               channel(p, visual->blue_mask) << 16;
            }
        XDestroyImage(image);
        return out;
    }
    void SendDeleteWindow(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
    }

private:
    std::vector<unsigned char> Raw(Window w, const char* property) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<unsigned char> out;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, property, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            const std::size_t unit = format == 32 ? sizeof(long) : format / 8;
            out.assign(data, data + count * unit);
            XFree(data);
        }
        return out;
    }
    Window FindBelow(Window parent, const std::string& name) {
        Window root, up, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = count; i-- > 0 && !found;) {
            char* title = nullptr;
            if (XFetchName(display_, children[i], &title) && title) {
                if (name == title) found = children[i];
                XFree(title);
            }
            if (!found) found = FindBelow(children[i], name);
        }
        if (children) XFree(children);
        return found;
    }

    ::Display* display_;
};

bool Contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

bool SameImage(const host::Image& a, const host::Image& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// A real-time machine with nothing to measure: the wait sleeps in poll() on the view.
host::NullDevice g_device;

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

class X11ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new XServer;
        if (!server_->Start("Xvfb", {"-noreset", "-screen", "0", "1024x768x24"})) return;
        if (const char* wm = std::getenv("VANTLOW_TEST_WINDOW_MANAGER"); wm && *wm) {
            window_manager_ = new Child;
            window_manager_->Start({wm}, server_->name());
            // Ready once it announces itself on the root window.
            Observer o(server_->name());
            const Atom check = XInternAtom(o.get(), "_NET_SUPPORTING_WM_CHECK", False);
            for (int i = 0; i < 500; ++i) {
                Atom type;
                int format;
                unsigned long count = 0, after;
                unsigned char* data = nullptr;
                XGetWindowProperty(o.get(), DefaultRootWindow(o.get()), check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data);
                if (data) XFree(data);
                if (count) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // It announces itself before it takes map requests: a window mapped in between
            // would stay unmapped.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    static void TearDownTestSuite() {
        delete window_manager_;
        window_manager_ = nullptr;
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start";
        g_meter = MeterState{};
        unsetenv("VANTLOW_X11_OVERRIDE_REDIRECT");
        host::ResetHost();
        host::AttachDevice(&g_device);
        Open(server_->name());
        observer_ = std::make_unique<Observer>(server_->name());
    }
    void TearDown() override {
        Close();
        host::ResetHost();
        host::AttachDevice(nullptr);
        observer_.reset();
    }

    // The view on `display`, with a shell on its screen.
    void Open(const std::string& display) {
        setenv("DISPLAY", display.c_str(), 1);
        std::string error;
        view_.Attach(host::views::OpenX11View(error), error);
    }
    void Close() { view_.Close(); }

    // Runs the program's message loop until `done` or the time-out.
    static bool Pump(const std::function<bool()>& done, int timeout_ms = 5000, UINT wake_ms = 10) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        const UINT_PTR timer = SetTimer(nullptr, 0, wake_ms, nullptr);  // wakes the loop to look
        MSG msg;
        bool ok = done();
        while (!ok && Clock::now() < deadline && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageW(&msg);
            ok = done();
        }
        KillTimer(nullptr, timer);
        return ok;
    }
    Window Shown(const std::string& name) {
        Window w = 0;
        Pump([&] { return observer_->Viewable(w = observer_->Find(name)); });
        return w;
    }
    bool ShowsPicture(Window w, HWND meter) {
        return Pump([&] { return SameImage(observer_->Pixels(w), host::wm::ComposeWindow(meter)); });
    }

    static XServer* server_;
    static Child* window_manager_;
    test_support::AttachedView view_;
    std::unique_ptr<Observer> observer_;
};

XServer* X11ViewTest::server_ = nullptr;
Child* X11ViewTest::window_manager_ = nullptr;

TEST_F(X11ViewTest, TheScreenIsTheXScreenAndTheTaskbarIsNoWindowThere) {
    EXPECT_EQ(host::ScreenMetrics().width, 1024);
    EXPECT_EQ(host::ScreenMetrics().height, 768);
    Pump([] { return false; }, 100);
    EXPECT_EQ(observer_->Find(""), 0u);  // the host's own taskbar has no title and is not shown
}

TEST_F(X11ViewTest, AMeterIsAnUndecoratedDockAtItsPlaceShowingItsPixels) {
    HWND meter = CreateMeter(u"Vantlow", RECT{20, 30, 68, 56});
    const Window w = Shown("Vantlow");
    ASSERT_NE(w, 0u);

    EXPECT_EQ(observer_->Text(w, "_NET_WM_NAME"), "Vantlow");
    const std::string wm_class = observer_->Text(w, "WM_CLASS");
    EXPECT_NE(wm_class.find("Dialog"), std::string::npos) << wm_class;
    EXPECT_EQ(observer_->Atoms(w, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"});
    // A window manager owns _NET_WM_STATE once it manages the window; openbox, for one,
    // keeps a dock on every desktop through _NET_WM_DESKTOP instead of the sticky state.
    const std::vector<std::string> state = observer_->Atoms(w, "_NET_WM_STATE");
    for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(Contains(state, s)) << s << " in " << ::testing::PrintToString(state);
    EXPECT_TRUE(Contains(state, "_NET_WM_STATE_STICKY") || (window_manager_ && observer_->Cardinal(w, "_NET_WM_DESKTOP") == 0xFFFFFFFF))
        << ::testing::PrintToString(state);
    EXPECT_TRUE(Contains(observer_->Atoms(w, "WM_PROTOCOLS"), "WM_DELETE_WINDOW"));
    XWindowAttributes attributes{};
    XGetWindowAttributes(observer_->get(), w, &attributes);
    EXPECT_FALSE(attributes.override_redirect);
    const RECT place = observer_->Place(w);
    EXPECT_EQ(place.left, 20);
    EXPECT_EQ(place.top, 30);
    EXPECT_EQ(place.right, 68);
    EXPECT_EQ(place.bottom, 56);

    // The pixels are the window's own, after the first paint and after each later one.
    EXPECT_TRUE(ShowsPicture(w, meter));
    EXPECT_EQ(observer_->Pixels(w).At(0, 0), 0x00336699u);
    g_meter.colour = 0x00FF8000;
    InvalidateRect(meter, nullptr, TRUE);
    UpdateWindow(meter);
    EXPECT_TRUE(ShowsPicture(w, meter));
    EXPECT_EQ(observer_->Pixels(w).At(0, 0), 0x00FF8000u);

    // Covered and uncovered: the exposure brings the same picture back.
    ::Display* o = observer_->get();
    XSetWindowAttributes cover_attributes{};
    cover_attributes.override_redirect = True;
    cover_attributes.background_pixel = WhitePixel(o, DefaultScreen(o));
    const Window cover = XCreateWindow(o, DefaultRootWindow(o), 0, 0, 200, 200, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover_attributes);
    XMapRaised(o, cover);
    XSync(o, False);
    Pump([] { return false; }, 100);
    XDestroyWindow(o, cover);
    XSync(o, False);
    EXPECT_TRUE(ShowsPicture(w, meter));

    // A new title reaches both names.
    SetWindowTextW(meter, u"Vantlow_NDIS");
    EXPECT_TRUE(Pump([&] { return observer_->Find("Vantlow_NDIS") == w; }));
    EXPECT_EQ(observer_->Text(w, "_NET_WM_NAME"), "Vantlow_NDIS");
    EXPECT_EQ(observer_->Text(w, "WM_CLASS"), std::string("Vantlow_NDIS\0Dialog\0", 20));
}

// Within `tolerance` in each channel.
bool CloseImage(const host::Image& a, const host::Image& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) return false;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)) > tolerance)
                return false;
    return true;
}

TEST_F(X11ViewTest, LargePicturesServersWithoutSharedMemoryAndOtherDepthsGetThePixelsToo) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        RECT place;
        int tolerance;  // 16-bit pixels keep five or six bits of each channel
    };
    // A meter's few kilobytes go as plain puts; a picture as large as this one goes
    // through a shared segment where the server offers one.
    const RECT large{10, 0, 410, 300};
    for (const Case& c : {Case{"shared", {"-screen", "0", "640x480x24"}, large, 0},
                          Case{"no MIT-SHM", {"-extension", "MIT-SHM", "-screen", "0", "640x480x24"}, large, 0},
                          Case{"16-bit", {"-screen", "0", "640x480x16"}, RECT{10, 0, 58, 26}, 8}}) {
        SCOPED_TRACE(c.name);
        XServer other;
        ASSERT_TRUE(other.Start("Xvfb", c.arguments));
        Close();
        Open(other.name());
        Observer o(other.name());
        HWND meter = CreateMeter(u"Vantlow", c.place);
        Window w = 0;
        ASSERT_TRUE(Pump([&] { return o.Viewable(w = o.Find("Vantlow")); }));
        // Reading a large picture back takes a while: the loop's wake-up timer must leave
        // it time to sleep (and so to put) between two looks.
        const auto shown = [&] { return CloseImage(o.Pixels(w), host::wm::ComposeWindow(meter), c.tolerance); };
        EXPECT_TRUE(Pump(shown, 5000, 200));
        // Painted again, twice before the loop waits: the last picture is the one shown.
        for (uint32_t colour : {0x00FF0000u, 0x0000FF00u}) {
            g_meter.colour = colour;
            InvalidateRect(meter, nullptr, TRUE);
            UpdateWindow(meter);
        }
        EXPECT_TRUE(Pump(shown, 5000, 200));
        DestroyWindow(meter);
        Close();
    }
}

TEST_F(X11ViewTest, ATickCostsOneWakeAndOneFrameHoweverManyMetersItPainted) {
    HWND cpu = CreateMeter(u"Vantlow", RECT{20, 0, 68, 26});
    HWND ras = CreateMeter(u"Vantlow_RAS", RECT{80, 0, 128, 26});
    const Window cpu_window = Shown("Vantlow"), ras_window = Shown("Vantlow_RAS");
    ASSERT_TRUE(ShowsPicture(cpu_window, cpu));
    ASSERT_TRUE(ShowsPicture(ras_window, ras));
    Pump([] { return false; }, 200);  // the exposures of the first map are over
    constexpr int kTicks = 10;
    const wake_count::Counts counts = wake_count::RunTicks(*view_, kTicks, 50, [&](int tick) {
        g_meter.colour = 0x00000010u * static_cast<uint32_t>(tick);
        wake_count::PaintTwice({cpu, ras});
    });
    EXPECT_EQ(counts.ticks, kTicks);
    // No wake for the server's answer to a put; a window manager may send a stray event.
    EXPECT_LE(counts.rounds, kTicks + (window_manager_ ? 2 : 0));
    EXPECT_EQ(counts.rounds_with_several_frames, 0);
    EXPECT_EQ(counts.painted_rounds_without_frame, 0);
    EXPECT_TRUE(ShowsPicture(cpu_window, cpu));
    EXPECT_TRUE(ShowsPicture(ras_window, ras));
    EXPECT_EQ(observer_->Pixels(cpu_window).At(0, 0), 0x00000010u * kTicks);
}

// A scrolling graph reaches the server as a copy inside its window and the new columns
// while the window is seen whole, and whole while something covers it: either way the
// server shows exactly the program's picture, before, while and after it is covered.
TEST_F(X11ViewTest, AScrollingMeterShowsItsPictureWhetherSeenWholeOrCovered) {
    HWND meter = CreateMeter(u"Vantlow", RECT{300, 300, 348, 326});
    const Window w = Shown("Vantlow");
    ASSERT_TRUE(ShowsPicture(w, meter));
    Pump([] { return false; }, 200);  // the first exposures and the visibility are in
    int tick = 0;
    // Each tick moves the graph left by two columns and draws two new ones; every third
    // also changes a pixel further left, as a plot line reaching back does.
    auto scroll = [&] {
        ++tick;
        HDC dc = GetDC(meter);
        BitBlt(dc, 0, 0, 46, 26, dc, 2, 0, SRCCOPY);
        RECT fresh{46, 0, 48, 26};
        SetBkColor(dc, 0x00010203u * static_cast<uint32_t>(tick));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &fresh, nullptr, 0, nullptr);
        if (tick % 3 == 0) SetPixel(dc, 40, tick % 26, 0x00FFFFFF);
        ReleaseDC(meter, dc);
    };
    for (int i = 0; i < 6; ++i) {
        scroll();
        ASSERT_TRUE(ShowsPicture(w, meter)) << "seen whole, tick " << tick;
    }

    // Another client's window covers the meter's right half: a copy inside the meter
    // would bring what it cannot read into the half still seen.
    ::Display* o = observer_->get();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x00FF00FF;
    const Window cover = XCreateWindow(o, DefaultRootWindow(o), 324, 290, 40, 46, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(o, cover);
    XSync(o, False);
    Pump([] { return false; }, 200);
    auto seen_half_right = [&] {
        const host::Image shown = observer_->Pixels(w), picture = host::wm::ComposeWindow(meter);
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 24; ++x)
                if (shown.At(x, y) != picture.At(x, y)) return false;
        return true;
    };
    for (int i = 0; i < 4; ++i) {
        scroll();
        EXPECT_TRUE(Pump(seen_half_right)) << "half covered, tick " << tick;
    }
    XDestroyWindow(o, cover);
    XSync(o, False);
    EXPECT_TRUE(ShowsPicture(w, meter)) << "uncovered after tick " << tick;
    Pump([] { return false; }, 200);
    for (int i = 0; i < 4; ++i) {
        scroll();
        EXPECT_TRUE(ShowsPicture(w, meter)) << "seen whole again, tick " << tick;
    }
}

TEST_F(X11ViewTest, OverrideRedirectOnRequest) {
    Close();
    setenv("VANTLOW_X11_OVERRIDE_REDIRECT", "1", 1);
    Open(server_->name());
    CreateMeter(u"Vantlow", RECT{40, 0, 90, 26});
    const Window w = Shown("Vantlow");
    ASSERT_NE(w, 0u);
    XWindowAttributes attributes{};
    XGetWindowAttributes(observer_->get(), w, &attributes);
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(observer_->Place(w).left, 40);
}

TEST_F(X11ViewTest, HiddenMetersAreUnmappedShownAgainInPlaceAndMovesFollow) {
    HWND meter = CreateMeter(u"Vantlow_RAS", RECT{100, 0, 140, 26});
    const Window w = Shown("Vantlow_RAS");
    ASSERT_NE(w, 0u);

    ShowWindow(meter, SW_HIDE);
    EXPECT_TRUE(Pump([&] { return !observer_->Viewable(w); }));
    MoveWindow(meter, 150, 4, 40, 26, FALSE);  // moved while hidden
    ShowWindow(meter, SW_SHOW);
    UpdateWindow(meter);
    EXPECT_TRUE(Pump([&] { return observer_->Viewable(w) && observer_->Place(w).left == 150; }));
    EXPECT_EQ(observer_->Place(w).top, 4);
    EXPECT_TRUE(ShowsPicture(w, meter));

    MoveWindow(meter, 300, 10, 60, 20, TRUE);  // moved and resized while shown
    EXPECT_TRUE(Pump([&] {
        const RECT p = observer_->Place(w);
        return p.left == 300 && p.top == 10 && p.right == 360 && p.bottom == 30;
    }));
    EXPECT_TRUE(ShowsPicture(w, meter));

    DestroyWindow(meter);
    EXPECT_TRUE(Pump([&] { return observer_->Find("Vantlow_RAS") == 0; }));
}

// Inside the box's own loop: checks the box, lets the meter paint once more, then answers.
struct BoxScript {
    X11ViewTest* test = nullptr;
    Observer* observer = nullptr;
    HWND meter = nullptr;
    Window meter_window = 0;
    std::string action;
    int step = 0;
    Window box = 0;
    RECT box_place{};
    bool focused = false;
    std::set<uint32_t> box_colours;
    std::vector<std::string> box_type;
    std::vector<std::string> box_state;
    std::vector<long> box_motif;
    std::vector<std::string> box_actions;  // a window manager's answer
    bool meter_drew_while_open = false;
    Clock::time_point deadline, answered;
} g_box_script;

void CALLBACK DriveBox(HWND, UINT, UINT_PTR timer, DWORD) {
    BoxScript& s = g_box_script;
    Observer& o = *s.observer;
    if (Clock::now() > s.deadline) {
        PostQuitMessage(0);  // the box never showed or never answered: end its loop
        return;
    }
    if (s.step == 0) {
        s.box = o.Find("Vantlow Ver.0.32");
        if (!o.Viewable(s.box)) return;
        Window focus;
        int revert;
        XGetInputFocus(o.get(), &focus, &revert);
        if (focus != s.box) return;
        s.focused = true;
        s.box_place = o.Place(s.box);
        s.box_type = o.Atoms(s.box, "_NET_WM_WINDOW_TYPE");
        s.box_state = o.Atoms(s.box, "_NET_WM_STATE");
        s.box_motif = o.Longs(s.box, "_MOTIF_WM_HINTS");
        s.box_actions = o.Atoms(s.box, "_NET_WM_ALLOWED_ACTIONS");
        for (uint32_t c : o.Pixels(s.box).pixels) s.box_colours.insert(c);
        g_meter.colour = 0x000080FF;  // the meter keeps drawing while the box waits
        InvalidateRect(s.meter, nullptr, TRUE);
        UpdateWindow(s.meter);
        s.step = 1;
    } else if (s.step == 1) {
        if (o.Pixels(s.meter_window).At(0, 0) != 0x000080FFu) return;
        s.meter_drew_while_open = true;
        if (s.action == "delete")
            o.SendDeleteWindow(s.box);
        else
            RunCommand("DISPLAY=" + std::string(DisplayString(o.get())) + " xdotool key " + s.action);
        s.answered = Clock::now();
        s.step = 2;
        KillTimer(nullptr, timer);  // from here only the answer itself may wake the box's loop
    }
}

TEST_F(X11ViewTest, ATapOpensABoxInTheMiddleAnsweredByKeysOrItsCloseButton) {
    struct Case {
        const char* action;
        int result;
    };
    for (const Case& c : {Case{"Return", IDOK}, Case{"Escape", IDCANCEL}, Case{"Tab Return", IDCANCEL},
                          Case{"delete", IDCANCEL}}) {
        SCOPED_TRACE(c.action);
        g_meter = MeterState{};
        g_meter.box_on_tap = true;
        HWND meter = CreateMeter(u"Vantlow", RECT{20, 0, 68, 26});
        const Window w = Shown("Vantlow");
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(ShowsPicture(w, meter));

        g_box_script = BoxScript{};
        g_box_script.test = this;
        g_box_script.observer = observer_.get();
        g_box_script.meter = meter;
        g_box_script.meter_window = w;
        g_box_script.action = c.action;
        g_box_script.deadline = Clock::now() + std::chrono::seconds(10);
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, DriveBox);
        // The pointer comes to rest on the meter before the click, as a user's does.
        ASSERT_EQ(RunCommand("DISPLAY=" + server_->name() + " xdotool mousemove 25 7"), 0);
        Pump([] { return false; }, 50);
        ASSERT_EQ(RunCommand("DISPLAY=" + server_->name() + " xdotool click 1"), 0);
        // The test's own loop wakes only every few seconds: the box returns long before.
        EXPECT_TRUE(Pump([] { return g_meter.box_result != 0; }, 15000, 3000));
        KillTimer(nullptr, timer);
        EXPECT_LT(g_meter.box_returned - g_box_script.answered, std::chrono::milliseconds(1500));

        ASSERT_EQ(g_meter.taps.size(), 1u);
        EXPECT_EQ(g_meter.taps[0].x, 5);  // the tap lands at the meter's own point
        EXPECT_EQ(g_meter.taps[0].y, 7);
        EXPECT_TRUE(g_box_script.focused);
        EXPECT_TRUE(g_box_script.meter_drew_while_open);
        EXPECT_EQ(g_meter.box_result, c.result);
        // In the middle of the 1024x768 screen, with anti-aliased text: many shades of grey.
        const RECT& p = g_box_script.box_place;
        // A window manager places the framed box itself, near the middle.
        const int slack = window_manager_ ? 40 : 2;
        EXPECT_NEAR((p.left + p.right) / 2, 512, slack);
        EXPECT_NEAR((p.top + p.bottom) / 2, 384, slack);
        EXPECT_GT(g_box_script.box_colours.size(), 8u);
        // A dialog, out of the task list and the pager, only moved or closed: a title and
        // a close button, no minimise or maximise (Motif: functions move and close;
        // decorations border, title and menu).
        EXPECT_EQ(g_box_script.box_type, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
        for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"})
            EXPECT_TRUE(Contains(g_box_script.box_state, state))
                << state << " in " << ::testing::PrintToString(g_box_script.box_state);
        EXPECT_EQ(g_box_script.box_motif, (std::vector<long>{1 | 2, 4 | 32, 2 | 8 | 16, 0, 0}));
        if (window_manager_) {
            // What the window manager makes of it (openbox keeps minimising for every
            // dialog, whatever the hints say).
            const std::vector<std::string>& actions = g_box_script.box_actions;
            for (const char* allowed : {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE"})
                EXPECT_TRUE(Contains(actions, allowed)) << allowed << " in " << ::testing::PrintToString(actions);
            for (const char* denied :
                 {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
                EXPECT_FALSE(Contains(actions, denied)) << denied << " in " << ::testing::PrintToString(actions);
        }
        EXPECT_TRUE(Pump([&] { return observer_->Find("Vantlow Ver.0.32") == 0; }));
        DestroyWindow(meter);
        Pump([&] { return observer_->Find("Vantlow") == 0; });
    }
}

TEST_F(X11ViewTest, DeleteWindowFromTheWindowManagerClosesTheProgram) {
    CreateMeter(u"Vantlow", RECT{20, 0, 68, 26});
    const Window w = Shown("Vantlow");
    ASSERT_NE(w, 0u);
    observer_->SendDeleteWindow(w);
    EXPECT_TRUE(Pump([] { return g_meter.closes == 1; }));
    EXPECT_TRUE(Pump([&] { return observer_->Find("Vantlow") == 0; }));
}

TEST_F(X11ViewTest, ChildModeShowsEachMeterOnTheTaskbarClippedToIt) {
    HWND taskbar = view_.shell().Taskbar();
    ASSERT_NE(taskbar, nullptr);
    RECT bar{};
    GetWindowRect(taskbar, &bar);
    // The CPU meter sticks out past the taskbar's right end; the RAS meter inside it
    // sticks out past the CPU meter's.
    HWND cpu = CreateMeter(u"Vantlow", RECT{bar.right - 30, 4, bar.right + 30, 24}, taskbar, WS_CHILD);
    HWND ras = CreateMeter(u"Vantlow_RAS", RECT{20, 2, 60, 12}, cpu, WS_CHILD);
    ASSERT_NE(ras, nullptr);
    const Window w = Shown("Vantlow");
    ASSERT_NE(w, 0u);
    const RECT place = observer_->Place(w);
    EXPECT_EQ(place.left, bar.right - 30);
    EXPECT_EQ(place.top, 4);
    EXPECT_EQ(place.right, bar.right);
    EXPECT_EQ(place.bottom, 24);
    EXPECT_EQ(observer_->Find("Vantlow_RAS"), 0u);  // shown inside the CPU meter, as the handset clips it

    // The taskbar's picture, cropped to the meter: the RAS meter's first ten columns show.
    auto cropped = [&] {
        const host::Image all = host::wm::ComposeWindow(taskbar);
        host::Image out(30, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) out.At(x, y) = all.At(static_cast<int>(place.left - bar.left) + x, 4 + y);
        return out;
    };
    EXPECT_TRUE(Pump([&] { return SameImage(observer_->Pixels(w), cropped()); }));
    EXPECT_EQ(observer_->Pixels(w).At(25, 5), 0x00336699u);  // the RAS meter's first stripe

    ShowWindow(cpu, SW_HIDE);
    EXPECT_TRUE(Pump([&] { return !observer_->Viewable(w); }));
}

TEST_F(X11ViewTest, AScreenResizeThroughRandRMovesTheMetersToTheirOtherPlace) {
    XServer nested;
    ASSERT_TRUE(nested.Start("Xephyr", {"-resizeable", "-screen", "480x640"}, server_->name()));
    Close();
    Open(nested.name());
    EXPECT_EQ(host::ScreenMetrics().width, 480);
    EXPECT_EQ(host::ScreenMetrics().height, 640);
    HWND meter = CreateMeter(u"Vantlow", RECT{10, 0, 58, 26});
    Observer inner(nested.name());
    Window w = 0;
    ASSERT_TRUE(Pump([&] { return inner.Viewable(w = inner.Find("Vantlow")); }));

    struct Case {
        int width, height;
        LONG left;
    };
    for (const Case& c : {Case{640, 480, 200}, Case{480, 640, 10}}) {
        SCOPED_TRACE(c.width);
        ASSERT_EQ(RunCommand("DISPLAY=" + server_->name() + " xdotool search --class Xephyr windowsize %@ " +
                      std::to_string(c.width) + " " + std::to_string(c.height)),
                  0);
        EXPECT_TRUE(Pump([&] {
            return host::ScreenMetrics().width == c.width && host::ScreenMetrics().height == c.height &&
                   inner.Place(w).left == c.left;
        }));
        EXPECT_TRUE(Pump([&] { return SameImage(inner.Pixels(w), host::wm::ComposeWindow(meter)); }));
    }
    Close();
}

TEST_F(X11ViewTest, ALostConnectionEndsTheProgramThroughItsClosePath) {
    XServer doomed;
    ASSERT_TRUE(doomed.Start("Xvfb", {"-screen", "0", "640x480x24"}));
    Close();
    Open(doomed.name());
    HWND meter = CreateMeter(u"Vantlow", RECT{10, 0, 58, 26});
    Pump([] { return false; }, 200);
    doomed.Stop();
    EXPECT_TRUE(Pump([] { return g_meter.closes == 1; }));
    EXPECT_FALSE(IsWindow(meter));
    // Windows, paints and boxes after the loss reach no server and end nothing.
    CreateMeter(u"Vantlow", RECT{10, 0, 58, 26});
    EXPECT_EQ(MessageBoxW(nullptr, u"Exit...", u"Vantlow Ver.0.32", MB_OKCANCEL), IDCANCEL);
    Close();
}

}  // namespace
}  // namespace x11_test
