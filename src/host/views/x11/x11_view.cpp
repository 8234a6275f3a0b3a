// views/x11: every visible meter as a real window on an X display. What the program
// changed reaches the server once a wake, in BeforeWait: each changed meter composed and
// put, then one flush; nothing in a tick waits for the server's answer.
#include "host/views/x11/x11_view.h"

#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/views/windowed/shown_windows.h"
#include "host/views/windowed/windowed_view.h"
#include "host/views/x11/picture_change.h"
#include "host/views/x11/x11_box.h"
#include "host/wm/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

namespace host::views {
namespace {

using x11::Atoms;
using x11::BoxWindow;
using x11::Utf8;

// Pictures up to this many bytes go down the connection as plain puts. A meter's few
// kilobytes cost the server less that way than through a shared segment, whose
// completion event would wake the program's loop a second time every tick; larger
// pictures are shared, and their completions are read when they arrive.
constexpr std::size_t kPlainPutBytes = 64 * 1024;

// A window seen whole gets only what changed: a graph that moved left by up to this many
// columns is copied inside the window, and only its new columns are put. (A window that is
// partly covered gets its whole picture, since a copy cannot read what is covered.)
constexpr int kMaxScroll = 16;

// The box text's size: fontconfig picks the installed sans face (DejaVu Sans with the
// font package the install step brings), drawn anti-aliased.
constexpr int kBoxFontPixels = 14;

// The last protocol error of a request the view checks itself (the shared-memory
// attach). Xlib's error handler is process-wide; the default one would end the process
// for an error as harmless as a focus change on a window that just went away.
int g_protocol_error = 0;
int NoteProtocolError(::Display*, XErrorEvent* error) {
    g_protocol_error = error->error_code;
    return 0;
}
// A lost connection: the default handler prints and ends the process. The view's exit
// handler marks its connection lost instead and returns, and Xlib returns to the caller;
// the view then ends the program through its own close path.
int QuietIoError(::Display*) { return 0; }

// How the server's TrueColor pixels hold red, green and blue.
struct PixelFormat {
    unsigned long masks[3] = {};  // red, green, blue
    int shifts[3] = {};
    int bits[3] = {};
    bool direct = false;  // 32-bit pixels of 8-bit channels in this machine's byte order

    PixelFormat() = default;
    PixelFormat(const Visual* visual, const XImage* sample) {
        masks[0] = visual->red_mask;
        masks[1] = visual->green_mask;
        masks[2] = visual->blue_mask;
        for (int i = 0; i < 3; ++i) {
            shifts[i] = masks[i] ? __builtin_ctzl(masks[i]) : 0;
            bits[i] = __builtin_popcountl(masks[i]);
        }
        const int native = (std::endian::native == std::endian::little) ? LSBFirst : MSBFirst;
        direct = sample && sample->bits_per_pixel == 32 && sample->byte_order == native && bits[0] == 8 &&
                 bits[1] == 8 && bits[2] == 8;
    }
    // A COLORREF (0x00BBGGRR) as a pixel value.
    unsigned long Pack(uint32_t colour) const {
        unsigned long pixel = 0;
        for (int i = 0; i < 3; ++i) {
            const unsigned long value = (colour >> (8 * i)) & 0xFF;
            const unsigned long top = bits[i] >= 32 ? 0xFFFFFFFFul : ((1ul << bits[i]) - 1);
            pixel |= ((value * top + 127) / 255) << shifts[i];
        }
        return pixel;
    }
};

// One X window showing one meter: a program's top-level window, or (in child mode) a
// program window inside a host window such as the taskbar.
// Its place is clipped as the window manager clips it.
struct Surface : WindowSurface {
    ::Window window = 0;
    std::string title;
    bool named = false;   // WM_NAME and WM_CLASS set
    bool mapped = false;
    XImage* image = nullptr;  // the window's pixels in the server's format, kept for exposures
    XShmSegmentInfo shm{};
    bool shared = false;      // `image` lives in a segment the server reads
    bool reading = false;     // the server has not finished reading the segment
    bool stale = false;       // a paint or an exposure came while it read: put again after
    bool unobscured = false;  // VisibilityUnobscured: every pixel of the window is on screen
    std::vector<char> shown;  // the pixels the window shows after the last put, when known
};

class X11View final : public WindowedView<Surface> {
public:
    explicit X11View(::Display* display)
        : display_(display),
          screen_number_(DefaultScreen(display)),
          root_(RootWindow(display, screen_number_)),
          visual_(DefaultVisual(display, screen_number_)),
          depth_(DefaultDepth(display, screen_number_)),
          atoms_(display),
          wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        XSetIOErrorExitHandler(display_, &X11View::ConnectionLost, this);
        const char* override_redirect = std::getenv("VANTLOW_X11_OVERRIDE_REDIRECT");
        override_redirect_ = override_redirect && std::strcmp(override_redirect, "1") == 0;

        XImage* sample = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, 1, 1, 32, 0);
        format_ = PixelFormat(visual_, sample);
        if (sample) XDestroyImage(sample);

        XGCValues values{};
        values.graphics_exposures = False;
        gc_ = XCreateGC(display_, root_, GCGraphicsExposures, &values);

        int major = 0, minor = 0;
        Bool pixmaps = False;
        use_shm_ = XShmQueryExtension(display_) && XShmQueryVersion(display_, &major, &minor, &pixmaps);
        if (use_shm_) shm_completion_ = XShmGetEventBase(display_) + ShmCompletion;
        int error_base = 0;
        has_randr_ = XRRQueryExtension(display_, &randr_event_base_, &error_base);
        if (has_randr_) XRRSelectInput(display_, root_, RRScreenChangeNotifyMask);
        screen_ = {DisplayWidth(display_, screen_number_), DisplayHeight(display_, screen_number_)};
        XFlush(display_);
        flushed_request_ = NextRequest(display_);
    }

    ~X11View() override { Shutdown(); }

    void Shutdown() override {
        if (!display_) return;
        boxes_.clear();
        noted_.Clear();
        DestroySurfaces();
        // After a lost connection these only free memory: Xlib sends nothing to a dead server.
        XFreeGC(display_, gc_);
        font_.reset();
        XCloseDisplay(display_);
        display_ = nullptr;
        wake_.reset();
    }

    // A new title is the X window's name.
    void WindowTitleChanged(HWND window) override { Note(window, true); }

    // Each noted window's X windows follow it and show its pixels, composed once whatever
    // number of paints came; then everything asked of the server goes out in one write.
    void Present(const std::vector<NotedWindows::Noted>& noted) override {
        bool put = false;
        for (const NotedWindows::Noted& p : noted) {
            if (p.reconcile) Reconcile(p.top);
            put = Paint(p.top) || put;
        }
        if (put) CountFrame();
        Flush();
        // The flush may have read the completion of a shared put; that one concerns the
        // view alone and is taken here, without waking the program's loop for it.
        XEvent done;
        while (!connection_.lost() && use_shm_ && XEventsQueued(display_, QueuedAlready) > 0 &&
               XCheckTypedEvent(display_, shm_completion_, &done)) {
            Handle(done);
            Flush();  // a picture that waited for the segment went out
        }
    }

    void ShowMessageBox(const MessageBoxRequest& request) override {
        if (!Live()) {
            AnswerMessageBox(request.id, BoxAnswer::Cancel);
            return;
        }
        // The font, and fontconfig behind it, load with the first box: a meter that is
        // never tapped does not pay for them in time or memory.
        if (!font_) font_ = box::BoxFont::Open(kBoxFontPixels);
        if (!font_) {
            std::fprintf(stderr, "vantlow: no font for message boxes; answering with the default button\n");
            AnswerMessageBox(request.id, DefaultAnswer(request.type));
            return;
        }
        boxes_.push_back(std::make_unique<BoxWindow>(display_, atoms_, *font_, request, DisplayWidth(display_, screen_number_),
                                                     DisplayHeight(display_, screen_number_)));
        // A box stands before the program's loop goes on, whatever that loop does next.
        Flush();
    }

    void CloseMessageBox(uint64_t id) override {
        std::erase_if(boxes_, [id](const std::unique_ptr<BoxWindow>& box) { return box->id() == id; });
    }

    // The one wait: the connection's descriptor, and a wake-up when Xlib already holds
    // events it read during a request (poll() would not see those) or the connection
    // was lost during a request.
    void WatchDescriptors(std::vector<pollfd>& out) override {
        if (!display_ || connection_.reported()) return;
        if (connection_.lost() || XEventsQueued(display_, QueuedAlready) > 0) {
            eventfd_write(wake_.get(), 1);
            out.push_back(pollfd{wake_.get(), POLLIN, 0});
        }
        if (!connection_.lost()) out.push_back(pollfd{ConnectionNumber(display_), POLLIN, 0});
    }

    void DescriptorReady(int fd, short) override {
        if (!display_) return;
        if (fd == wake_.get()) {
            eventfd_t count = 0;
            eventfd_read(wake_.get(), &count);
        }
        // XPending reads what the socket holds without blocking, once; XNextEvent then
        // only takes from Xlib's queue. Events read later wake the wait again.
        if (!connection_.lost()) XPending(display_);
        while (!connection_.lost() && XEventsQueued(display_, QueuedAlready) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event);
        }
        if (connection_.lost()) ReportLost();
    }

private:
    static void ConnectionLost(::Display*, void* view) { static_cast<X11View*>(view)->connection_.MarkLost(); }

    bool Open() const override { return display_ != nullptr; }
    bool ShowsItself(const Surface& s) const override { return s.mapped; }

    // Sends what Xlib holds, when anything was asked since the last flush: a wake with
    // nothing to say costs no write and no read.
    void Flush() {
        if (connection_.lost() || NextRequest(display_) == flushed_request_) return;
        XFlush(display_);
        flushed_request_ = NextRequest(display_);
    }

    void Handle(XEvent& event) {
        if (has_randr_ && event.type == randr_event_base_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            ScreenChanged();
            return;
        }
        if (use_shm_ && event.type == shm_completion_) {
            const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
            if (Surface* s = FindXWindow(done.drawable); s && s->shared && done.shmseg == s->shm.shmseg) PutDone(*s);
            return;
        }
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            if (boxes_[i]->window() != event.xany.window) continue;
            if (const std::optional<BoxAnswer> answer = boxes_[i]->Handle(event)) {
                const uint64_t id = boxes_[i]->id();
                boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(i));
                AnswerMessageBox(id, *answer);
            }
            return;
        }
        Surface* s = FindXWindow(event.xany.window);
        if (!s) return;
        switch (event.type) {
            case Expose: {
                const XExposeEvent& e = event.xexpose;
                Exposed(*s, e.x, e.y, e.width, e.height);
                break;
            }
            case VisibilityNotify:
                s->unobscured = event.xvisibility.state == VisibilityUnobscured;
                break;
            case ButtonPress:
                // The program's own place of the meter, whatever the window manager did
                // with the X window: a tap lands where the program drew.
                if (event.xbutton.button == Button1)
                    shell::Tap(static_cast<int>(s->place.left) + event.xbutton.x,
                               static_cast<int>(s->place.top) + event.xbutton.y);
                break;
            case ClientMessage:
                if (event.xclient.message_type == atoms_.wm_protocols &&
                    static_cast<Atom>(event.xclient.data.l[0]) == atoms_.wm_delete_window)
                    wm::CloseProgram();
                break;
            default: break;
        }
    }

    void ScreenChanged() {
        ChangeScreen({DisplayWidth(display_, screen_number_), DisplayHeight(display_, screen_number_)});
    }

    void ReportLost() {
        if (connection_.reported()) return;
        std::vector<uint64_t> open;
        for (const auto& box : boxes_) open.push_back(box->id());
        boxes_.clear();
        connection_.Report(open);
    }

    Surface* FindXWindow(::Window window) {
        for (auto& s : surfaces_)
            if (s->window == window) return s.get();
        return nullptr;
    }

    void Reconcile(HWND top) {
        if (!Live()) return;
        const std::vector<ShownWindow> wanted = WindowsShownFor(top);
        for (std::size_t i = surfaces_.size(); i-- > 0;) {
            Surface& s = *surfaces_[i];
            if (s.top != top) continue;
            if (std::any_of(wanted.begin(), wanted.end(), [&](const ShownWindow& w) { return w.key == s.key; })) continue;
            if (!IsWindow(s.key) || !IsWindow(top)) {
                DestroySurface(i);
            } else if (s.mapped) {
                XWithdrawWindow(display_, s.window, screen_number_);
                s.mapped = false;
                Forget(s);
            }
        }
        for (const ShownWindow& w : wanted) Show(top, w);
    }

    void Show(HWND top, const ShownWindow& w) {
        Surface* s = FindSurface(w.key);
        const int width = static_cast<int>(w.place.right - w.place.left);
        const int height = static_cast<int>(w.place.bottom - w.place.top);
        if (!s) {
            s = &AddSurface(w.key, top, w.place);
            CreateXWindow(*s, w);
        } else if (!SameRect(s->place, w.place)) {
            const bool resized = width != s->place.right - s->place.left || height != s->place.bottom - s->place.top;
            s->place = w.place;
            XMoveResizeWindow(display_, s->window, static_cast<int>(w.place.left), static_cast<int>(w.place.top),
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
            SetSizeHints(*s);
            if (resized) {
                DropImage(*s);
                CreateImage(*s);
            }
        }
        s->top = top;
        SetIdentity(*s, w);
        if (!s->mapped) {
            // A window manager clears the state of a withdrawn window: set it again.
            SetState(*s);
            XMapWindow(display_, s->window);
            s->mapped = true;
        }
    }

    void CreateXWindow(Surface& s, const ShownWindow& w) {
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = 0;  // None: the server never clears it, so nothing flickers
        attributes.border_pixel = 0;
        attributes.override_redirect = override_redirect_ ? True : False;
        attributes.event_mask = ExposureMask | ButtonPressMask | VisibilityChangeMask;
        s.window = XCreateWindow(display_, root_, static_cast<int>(w.place.left), static_cast<int>(w.place.top),
                                 static_cast<unsigned>(w.place.right - w.place.left),
                                 static_cast<unsigned>(w.place.bottom - w.place.top), 0, depth_, InputOutput, visual_,
                                 CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attributes);
        SetIdentity(s, w);
        SetSizeHints(s);
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = False;  // a meter takes clicks, never the keyboard
        hints.initial_state = NormalState;
        XSetWMHints(display_, s.window, &hints);
        Atom protocols[] = {atoms_.wm_delete_window};
        XSetWMProtocols(display_, s.window, protocols, 1);
        XChangeProperty(display_, s.window, atoms_.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atoms_.net_wm_window_type_dock), 1);
        const long all_desktops = 0xFFFFFFFF;
        XChangeProperty(display_, s.window, atoms_.net_wm_desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&all_desktops), 1);
        const long pid = static_cast<long>(getpid());
        XChangeProperty(display_, s.window, atoms_.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        // No frame and no title bar, for window managers that would decorate a dock.
        const long motif[5] = {2 /* decorations field */, 0, 0 /* none */, 0, 0};
        XChangeProperty(display_, s.window, atoms_.motif_wm_hints, atoms_.motif_wm_hints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
        CreateImage(s);
    }

    // The window's identity as the program names it: WM_NAME its title, and WM_CLASS its
    // title, then its class, for window-manager rules.
    void SetIdentity(Surface& s, const ShownWindow& w) {
        std::string title = Utf8(w.title);
        if (title == s.title && s.named) return;
        s.title = title;
        s.named = true;
        x11::SetTitle(display_, atoms_, s.window, title);
        std::string res_class = Utf8(w.class_name);
        XClassHint class_hint{title.data(), res_class.data()};
        XSetClassHint(display_, s.window, &class_hint);
    }

    void SetSizeHints(const Surface& s) {
        XSizeHints size{};
        size.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
        size.x = static_cast<int>(s.place.left);
        size.y = static_cast<int>(s.place.top);
        size.width = size.min_width = size.max_width = static_cast<int>(s.place.right - s.place.left);
        size.height = size.min_height = size.max_height = static_cast<int>(s.place.bottom - s.place.top);
        XSetWMNormalHints(display_, s.window, &size);
    }

    void SetState(const Surface& s) {
        const Atom state[] = {atoms_.net_wm_state_above, atoms_.net_wm_state_sticky, atoms_.net_wm_state_skip_taskbar,
                              atoms_.net_wm_state_skip_pager};
        XChangeProperty(display_, s.window, atoms_.net_wm_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 4);
    }

    // The window's pixels in the server's format: in a shared segment where the server
    // offers one and the picture is large, else in this process's memory for XPutImage.
    void CreateImage(Surface& s) {
        const unsigned width = static_cast<unsigned>(s.place.right - s.place.left);
        const unsigned height = static_cast<unsigned>(s.place.bottom - s.place.top);
        if (use_shm_ && std::size_t{width} * height * 4 > kPlainPutBytes) {
            s.shm = XShmSegmentInfo{};
            s.image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &s.shm, width,
                                      height);
            if (s.image) {
                s.shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(s.image->bytes_per_line) * height,
                                     IPC_CREAT | 0600);
                void* address = s.shm.shmid >= 0 ? shmat(s.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
                if (address != reinterpret_cast<void*>(-1)) {
                    s.shm.shmaddr = s.image->data = static_cast<char*>(address);
                    s.shm.readOnly = True;
                    g_protocol_error = 0;
                    XShmAttach(display_, &s.shm);
                    XSync(display_, False);
                    // Gone with the last detach, even when this process is killed.
                    shmctl(s.shm.shmid, IPC_RMID, nullptr);
                    if (g_protocol_error == 0 && !connection_.lost()) {
                        s.shared = true;
                        return;
                    }
                    shmdt(address);
                } else if (s.shm.shmid >= 0) {
                    shmctl(s.shm.shmid, IPC_RMID, nullptr);
                }
                s.image->data = nullptr;
                XDestroyImage(s.image);
                s.image = nullptr;
            }
            use_shm_ = false;  // the server cannot share this process's memory (a remote display)
        }
        s.image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, width, height, 32, 0);
        if (s.image)
            s.image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(s.image->bytes_per_line) * height, 1));
    }

    void DropImage(Surface& s) {
        if (!s.image) return;
        if (s.shared) {
            if (s.reading && !connection_.lost()) XSync(display_, False);  // the server may still read it
            if (!connection_.lost()) XShmDetach(display_, &s.shm);
            shmdt(s.shm.shmaddr);
            s.image->data = nullptr;
        }
        XDestroyImage(s.image);  // frees the process's own pixel memory
        s.image = nullptr;
        s.shared = s.reading = s.stale = false;
        s.shown.clear();
    }

    // What an unmapped window showed is gone; it is told its visibility again when mapped.
    static void Forget(Surface& s) {
        s.unobscured = false;
        s.shown.clear();
    }

    void DestroySurface(std::size_t index) override {
        Surface& s = *surfaces_[index];
        DropImage(s);
        if (!connection_.lost()) XDestroyWindow(display_, s.window);
        EraseSurface(index);
    }

    // Copies the window's picture into the surface's image: the one copy of each paint.
    // Where the surface reaches past the picture it is black.
    void Fill(Surface& s, const host::Image& picture, const RECT& top_place) {
        if (!s.image || !s.image->data) return;
        const int width = s.image->width, height = s.image->height;
        const int left = static_cast<int>(s.place.left - top_place.left);
        const int top = static_cast<int>(s.place.top - top_place.top);
        // The columns the picture covers, the same on every row.
        const int first = std::clamp(-left, 0, width);
        const int end = std::clamp(picture.width - left, first, width);
        for (int y = 0; y < height; ++y) {
            const int sy = top + y;
            const bool covered = sy >= 0 && sy < picture.height;
            const int from = covered ? first : width, to = covered ? end : width;
            // Surface column x shows picture column left + x, which is >= 0 from `first` on.
            const uint32_t* source = covered ? picture.pixels.data() + static_cast<std::ptrdiff_t>(sy) * picture.width : nullptr;
            char* row = s.image->data + static_cast<std::ptrdiff_t>(y) * s.image->bytes_per_line;
            if (format_.direct) {
                std::memset(row, 0, static_cast<std::size_t>(from) * 4);
                const int red = format_.shifts[0], green = format_.shifts[1], blue = format_.shifts[2];
                for (int x = from; x < to; ++x) {
                    const uint32_t colour = source[left + x];  // 0x00BBGGRR
                    const uint32_t pixel = ((colour & 0xFF) << red) | (((colour >> 8) & 0xFF) << green) |
                                           (((colour >> 16) & 0xFF) << blue);
                    std::memcpy(row + 4 * x, &pixel, 4);
                }
                std::memset(row + 4 * to, 0, static_cast<std::size_t>(width - to) * 4);
            } else {
                for (int x = 0; x < width; ++x)
                    XPutPixel(s.image, x, y, format_.Pack(x >= from && x < to ? source[left + x] : 0));
            }
        }
    }

    void Put(Surface& s, int x, int y, int width, int height) {
        if (!s.image || !s.image->data || !s.mapped) return;
        x = std::clamp(x, 0, s.image->width);
        y = std::clamp(y, 0, s.image->height);
        width = std::clamp(width, 0, s.image->width - x);
        height = std::clamp(height, 0, s.image->height - y);
        if (width == 0 || height == 0) return;
        if (s.shared) {
            XShmPutImage(display_, s.window, gc_, s.image, x, y, x, y, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), True);
            s.reading = true;
        } else {
            XPutImage(display_, s.window, gc_, s.image, x, y, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        }
    }

    // Composes `top` once and puts it into each of its mapped X windows; false when none
    // was due.
    bool Paint(HWND top) {
        bool any = false;
        for (auto& s : surfaces_) {
            if (s->top != top || !s->mapped) continue;
            if (s->reading)
                s->stale = true;  // the server still reads the last picture: this one follows
            else
                any = true;
        }
        RECT top_place{};
        if (!any || !GetWindowRect(top, &top_place)) return false;
        const host::Image picture = wm::ComposeWindow(top);
        for (auto& s : surfaces_) {
            if (s->top != top || !s->mapped || s->reading) continue;
            Fill(*s, picture, top_place);
            PutChanges(*s);
        }
        return true;
    }

    // Puts the surface's image after a paint: what changed since the last put when the
    // window shows it whole, else all of it.
    void PutChanges(Surface& s) {
        if (!s.image || !s.image->data) return;
        const int width = s.image->width, height = s.image->height;
        const std::size_t bytes = static_cast<std::size_t>(s.image->bytes_per_line) * static_cast<std::size_t>(height);
        const bool comparable = !s.shared && s.unobscured && format_.direct && s.image->bits_per_pixel == 32;
        if (!comparable || s.shown.size() != bytes) {
            Put(s, 0, 0, width, height);
        } else {
            const x11::PictureChange change =
                x11::FindPictureChange(s.shown.data(), s.image->data, width, height, s.image->bytes_per_line, kMaxScroll);
            if (change.shift > 0)
                XCopyArea(display_, s.window, s.window, gc_, change.shift, 0, static_cast<unsigned>(width - change.shift),
                          static_cast<unsigned>(height), 0, 0);
            Put(s, change.first, 0, change.end - change.first, height);
        }
        if (comparable)
            s.shown.assign(s.image->data, s.image->data + bytes);
        else
            s.shown.clear();
    }

    void PutDone(Surface& s) {
        s.reading = false;
        if (!s.stale) return;
        s.stale = false;
        Paint(s.top);
    }

    void Exposed(Surface& s, int x, int y, int width, int height) {
        if (s.reading)
            s.stale = true;
        else
            Put(s, x, y, width, height);
    }

    ::Display* display_;
    int screen_number_;
    ::Window root_;
    Visual* visual_;
    int depth_;
    Atoms atoms_;
    std::unique_ptr<box::BoxFont> font_;  // loaded with the first box
    host::UniqueFd wake_;
    PixelFormat format_;
    GC gc_ = nullptr;
    bool override_redirect_ = false;
    bool use_shm_ = false;
    int shm_completion_ = -1;
    bool has_randr_ = false;
    int randr_event_base_ = 0;
    unsigned long flushed_request_ = 0;  // NextRequest at the last flush
    std::vector<std::unique_ptr<BoxWindow>> boxes_;
};

}  // namespace

std::unique_ptr<LiveView> OpenX11View(std::string& error) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        error = "DISPLAY is not set";
        return nullptr;
    }
    XSetErrorHandler(NoteProtocolError);
    XSetIOErrorHandler(QuietIoError);
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = std::string("no X server answers at DISPLAY=") + name;
        return nullptr;
    }
    if (DefaultVisual(display, DefaultScreen(display))->c_class != TrueColor) {
        XCloseDisplay(display);
        error = "the X screen has no TrueColor visual";
        return nullptr;
    }
    return std::make_unique<X11View>(display);
}

}  // namespace host::views
