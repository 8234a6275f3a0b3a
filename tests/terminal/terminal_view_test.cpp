// tests/terminal: the terminal view on a pseudo-terminal, with a shell and program
// windows made through the host: what it draws, what a click and the keys do, a resize,
// and the terminal it leaves behind.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "host/core/device.h"
#include "host/core/view.h"
#include "host/core/resources.h"
#include "host/shell/shell.h"
#include "host/views/terminal/box_layout.h"
#include "host/views/terminal/status_line.h"
#include "host/views/terminal/terminal_mode.h"
#include "host/views/terminal/terminal_view.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"
#include "screen_model.h"
#include "wake_count.h"
#include "dialog_template.h"

namespace terminal_test {
namespace {

using host::views::terminal::kUpperHalfBlock;

constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kGreen = 0x0000FF00;

// A pseudo-terminal whose output a thread collects, as a terminal emulator would.
class Pty {
public:
    Pty(int columns, int rows) {
        struct winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        reader_ = std::thread([this] { Collect(); });
    }
    ~Pty() {
        stop_ = true;
        reader_.join();
        ::close(slave_);
        ::close(master_);
    }
    int Slave() const { return slave_; }
    void Type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void Resize(int columns, int rows) {
        struct winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ASSERT_EQ(::ioctl(slave_, TIOCSWINSZ, &size), 0);
    }
    // The output not taken yet.
    std::string Take() {
        std::lock_guard lock(mutex_);
        std::string piece = output_.substr(taken_);
        taken_ = output_.size();
        return piece;
    }
    // Waits until output not taken yet arrives; false at the deadline.
    bool WaitForMore(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_until(lock, deadline, [&] { return output_.size() > taken_; });
    }

private:
    void Collect() {
        char buffer[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            std::lock_guard lock(mutex_);
            output_.append(buffer, std::size_t(n));
            arrived_.notify_all();
        }
    }
    int master_ = -1, slave_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string output_;
    std::size_t taken_ = 0;
};

// Fills the client area with the window's colour (kept in GWLP_USERDATA) on every paint,
// and keeps the clicks it gets.
std::vector<std::pair<HWND, LPARAM>> g_clicks;
INT_PTR CALLBACK ColourProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT all{0, 0, 100, 100};
        SetBkColor(dc, static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        EndPaint(window, &paint);
        return 1;
    }
    if (message == WM_LBUTTONDOWN) g_clicks.emplace_back(window, lparam);
    return 0;
}

class TerminalViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetHost();
        host::AttachDevice(&device);
        ASSERT_EQ(::tcgetattr(pty.Slave(), &original), 0);
        std::string error;
        view = host::views::OpenTerminalViewOn(pty.Slave(), pty.Slave(), error);
        ASSERT_NE(view, nullptr) << error;
        host::AttachView(view.get());
        shell.emplace(host::ScreenSize{480, 640}, host::shell::TaskbarKind::HHTaskBar);
        view->Connect(*shell);
        g_clicks.clear();
    }
    void TearDown() override {
        if (view) view->Shutdown();
        shell.reset();
        host::ResetHost();
        host::AttachView(nullptr);
        host::AttachDevice(nullptr);
        view.reset();
    }

    HWND Meter(int x, int y, int width, int height, uint32_t colour) {
        HWND window =
            CreateDialogIndirectParamW(nullptr, test_support::DialogTemplate(WS_POPUP).get(), nullptr, ColourProc, 0);
        SetWindowLongPtrW(window, GWLP_USERDATA, colour);
        MoveWindow(window, x, y, width, height, FALSE);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        return window;
    }

    // What is written until `ending` has come (or five seconds passed).
    std::string TakeUntil(std::string_view ending) {
        std::string all = pty.Take();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!all.ends_with(ending) && pty.WaitForMore(deadline)) all += pty.Take();
        return all;
    }

    // Applies the terminal's output to `screen` until `done` holds (or five seconds pass).
    template <class Done>
    bool Until(ScreenModel& screen, Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            screen.Apply(pty.Take());
            if (done()) return true;
            if (!pty.WaitForMore(deadline)) return done();
        }
    }
    // Draws what changed, as the loop does before it sleeps, and waits until `screen`
    // shows it complete.
    bool Frame(ScreenModel& screen, std::function<bool()> done) {
        view->BeforeWait();
        return Until(screen, [&] { return screen.Complete() && done(); });
    }

    // Two meters out of screen order in z-order: red at (100, 30), blue at (20, 40) with
    // an odd height. Blue stands at column 0, red at column 5 (after a one-column gap).
    void TwoMeters(ScreenModel& screen) {
        red = Meter(100, 30, 6, 6, kRed);
        blue = Meter(20, 40, 4, 3, kBlue);
        ASSERT_TRUE(Frame(screen, [&] {
            return screen.At(10, 2) == Cell{kUpperHalfBlock, kRed, kRed} &&
                   screen.At(0, 0) == Cell{kUpperHalfBlock, kBlue, kBlue};
        }));
    }

    host::NullDevice device;
    Pty pty{40, 20};
    struct termios original{};
    std::unique_ptr<host::views::LiveView> view;
    std::optional<host::shell::Shell> shell;
    HWND red = nullptr, blue = nullptr;
};

TEST_F(TerminalViewTest, DrawsTheProgramsWindowsInScreenOrderAndThenOnlyWhatChanged) {
    ScreenModel screen(40, 20);
    TwoMeters(screen);
    EXPECT_EQ(screen.At(3, 1), (Cell{kUpperHalfBlock, kBlue, kDefaultColor}));  // odd last row
    EXPECT_EQ(screen.At(4, 0), Cell{});                                        // the gap
    EXPECT_EQ(screen.At(5, 0), (Cell{kUpperHalfBlock, kRed, kRed}));
    EXPECT_EQ(screen.At(11, 0), Cell{});
    EXPECT_EQ(screen.At(5, 3), Cell{});  // nor the taskbar, which is the host's
    for (const char* mode : {"?1049h", "?25l", "?7l", "?1000h", "?1006h"})
        EXPECT_NE(std::find(screen.private_modes.begin(), screen.private_modes.end(), mode),
                  screen.private_modes.end())
            << mode;

    // One pixel changes: one cell is written, and nothing is cleared.
    screen.cells_written = screen.clears = 0;
    HDC dc = GetDC(red);
    SetPixel(dc, 2, 3, kGreen);
    ReleaseDC(red, dc);
    EXPECT_TRUE(Frame(screen, [&] { return screen.At(7, 1) == Cell{kUpperHalfBlock, kRed, kGreen}; }));
    EXPECT_EQ(screen.cells_written, 1);
    EXPECT_EQ(screen.clears, 0);

    // A window hidden goes; the rest close up to the left.
    ShowWindow(blue, SW_HIDE);
    EXPECT_TRUE(Frame(screen, [&] {
        return screen.At(0, 0) == Cell{kUpperHalfBlock, kRed, kRed} && screen.At(6, 0) == Cell{};
    }));
}

TEST_F(TerminalViewTest, AProgramWindowStandingOnTheTaskbarIsShownWithoutTheTaskbar) {
    ScreenModel screen(40, 20);
    HWND on_bar = CreateDialogIndirectParamW(nullptr, test_support::DialogTemplate(WS_CHILD | WS_VISIBLE).get(),
                                             shell->Taskbar(), ColourProc, 0);
    SetWindowLongPtrW(on_bar, GWLP_USERDATA, kGreen);
    MoveWindow(on_bar, 300, 2, 3, 4, TRUE);
    UpdateWindow(on_bar);
    EXPECT_TRUE(Frame(screen, [&] {
        return screen.At(0, 0) == Cell{kUpperHalfBlock, kGreen, kGreen} &&
               screen.At(2, 1) == Cell{kUpperHalfBlock, kGreen, kGreen};
    }));
    EXPECT_EQ(screen.At(3, 0), Cell{});
    // It moves on the bar: the taps follow it.
    MoveWindow(on_bar, 200, 4, 3, 4, TRUE);
    UpdateWindow(on_bar);
    view->BeforeWait();
    pty.Type("\x1b[<0;2;2M");
    const UINT_PTR guard = SetTimer(nullptr, 0, 5000, nullptr);
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, on_bar);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(msg.lParam, MAKELPARAM(1, 2));
    KillTimer(nullptr, guard);
}

TEST_F(TerminalViewTest, AClickIsATapOnTheUpperPixelOfTheCell) {
    ScreenModel screen(40, 20);
    TwoMeters(screen);
    const UINT_PTR guard = SetTimer(nullptr, 0, 5000, nullptr);
    // Column 7, row 2 (zero-based 6 and 1): red's second column, pixel rows 2 and 3.
    pty.Type("\x1b[<0;7;2M\x1b[<0;7;2m");
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, red);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(LOWORD(msg.lParam), 1);
    EXPECT_EQ(HIWORD(msg.lParam), 2);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONUP));

    // The right button, the gap and the empty cells below a meter are no taps.
    pty.Type("\x1b[<2;7;2M\x1b[<0;5;1M\x1b[<0;1;3M\x1b[<0;1;1M");
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, blue);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(msg.lParam, 0);
    KillTimer(nullptr, guard);
}

// Ends the box's loop when the view has not answered: the test then fails instead of hanging.
void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); }
// Runs g_on_tick on the first tick of its timer only.
std::function<void()> g_on_tick;
void CALLBACK RunOnce(HWND, UINT, UINT_PTR, DWORD) {
    if (auto run = std::exchange(g_on_tick, nullptr)) run();
}

TEST_F(TerminalViewTest, ABoxIsDrawnAndAnsweredByKeysOrItsButtonsWhileClicksElsewhereWait) {
    ScreenModel screen(40, 20);
    TwoMeters(screen);
    struct Case {
        const char* name;
        unsigned type;
        // "{press OK}", "{release CANCEL}" and "{click OK}" stand for the left button
        // going down, up, or both over that button of the box.
        std::string input;
        int result;
    };
    const Case cases[] = {
        {"Enter", MB_OKCANCEL, "\r", IDOK},
        {"Escape", MB_OKCANCEL, "\x1b", IDCANCEL},
        {"Escape on a box with OK alone", MB_OK, "\x1b", IDOK},
        {"a click on Cancel", MB_OKCANCEL, "{click CANCEL}", IDCANCEL},
        {"a click on OK, after a click on a meter that waits", MB_OKCANCEL,
         "\x1b[<0;7;2M\x1b[<0;7;2m{click OK}", IDOK},
        {"a press on OK alone answers nothing", MB_OKCANCEL, "{press OK}\x1b", IDCANCEL},
        {"a press on OK released on Cancel answers nothing", MB_OKCANCEL,
         "{press OK}{release CANCEL}\x1b", IDCANCEL},
        {"a press on Cancel released on OK answers nothing", MB_OKCANCEL,
         "{press CANCEL}{release OK}\r", IDOK},
        {"q while a box stands is no quit", MB_OKCANCEL, "q\r", IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::MessageBoxRequest request;
        request.caption = u"Vantlow Ver.0.32";
        request.text = u"Memory Free   : 1.0MB\nMemory Total  : 2.0MB";
        request.type = c.type;
        const auto layout = host::views::terminal::LayOutBox(request, 40, 20, 3);
        std::string input = c.input;
        for (const auto& button : layout.buttons) {
            const std::string name = button.answer == host::BoxAnswer::Ok ? "OK}" : "CANCEL}";
            const std::string cell = "\x1b[<0;" + std::to_string(button.column + 2) + ";" +
                                     std::to_string(button.row + 1);
            for (const auto& [action, report] : {std::pair<std::string, std::string>{"{press ", cell + "M"},
                                                 {"{release ", cell + "m"},
                                                 {"{click ", cell + "M" + cell + "m"}}) {
                for (std::size_t at; (at = input.find(action + name)) != std::string::npos;)
                    input.replace(at, action.size() + name.size(), report);
            }
        }
        // Once the box stands, its button row is checked on the screen and the input typed.
        const int button_row = layout.row + int(layout.rows.size()) - 2;
        const std::u32string& buttons = layout.rows[layout.rows.size() - 2];
        bool shown = false;
        g_on_tick = [&] {
            shown = Until(screen, [&] {
                for (std::size_t i = 0; i < buttons.size(); ++i)
                    if (screen.At(layout.column + int(i), button_row).ch != buttons[i]) return false;
                return true;
            });
            pty.Type(input);
        };
        const UINT_PTR once = SetTimer(nullptr, 0, 1, RunOnce);
        const UINT_PTR guard = SetTimer(nullptr, 0, 5000, GiveUp);
        EXPECT_EQ(MessageBoxW(red, request.text.c_str(), request.caption.c_str(), c.type), c.result);
        KillTimer(nullptr, guard);
        KillTimer(nullptr, once);
        EXPECT_TRUE(shown);
        // ... and goes once answered; the click on the meter was not kept for later.
        EXPECT_TRUE(Frame(screen, [&] { return screen.At(layout.column, layout.row) == Cell{}; }));
        EXPECT_TRUE(g_clicks.empty());
        EXPECT_EQ(host::wm::PendingMessageCount(), 0u);
    }
}

TEST_F(TerminalViewTest, QAndEscapeCloseTheProgramThroughItsMainWindowAndTheLastRowSaysSo) {
    ScreenModel screen(40, 20);
    TwoMeters(screen);
    const std::u32string hint = host::views::terminal::kQuitHint;
    EXPECT_TRUE(Until(screen, [&] { return screen.Row(19).ends_with(hint); })) << "no quit keys in the last row";
    EXPECT_EQ(screen.Row(19), std::u32string(40 - hint.size(), U' ') + hint);

    // Keys that look alike are no quit: a cursor key, q with Alt, Enter; then a click
    // shows the loop got nothing before it.
    const UINT_PTR guard = SetTimer(nullptr, 0, 5000, nullptr);
    pty.Type("\x1b[A\x1bq\r\x1b[<0;1;1M");
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, blue);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONUP));  // a tap is a press and a release
    // Each of q, Q and Escape (once the wait for a sequence's rest ended) closes the
    // program's main window, as Ctrl-C does.
    for (const char* key : {"q", "Q", "\x1b"}) {
        SCOPED_TRACE(key[0] == '\x1b' ? "Escape" : key);
        pty.Type(key);
        ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.hwnd, red);
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
    }
    KillTimer(nullptr, guard);
}

// The pty is standard error while the test runs; it is given back at the end.
class StandardErrorOnThePty {
public:
    explicit StandardErrorOnThePty(int pty) : saved_(::dup(STDERR_FILENO)) { ::dup2(pty, STDERR_FILENO); }
    ~StandardErrorOnThePty() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

TEST_F(TerminalViewTest, LinesOnStandardErrorShowInTheLastRowsAndReachTheTerminalAfterTheView) {
    view->Shutdown();
    TakeUntil(host::views::terminal::kLeaveSequence);
    StandardErrorOnThePty on_pty(pty.Slave());
    struct stat before{};
    ASSERT_EQ(::fstat(STDERR_FILENO, &before), 0);
    std::string error;
    view = host::views::OpenTerminalViewOn(pty.Slave(), pty.Slave(), error);
    ASSERT_NE(view, nullptr) << error;
    host::AttachView(view.get());
    view->Connect(*shell);
    ScreenModel screen(40, 20);
    TwoMeters(screen);

    std::fprintf(stderr, "vantlow: first\nvantlow: the newest line, longer than the row\n");
    host::WaitForWork(std::optional<uint64_t>(0));  // reads it
    EXPECT_TRUE(Frame(screen, [&] { return screen.Row(19).starts_with(U"vantlow: the newest l...  "); }))
        << "the newest line is not in the last row";
    EXPECT_TRUE(screen.Row(19).ends_with(host::views::terminal::kQuitHint));
    EXPECT_EQ(screen.Row(18), U"vantlow: first" + std::u32string(26, U' ')) << "the line before it, above";
    EXPECT_EQ(screen.Row(17), std::u32string(40, U' '));
    std::fprintf(stderr, "vantlow: a line not read yet\n");

    // After the terminal is given back, every line comes in order, and standard error is
    // the terminal again.
    view->Shutdown();
    const std::string after = TakeUntil("not read yet\r\n");
    const std::size_t leave = after.find(host::views::terminal::kLeaveSequence);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_EQ(after.substr(leave + std::strlen(host::views::terminal::kLeaveSequence)),
              "vantlow: first\r\nvantlow: the newest line, longer than the row\r\nvantlow: a line not read yet\r\n");
    struct stat now{};
    ASSERT_EQ(::fstat(STDERR_FILENO, &now), 0);
    EXPECT_EQ(now.st_rdev, before.st_rdev);
    EXPECT_EQ(now.st_ino, before.st_ino);
}

TEST(TerminalViewHint, WithoutARowForThemTheQuitKeysAreSaidOnExit) {
    host::ResetHost();
    host::NullDevice device;
    host::AttachDevice(&device);
    Pty pty(20, 3);
    std::string error;
    auto view = host::views::OpenTerminalViewOn(pty.Slave(), pty.Slave(), error);
    ASSERT_NE(view, nullptr) << error;
    host::AttachView(view.get());
    {
        host::shell::Shell shell(host::ScreenSize{480, 640}, host::shell::TaskbarKind::HHTaskBar);
        view->Connect(shell);
        HWND meter =
            CreateDialogIndirectParamW(nullptr, test_support::DialogTemplate(WS_POPUP).get(), nullptr, ColourProc, 0);
        MoveWindow(meter, 0, 0, 8, 6, FALSE);  // three rows: all the terminal has
        ShowWindow(meter, SW_SHOW);
        UpdateWindow(meter);
        view->BeforeWait();
        view->Shutdown();
    }
    std::string all;
    const std::string said = "vantlow: q or Esc ends the terminal view, as Ctrl-C does\r\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (all.find(said) == std::string::npos && pty.WaitForMore(deadline)) all += pty.Take();
    EXPECT_EQ(all.find("q or Esc: quit"), std::string::npos) << "the keys were drawn in a row of the meter";
    EXPECT_NE(all.find(std::string(host::views::terminal::kLeaveSequence) + said), std::string::npos);
    host::ResetHost();
    host::AttachView(nullptr);
    host::AttachDevice(nullptr);
}

TEST_F(TerminalViewTest, AResizeRedrawsEverythingAndABoxClosedUnansweredGoes) {
    ScreenModel small(40, 20);
    TwoMeters(small);
    pty.Resize(60, 4);
    ::raise(SIGWINCH);
    host::WaitForWork(std::optional<uint64_t>(0));  // hears the signal
    host::WaitForWork(std::optional<uint64_t>(0));  // and draws before the next sleep
    ScreenModel bigger(60, 4);
    EXPECT_TRUE(Until(bigger, [&] {
        return bigger.Complete() && bigger.clears == 1 && bigger.At(5, 0) == Cell{kUpperHalfBlock, kRed, kRed};
    }));

    // No room below the meters in 4 rows: the box stands in the middle, over them.
    host::MessageBoxRequest box;
    box.id = 77;
    box.caption = u"Vantlow";
    box.text = u"Exit...";
    box.type = MB_OKCANCEL;
    view->ShowMessageBox(box);
    const auto layout = host::views::terminal::LayOutBox(box, 60, 4, 3);
    EXPECT_EQ(layout.row, 0);
    EXPECT_TRUE(Frame(bigger, [&] { return bigger.At(layout.column + 2, layout.row + 1).ch == U'E'; }));
    view->CloseMessageBox(77);
    EXPECT_TRUE(Frame(bigger, [&] { return bigger.At(layout.column + 2, layout.row + 1).ch == U' '; }));
}

TEST_F(TerminalViewTest, ATickCostsOneWakeAndOneFrameHoweverManyWindowsItPainted) {
    ScreenModel screen(40, 20);
    TwoMeters(screen);
    const std::vector<HWND> windows = {red, blue};
    constexpr int kTicks = 8;
    const auto colour = [](int tick) { return uint32_t(0x00000020 * tick); };
    const wake_count::Counts counts = wake_count::RunTicks(*view, kTicks, 20, [&](int tick) {
        for (HWND window : windows) SetWindowLongPtrW(window, GWLP_USERDATA, colour(tick));
        wake_count::PaintTwice(windows);
    });
    EXPECT_EQ(counts.ticks, kTicks);
    EXPECT_LE(counts.rounds, kTicks);
    EXPECT_EQ(counts.rounds_with_several_frames, 0);
    EXPECT_EQ(counts.painted_rounds_without_frame, 0);
    // The last tick's frame goes out before the loop's next sleep.
    EXPECT_TRUE(Frame(screen, [&] {
        return screen.At(0, 0) == Cell{kUpperHalfBlock, colour(kTicks), colour(kTicks)} &&
               screen.At(5, 0) == Cell{kUpperHalfBlock, colour(kTicks), colour(kTicks)};
    }));
}

TEST_F(TerminalViewTest, ShutdownGivesTheTerminalBackAsItWas) {
    ScreenModel screen(40, 20);
    TwoMeters(screen);
    struct termios raw{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);

    view->Shutdown();
    view->Shutdown();  // twice is harmless
    std::string tail;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tail.find("\x1b[?1049l") == std::string::npos && pty.WaitForMore(deadline)) tail += pty.Take();
    EXPECT_EQ(tail, host::views::terminal::kLeaveSequence);
    struct termios after{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
    EXPECT_EQ(after.c_iflag, original.c_iflag);
    EXPECT_EQ(after.c_oflag, original.c_oflag);
    EXPECT_EQ(std::memcmp(after.c_cc, original.c_cc, sizeof after.c_cc), 0);

    // A view that has ended draws nothing more and watches nothing.
    InvalidateRect(red, nullptr, TRUE);
    UpdateWindow(red);
    view->BeforeWait();
    std::vector<pollfd> watched;
    view->WatchDescriptors(watched);
    EXPECT_TRUE(watched.empty());
    EXPECT_FALSE(pty.WaitForMore(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
}

TEST(TerminalViewOpen, NeedsATerminalAndOnlyOneViewAtATime) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string error;
    EXPECT_EQ(host::views::OpenTerminalViewOn(fds[0], fds[1], error), nullptr);
    EXPECT_NE(error.find("not a terminal"), std::string::npos) << error;
    ::close(fds[0]);
    ::close(fds[1]);

    Pty pty(20, 5);
    auto first = host::views::OpenTerminalViewOn(pty.Slave(), pty.Slave(), error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(host::views::OpenTerminalViewOn(pty.Slave(), pty.Slave(), error), nullptr);
    EXPECT_FALSE(error.empty());
    first.reset();  // the destructor gives the terminal back too
    std::string all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (all.find(host::views::terminal::kLeaveSequence) == std::string::npos && pty.WaitForMore(deadline))
        all += pty.Take();
    EXPECT_NE(all.find(host::views::terminal::kLeaveSequence), std::string::npos);
}

}  // namespace
}  // namespace terminal_test
