// views/terminal: the live screen in a terminal, drawn with 24-bit colour half blocks.
// The program's visible windows stand side by side in their screen order, each pixel a
// column and two pixel rows a character row; once a wake, before the program's loop
// sleeps, one write rewrites only the cells that changed. Clicks on a window are taps at
// the pixel under them; a message box is drawn as text below the windows and answered
// from the keyboard or a click. q and Escape end the program as Ctrl-C does; the last
// row says so, beside the newest lines written on standard error when that is this
// terminal (those lines reach the terminal once the view gives it back).
#include "host/views/terminal/terminal_view.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string_view>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/views/button_press.h"
#include "host/views/terminal/box_layout.h"
#include "host/views/terminal/cells.h"
#include "host/views/terminal/error_capture.h"
#include "host/views/terminal/input.h"
#include "host/views/terminal/status_line.h"
#include "host/views/terminal/terminal_mode.h"
#include "host/wm/window_manager.h"

namespace host::views {
namespace {

using terminal::BoxLayout;
using terminal::CellGrid;
using terminal::InputEvent;

// How long a lone ESC byte waits for the rest of a sequence before it is the Escape key.
constexpr long kEscapeWaitNanoseconds = 50 * 1000 * 1000;
// Columns between two windows, so that each stands apart.
constexpr int kWindowGap = 1;
// The size assumed when the terminal does not tell its own.
constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 24;

// SIGWINCH reaches the one wait through a pipe: the handler only writes a byte. The
// terminal's modes write to it too when the job continues after a stop: either way the
// next frame is drawn whole, at the size now.
volatile sig_atomic_t g_resize_pipe_write = -1;
void OnResizeSignal(int) {
    const int saved_errno = errno;
    const char byte = 0;
    const int fd = g_resize_pipe_write;
    if (fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved_errno;
}

// One window shown: a top-level window of the program, or a program window standing
// directly on a window of the host's (a meter placed on the taskbar).
struct Panel {
    HWND window = nullptr;
    HWND top_level = nullptr;  // whose paints and moves repaint it
    RECT screen{};
    host::Image image;
    bool stale = true;
    int column = 0;  // where it is drawn
};

// The terminal's modes and SIGWINCH belong to one view at a time.
class TerminalView;
TerminalView* g_current = nullptr;

class TerminalView final : public LiveView, private terminal::InputParser::Sink {
public:
    TerminalView(int input, int output) : input_(input), output_(output) {}
    ~TerminalView() override { Shutdown(); }

    bool Open(std::string& error) {
        if (g_current) {
            error = "a terminal view is already open";
            return false;
        }
        int pipe_ends[2];
        if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = std::string("cannot make a pipe: ") + strerror(errno);
            return false;
        }
        resize_read_.reset(pipe_ends[0]);
        resize_write_.reset(pipe_ends[1]);
        escape_timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
        if (!escape_timer_) {
            error = std::string("cannot make a timer: ") + strerror(errno);
            return false;
        }
        // Before the terminal is taken: at an exit() the captured lines come after the
        // terminal's modes are given back, on its main screen.
        errors_.Start(output_);
        if (!mode_.Enter(input_, output_, resize_write_.get(), error)) {
            errors_.Stop();
            return false;
        }
        g_current = this;
        g_resize_pipe_write = resize_write_.get();
        struct sigaction on_resize{};
        on_resize.sa_handler = OnResizeSignal;
        sigemptyset(&on_resize.sa_mask);
        on_resize.sa_flags = SA_RESTART;
        resize_handler_installed_ = ::sigaction(SIGWINCH, &on_resize, &previous_resize_) == 0;
        ReadSize();
        whole_ = true;
        layout_stale_ = true;
        frame_due_ = true;
        return true;
    }

    void Shutdown() override {
        if (g_current == this) g_current = nullptr;
        if (resize_handler_installed_) {
            ::sigaction(SIGWINCH, &previous_resize_, nullptr);
            resize_handler_installed_ = false;
        }
        if (g_resize_pipe_write == resize_write_.get()) g_resize_pipe_write = -1;
        const bool was_active = mode_.Active();
        mode_.Leave();
        errors_.Stop();
        if (was_active && hint_lacked_room_ && !hint_shown_ && !ended_by_key_) {
            // The last row never had room for the keys: say them on the main screen.
            static constexpr char kHintOnExit[] = "vantlow: q or Esc ends the terminal view, as Ctrl-C does\n";
            WriteAll(kHintOnExit, sizeof kHintOnExit - 1);
        }
        resize_read_.reset();
        resize_write_.reset();
        escape_timer_.reset();
        input_open_ = false;
    }

    // ---- the window manager's news ----
    void WindowCreated(HWND) override { LayoutChanged(); }
    void WindowDestroyed(HWND) override { LayoutChanged(); }
    void WindowMoved(HWND) override { LayoutChanged(); }
    void WindowShown(HWND, bool) override { LayoutChanged(); }
    void WindowPainted(HWND window) override {
        for (Panel& panel : panels_)
            if (panel.top_level == window) panel.stale = true;
        // The children of a host window are told as its paints, their moves included.
        if (std::find(host_windows_.begin(), host_windows_.end(), window) != host_windows_.end())
            layout_stale_ = true;
        frame_due_ = true;
    }

    // A box stands before the program's loop goes on, whatever that loop does next.
    void ShowMessageBox(const MessageBoxRequest& box) override {
        boxes_.push_back(box);
        press_.Forget();
        Render();
    }
    void CloseMessageBox(uint64_t id) override {
        std::erase_if(boxes_, [id](const MessageBoxRequest& box) { return box.id == id; });
        press_.Forget();
        frame_due_ = true;
    }

    // ---- the one wait ----
    void WatchDescriptors(std::vector<pollfd>& out) override {
        if (!mode_.Active()) return;
        if (input_open_) out.push_back(pollfd{input_, POLLIN, 0});
        out.push_back(pollfd{resize_read_.get(), POLLIN, 0});
        out.push_back(pollfd{escape_timer_.get(), POLLIN, 0});
        if (errors_.Active()) out.push_back(pollfd{errors_.Descriptor(), POLLIN, 0});
    }

    void DescriptorReady(int fd, short revents) override {
        if (!mode_.Active()) return;
        if (fd == input_ && input_open_) {
            ReadInput(revents);
        } else if (fd == resize_read_.get()) {
            char drain[64];
            while (::read(resize_read_.get(), drain, sizeof drain) > 0) {
            }
            // Drawn whole before the loop sleeps again, with whatever else this wake changed.
            ReadSize();
            whole_ = true;
            frame_due_ = true;
        } else if (fd == escape_timer_.get()) {
            uint64_t expirations = 0;
            (void)!::read(escape_timer_.get(), &expirations, sizeof expirations);
            parser_.FlushEscape(*this);
        } else if (fd == errors_.Descriptor() && errors_.Active()) {
            if (errors_.Drain()) frame_due_ = true;  // the last row shows the new line
        }
    }

    // Paints come in bursts (every meter on one tick): one frame is drawn for all of
    // them, once the program has handled everything and its loop is about to sleep.
    void BeforeWait() override {
        if (frame_due_) Render();
    }

private:
    void LayoutChanged() {
        layout_stale_ = true;
        frame_due_ = true;
    }

    void ReadSize() {
        struct winsize size{};
        if (::ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns_ = size.ws_col;
            rows_ = size.ws_row;
        } else {
            columns_ = kFallbackColumns;
            rows_ = kFallbackRows;
        }
    }

    void ReadInput(short revents) {
        char buffer[256];
        bool got_any = false;
        // Bounded: a flood of input is handled over several turns of the loop.
        for (int round = 0; round < 16; ++round) {
            const ssize_t n = ::read(input_, buffer, sizeof buffer);
            if (n > 0) {
                got_any = true;
                parser_.Feed(buffer, static_cast<std::size_t>(n), *this);
                if (!mode_.Active()) return;  // an answer may have ended the view
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) input_open_ = false;  // the terminal hung up
            break;
        }
        // A hang-up with nothing left to read: stop watching, or poll() would spin.
        if (!got_any && (revents & (POLLHUP | POLLERR | POLLNVAL))) input_open_ = false;
        struct itimerspec when{};
        if (parser_.EscapePending()) when.it_value.tv_nsec = kEscapeWaitNanoseconds;
        ::timerfd_settime(escape_timer_.get(), 0, &when, nullptr);
    }

    void Event(const InputEvent& event) override {
        if (!boxes_.empty()) {
            // A box is modal: the keys and its buttons answer it; clicks elsewhere do nothing.
            const MessageBoxRequest& box = boxes_.back();
            BoxAnswer answer = BoxAnswer::Ok;
            if (event.kind == InputEvent::Kind::Enter || event.kind == InputEvent::Kind::Escape) {
                if (terminal::AnswerForKey(box.type, event.kind == InputEvent::Kind::Escape, answer))
                    Answer(answer);
            } else if (IsLeftPress(event)) {
                press_.Down(BoxButtonAt(event));
            } else if (IsLeftRelease(event)) {
                if (const std::optional<int> button = press_.Up(BoxButtonAt(event)))
                    Answer(box_layout_.buttons[static_cast<std::size_t>(*button)].answer);
            }
            return;
        }
        if (event.kind == InputEvent::Kind::Escape ||
            (event.kind == InputEvent::Kind::Character && (event.character == 'q' || event.character == 'Q'))) {
            // As Ctrl-C: the program closes through its main window and exits with 0.
            ended_by_key_ = true;
            wm::EndProgram();
            return;
        }
        if (!IsLeftPress(event)) return;
        for (const Panel& panel : panels_) {
            const int width = panel.image.width;
            const int rows = (panel.image.height + 1) / 2;
            if (event.column < panel.column || event.column >= panel.column + width || event.row >= rows) continue;
            // The upper pixel of the cell.
            shell::Tap(panel.screen.left + (event.column - panel.column), panel.screen.top + 2 * event.row);
            return;
        }
    }

    static bool IsLeftPress(const InputEvent& event) {
        // Bits 2 to 4 are Shift, Meta and Control; motion and the wheel are not clicks.
        return event.kind == InputEvent::Kind::MousePress && (event.button & ~0x1C) == 0;
    }

    // The older mouse report does not say which button came up: it counts as the left.
    static bool IsLeftRelease(const InputEvent& event) {
        return event.kind == InputEvent::Kind::MouseRelease && (event.button & ~0x1C) == 0;
    }

    // The index of the shown box's button at the event's cell, or -1.
    int BoxButtonAt(const InputEvent& event) const {
        for (std::size_t i = 0; i < box_layout_.buttons.size(); ++i) {
            const terminal::BoxButton& button = box_layout_.buttons[i];
            if (event.row == button.row && event.column >= button.column &&
                event.column < button.column + button.width)
                return static_cast<int>(i);
        }
        return -1;
    }

    void Answer(BoxAnswer answer) {
        const uint64_t id = boxes_.back().id;
        boxes_.pop_back();
        box_layout_.buttons.clear();  // a box below this one has its buttons once drawn
        press_.Forget();
        frame_due_ = true;
        host::AnswerMessageBox(id, answer);
    }

    void RebuildPanels() {
        std::vector<Panel> fresh;
        host_windows_.clear();
        const std::vector<wm::WindowInfo> tree = wm::WindowTree();
        HWND top_level = nullptr;
        bool top_visible = false, top_is_host = false;
        for (const wm::WindowInfo& info : tree) {
            if (info.depth == 0) {
                top_level = info.handle;
                top_visible = info.visible;
                top_is_host = info.host_owned;
                if (info.host_owned) host_windows_.push_back(info.handle);
            }
            const bool shown = info.depth == 0 ? info.visible && !info.host_owned
                                               : info.depth == 1 && top_visible && top_is_host &&
                                                     info.visible && !info.host_owned;
            if (!shown || info.screen_rect.right <= info.screen_rect.left ||
                info.screen_rect.bottom <= info.screen_rect.top)
                continue;
            Panel panel;
            panel.window = info.handle;
            panel.top_level = top_level;
            panel.screen = info.screen_rect;
            for (Panel& old : panels_) {
                if (old.window == info.handle && old.screen.right - old.screen.left ==
                                                     info.screen_rect.right - info.screen_rect.left &&
                    old.screen.bottom - old.screen.top == info.screen_rect.bottom - info.screen_rect.top) {
                    panel.image = std::move(old.image);
                    panel.stale = old.stale;
                }
            }
            fresh.push_back(std::move(panel));
        }
        // Left to right by their place on the screen, then top to bottom.
        std::stable_sort(fresh.begin(), fresh.end(), [](const Panel& a, const Panel& b) {
            return a.screen.left != b.screen.left ? a.screen.left < b.screen.left : a.screen.top < b.screen.top;
        });
        panels_ = std::move(fresh);
        layout_stale_ = false;
    }

    void Render() {
        frame_due_ = false;
        if (!mode_.Active()) return;
        if (layout_stale_) RebuildPanels();
        next_.Reset(columns_, rows_);
        int column = 0;
        int used_rows = 0;
        for (Panel& panel : panels_) {
            if (panel.stale) {
                panel.image = wm::ComposeWindow(panel.window);
                panel.stale = false;
            }
            panel.column = column;
            next_.DrawImage(panel.image, column, 0);
            column += panel.image.width + kWindowGap;
            used_rows = std::max(used_rows, (panel.image.height + 1) / 2);
        }
        // The last rows, as far as the windows leave them free: the newest lines of
        // standard error, the quit keys beside the last; a box stands over them. While a
        // box waits, its keys answer it: the quit keys are not offered then.
        bool hint = false;
        const std::deque<std::string>& lines = errors_.NewestLines();
        for (int i = 0; i < rows_ - used_rows && (i == 0 || i < static_cast<int>(lines.size())); ++i) {
            const std::string_view line =
                i < static_cast<int>(lines.size()) ? std::string_view(lines[lines.size() - 1 - i]) : "";
            const terminal::StatusLine status = terminal::LayOutStatusLine(line, i == 0 && boxes_.empty(), columns_);
            next_.DrawText(0, rows_ - 1 - i, status.text);
            hint = hint || status.hint;
        }
        hint_shown_ = hint_shown_ || hint;
        hint_lacked_room_ = hint_lacked_room_ || (!hint && boxes_.empty());
        box_layout_.buttons.clear();
        if (!boxes_.empty()) {
            box_layout_ = terminal::LayOutBox(boxes_.back(), columns_, rows_, used_rows);
            for (std::size_t i = 0; i < box_layout_.rows.size(); ++i)
                next_.DrawText(box_layout_.column, box_layout_.row + static_cast<int>(i), box_layout_.rows[i]);
        }

        out_.clear();
        if (whole_) encoder_.EncodeWhole(next_, out_);
        else encoder_.Encode(shown_, next_, out_);
        whole_ = false;
        std::swap(shown_, next_);
        if (!WriteOut()) whole_ = true;  // what the terminal shows is unknown now
        CountFrame();
    }

    bool WriteOut() { return WriteAll(out_.data(), out_.size()); }

    bool WriteAll(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(output_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    const int input_;
    const int output_;
    terminal::TerminalMode mode_;
    terminal::ErrorCapture errors_;
    // SIGWINCH writes a byte into the pipe, so that a resize wakes the one wait.
    host::UniqueFd resize_read_;
    host::UniqueFd resize_write_;
    host::UniqueFd escape_timer_;
    struct sigaction previous_resize_{};
    bool resize_handler_installed_ = false;
    bool input_open_ = true;

    terminal::InputParser parser_;
    int columns_ = kFallbackColumns;
    int rows_ = kFallbackRows;
    std::vector<Panel> panels_;
    std::vector<HWND> host_windows_;  // top-level windows of the host's (the taskbar)
    bool layout_stale_ = true;
    bool frame_due_ = false;
    bool whole_ = true;
    CellGrid shown_;
    CellGrid next_;
    terminal::CellEncoder encoder_;
    std::string out_;

    std::vector<MessageBoxRequest> boxes_;  // the innermost last: it is the one shown
    BoxLayout box_layout_;
    bool hint_shown_ = false;        // the last row has named the quit keys
    bool hint_lacked_room_ = false;  // a frame had no room for them
    bool ended_by_key_ = false;      // the user knew them
    ButtonPress press_;  // a left press on one of the shown box's buttons
};

}  // namespace

std::unique_ptr<LiveView> OpenTerminalViewOn(int input, int output, std::string& error) {
    if (!::isatty(input) || !::isatty(output)) {
        error = "standard input and output are not a terminal";
        return nullptr;
    }
    auto view = std::make_unique<TerminalView>(input, output);
    if (!view->Open(error)) return nullptr;
    return view;
}

std::unique_ptr<LiveView> OpenTerminalView(std::string& error) {
    return OpenTerminalViewOn(STDIN_FILENO, STDOUT_FILENO, error);
}

}  // namespace host::views
