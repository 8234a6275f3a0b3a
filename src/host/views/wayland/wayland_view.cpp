// views/wayland: every visible meter as a layer-shell surface on the top layer of a
// Wayland compositor, anchored at the top left with margins at its place, so it stands
// where the settings put it. What the program changed reaches the compositor once a
// wake, in BeforeWait: each changed meter composed, written into a free one of its two
// shared-memory buffers and committed, then one flush. Message boxes are xdg toplevels.
#include "host/views/wayland/wayland_view.h"

#include <linux/input-event-codes.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "host/core/unique_fd.h"
#include "host/core/utf.h"
#include "host/views/box/box_picture.h"
#include "host/views/wayland/shm_buffers.h"
#include "host/views/windowed/shown_windows.h"
#include "host/views/windowed/windowed_view.h"
#include "host/wm/window_manager.h"
// The generated layer-shell header names a parameter "namespace", a word C++ keeps.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace host::views {
namespace {

using wayland::ShmBuffers;

// The box text's size in program pixels; at scale 2 the face is drawn at twice it.
constexpr int kBoxFontPixels = 14;

int Width(const RECT& r) { return static_cast<int>(r.right - r.left); }
int Height(const RECT& r) { return static_cast<int>(r.bottom - r.top); }

// One layer surface showing one meter: a program's top-level window, or (in child mode)
// a program window on a host window such as the taskbar, clipped to it.
struct Surface : WindowSurface {
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    bool configured = false;  // the compositor's first configure came and was acknowledged
    int scale = 1;            // of the buffers attached
    ShmBuffers buffers;
    std::vector<uint32_t> shown;  // the device pixels last committed; empty when none
    bool due = false;             // a frame waits (a paint, or both buffers were held)
    bool moved = false;           // a new place waits for its commit, whatever the pixels
};

// A message box as an xdg toplevel, its picture drawn by the shared box renderer.
struct Box {
    explicit Box(const MessageBoxRequest& request, box::BoxFont& font, int scale)
        : picture(request, font, scale), scale(scale) {}
    box::BoxPicture picture;
    int scale;
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;  // where the compositor decorates
    bool configured = false;
    uint64_t shown_version = 0;
    ShmBuffers buffers;
    int pointer_x = 0, pointer_y = 0;  // device pixels
};

class WaylandView final : public WindowedView<Surface> {
public:
    explicit WaylandView(wl_display* display) : display_(display), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    ~WaylandView() override { Shutdown(); }

    // Binds the globals and learns the output; false, with the reason, when the
    // compositor lacks what the view needs.
    bool Start(std::string& error, WaylandFailure& failure) {
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener registry_listener = {&WaylandView::Global, &WaylandView::GlobalRemoved};
        wl_registry_add_listener(registry_, &registry_listener, this);
        if (wl_display_roundtrip(display_) < 0) {
            error = "the Wayland compositor closed the connection";
            failure = WaylandFailure::NoCompositor;
            return false;
        }
        if (!layer_shell_) {
            error = "the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1)";
            failure = WaylandFailure::NoLayerShell;
            return false;
        }
        if (!compositor_ || !shm_ || !output_) {
            error = std::string("the Wayland compositor offers no ") +
                    (!compositor_ ? "wl_compositor" : !shm_ ? "wl_shm" : "wl_output");
            failure = WaylandFailure::Other;
            return false;
        }
        if (output_manager_) AttachXdgOutput();
        // The output's mode, scale and logical size.
        if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
            error = "the Wayland compositor closed the connection";
            failure = WaylandFailure::NoCompositor;
            return false;
        }
        ApplyOutput();
        if (screen_.width <= 0 || screen_.height <= 0) {
            error = "the Wayland output tells no size";
            failure = WaylandFailure::Other;
            return false;
        }
        return true;
    }

    void Shutdown() override {
        if (!display_) return;
        DestroySurfaces();
        DestroyBoxes();
        if (pointer_) wl_pointer_release(pointer_);
        if (keyboard_) wl_keyboard_release(keyboard_);
        if (xkb_state_) xkb_state_unref(xkb_state_);
        if (xkb_keymap_) xkb_keymap_unref(xkb_keymap_);
        if (xkb_) xkb_context_unref(xkb_);
        if (xdg_output_) zxdg_output_v1_destroy(xdg_output_);
        if (output_manager_) zxdg_output_manager_v1_destroy(output_manager_);
        if (output_) wl_output_release(output_);
        if (seat_) wl_seat_release(seat_);
        if (wm_base_) xdg_wm_base_destroy(wm_base_);
        if (decoration_manager_) zxdg_decoration_manager_v1_destroy(decoration_manager_);
        if (layer_shell_) zwlr_layer_shell_v1_destroy(layer_shell_);
        if (shm_) wl_shm_destroy(shm_);
        if (compositor_) wl_compositor_destroy(compositor_);
        if (registry_) wl_registry_destroy(registry_);
        DestroyRetired();
        if (!connection_.lost()) wl_display_flush(display_);
        wl_display_disconnect(display_);
        display_ = nullptr;
        fonts_.clear();
        wake_.reset();
    }

    // Once a wake: each noted window's surfaces follow it and show its pixels, composed
    // once whatever number of paints came; then one flush.
    void Present(const std::vector<NotedWindows::Noted>& noted) override {
        bool committed = false;
        for (const NotedWindows::Noted& p : noted) {
            if (p.reconcile) Reconcile(p.top);
            for (auto& s : surfaces_)
                if (s->top == p.top) s->due = true;
        }
        // Frames that waited for a buffer, a configure or a new scale go out too.
        std::vector<HWND> tops;
        for (const auto& s : surfaces_)
            if (s->due && std::find(tops.begin(), tops.end(), s->top) == tops.end()) tops.push_back(s->top);
        for (HWND top : tops) committed = PresentTop(top) || committed;
        for (auto& b : boxes_) committed = PresentBox(*b) || committed;
        if (committed) CountFrame();
        DestroyRetired();
        Flush();
    }

    void ShowMessageBox(const MessageBoxRequest& request) override {
        if (!Live() || !wm_base_) {
            AnswerMessageBox(request.id, Live() ? DefaultAnswer(request.type) : BoxAnswer::Cancel);
            return;
        }
        const int scale = scale_;
        box::BoxFont* font = FontFor(scale);
        if (!font) {
            std::fprintf(stderr, "vantlow: no font for message boxes; answering with the default button\n");
            AnswerMessageBox(request.id, DefaultAnswer(request.type));
            return;
        }
        auto b = std::make_unique<Box>(request, *font, scale);
        b->surface = wl_compositor_create_surface(compositor_);
        wl_surface_set_buffer_scale(b->surface, scale);
        b->xdg = xdg_wm_base_get_xdg_surface(wm_base_, b->surface);
        static const xdg_surface_listener surface_listener = {&WaylandView::BoxConfigure};
        xdg_surface_add_listener(b->xdg, &surface_listener, this);
        b->toplevel = xdg_surface_get_toplevel(b->xdg);
        static const xdg_toplevel_listener toplevel_listener = {&WaylandView::BoxToplevelConfigure,
                                                                 &WaylandView::BoxClose,
                                                                 nullptr, nullptr};  // later versions' events
        xdg_toplevel_add_listener(b->toplevel, &toplevel_listener, this);
        const std::string title = host::Utf16ToUtf8(request.caption);
        xdg_toplevel_set_title(b->toplevel, title.c_str());
        xdg_toplevel_set_app_id(b->toplevel, "vantlow");
        // One fixed size: a tiling compositor floats the box rather than stretch it.
        const int width = (b->picture.width() + scale - 1) / scale, height = (b->picture.height() + scale - 1) / scale;
        xdg_toplevel_set_min_size(b->toplevel, width, height);
        xdg_toplevel_set_max_size(b->toplevel, width, height);
        AskForTitleBar(*b);
        wl_surface_commit(b->surface);
        boxes_.push_back(std::move(b));
        // A box stands before the program's loop goes on, whatever that loop does next.
        Flush();
    }

    void CloseMessageBox(uint64_t id) override {
        for (std::size_t i = 0; i < boxes_.size(); ++i)
            if (boxes_[i]->picture.id() == id) {
                DestroyBox(i);
                Flush();
                return;
            }
    }

    // The one wait: the connection's descriptor, and a wake-up when events already read
    // (during a roundtrip, say) wait in the queue, which poll() would not see.
    void WatchDescriptors(std::vector<pollfd>& out) override {
        if (!display_ || connection_.reported()) return;
        if (!connection_.lost()) {
            if (wl_display_prepare_read(display_) != 0) {
                eventfd_write(wake_.get(), 1);
                out.push_back(pollfd{wake_.get(), POLLIN, 0});
            } else {
                wl_display_cancel_read(display_);
            }
            short events = POLLIN;
            if (wl_display_flush(display_) < 0 && errno == EAGAIN) events |= POLLOUT;
            out.push_back(pollfd{wl_display_get_fd(display_), events, 0});
        } else {
            eventfd_write(wake_.get(), 1);
            out.push_back(pollfd{wake_.get(), POLLIN, 0});
        }
    }

    void DescriptorReady(int fd, short revents) override {
        if (!display_) return;
        if (fd == wake_.get()) {
            eventfd_t count = 0;
            eventfd_read(wake_.get(), &count);
            if (!connection_.lost() && wl_display_dispatch_pending(display_) < 0) connection_.MarkLost();
        } else if (!connection_.lost()) {
            if (revents & POLLOUT) wl_display_flush(display_);
            // The descriptor is readable: dispatch reads what it holds without waiting.
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && wl_display_dispatch(display_) < 0) connection_.MarkLost();
        }
        DestroyRetired();
        if (connection_.lost()) ReportLost();
    }

private:
    bool Open() const override { return display_ != nullptr; }

    void Flush() {
        if (Live() && wl_display_flush(display_) < 0 && errno != EAGAIN) connection_.MarkLost();
    }

    // A wl_surface or wl_output that an event already read may name (a pointer's enter, a
    // surface's enter) is destroyed only between dispatches, when no event waits in the
    // queue: libwayland would drop that event's hold on a proxy destroyed before its
    // dispatch without releasing it, and the proxy would leak. A surface's role objects go
    // at once, so it leaves the screen then.
    void Retire(wl_surface* surface) { retired_surfaces_.push_back(surface); }
    void Retire(wl_output* output) { retired_outputs_.push_back(output); }
    void DestroyRetired() {
        for (wl_surface* surface : retired_surfaces_) {
            if (pointer_surface_ == surface) pointer_surface_ = nullptr;
            if (keyboard_surface_ == surface) keyboard_surface_ = nullptr;
            wl_surface_destroy(surface);
        }
        for (wl_output* output : retired_outputs_) wl_output_release(output);
        retired_surfaces_.clear();
        retired_outputs_.clear();
    }

    void ReportLost() {
        std::vector<uint64_t> open;
        for (const auto& b : boxes_) open.push_back(b->picture.id());
        connection_.Report(open);
    }

    // ---- globals and the output ----

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<WaylandView*>(data);
        auto bind = [&](const wl_interface* wanted, uint32_t most) {
            return wl_registry_bind(registry, name, wanted, std::min(version, most));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
            self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_ && version >= 5) {
            self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
            static const wl_seat_listener listener = {&WaylandView::SeatCapabilities, &WaylandView::SeatName};
            wl_seat_add_listener(self->seat_, &listener, self);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 3) {
            // The first output is the screen the program sees; the others wait their turn.
            if (self->output_) {
                self->other_outputs_.push_back(name);
            } else {
                self->BindOutput(name);
            }
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
            self->layer_shell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 2));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
            self->wm_base_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
            static const xdg_wm_base_listener listener = {&WaylandView::Ping};
            xdg_wm_base_add_listener(self->wm_base_, &listener, self);
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            self->output_manager_ =
                static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
        } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
            self->decoration_manager_ =
                static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
        }
    }

    static void GlobalRemoved(void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<WaylandView*>(data);
        std::erase(self->other_outputs_, name);
        if (self->output_ && name == self->output_name_) self->LeaveOutput();
    }

    void BindOutput(uint32_t name) {
        output_ = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, 3));
        output_name_ = name;
        next_ = OutputState{};
        static const wl_output_listener listener = {&WaylandView::OutputGeometry, &WaylandView::OutputMode,
                                                    &WaylandView::OutputDone, &WaylandView::OutputScale,
                                                    nullptr, nullptr};  // version 4's name and description
        wl_output_add_listener(output_, &listener, this);
        if (output_manager_) AttachXdgOutput();
        if (!shell_) return;  // Start settles the first one
        // The meters come back on it, at the places of its size once its done arrives.
        for (const wm::WindowInfo& w : wm::WindowTree())
            if (w.depth == 0) Note(w.handle, true);
    }

    // The output the meters stand on went (unplugged, switched off): they move to another
    // one, or wait for one to come. Boxes are the compositor's to place and stay.
    void LeaveOutput() {
        DestroySurfaces();
        if (xdg_output_) zxdg_output_v1_destroy(xdg_output_);
        xdg_output_ = nullptr;
        Retire(output_);
        output_ = nullptr;
        if (other_outputs_.empty()) {
            std::fprintf(stderr, "vantlow: the Wayland output went away; the meters wait for another one\n");
            return;
        }
        const uint32_t next = other_outputs_.front();
        other_outputs_.erase(other_outputs_.begin());
        std::fprintf(stderr, "vantlow: the Wayland output went away; the meters move to another one\n");
        BindOutput(next);
    }

    void AttachXdgOutput() {
        if (xdg_output_ || !output_ || !output_manager_) return;
        xdg_output_ = zxdg_output_manager_v1_get_xdg_output(output_manager_, output_);
        static const zxdg_output_v1_listener listener = {&WaylandView::XdgPosition, &WaylandView::XdgSize,
                                                         &WaylandView::XdgDone, &WaylandView::XdgName,
                                                         &WaylandView::XdgDescription};
        zxdg_output_v1_add_listener(xdg_output_, &listener, this);
    }

    static void OutputGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                               const char*, int32_t transform) {
        static_cast<WaylandView*>(data)->next_.transform = transform;
    }
    static void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            auto* self = static_cast<WaylandView*>(data);
            self->next_.mode_width = width;
            self->next_.mode_height = height;
        }
    }
    static void OutputScale(void* data, wl_output*, int32_t factor) {
        static_cast<WaylandView*>(data)->next_.scale = std::clamp(factor, 1, 8);
    }
    static void OutputDone(void* data, wl_output*) { static_cast<WaylandView*>(data)->OutputSettled(); }
    static void XdgPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
    static void XdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        auto* self = static_cast<WaylandView*>(data);
        self->next_.logical_width = width;
        self->next_.logical_height = height;
    }
    // Version 3 sends wl_output.done for both; earlier ones end xdg-output's own events here.
    static void XdgDone(void* data, zxdg_output_v1* output) {
        if (zxdg_output_v1_get_version(output) < 3) static_cast<WaylandView*>(data)->OutputSettled();
    }
    static void XdgName(void*, zxdg_output_v1*, const char*) {}
    static void XdgDescription(void*, zxdg_output_v1*, const char*) {}

    // The screen the program sees: the output's logical size (xdg-output), else its mode
    // turned by its transform and divided by its scale.
    ScreenSize LogicalSize() const {
        if (next_.logical_width > 0 && next_.logical_height > 0) return {next_.logical_width, next_.logical_height};
        int width = next_.mode_width, height = next_.mode_height;
        if (next_.transform % 2 == 1) std::swap(width, height);  // 90 and 270, flipped or not
        return {width / next_.scale, height / next_.scale};
    }

    void ApplyOutput() {
        screen_ = LogicalSize();
        scale_ = next_.scale;
    }

    // The output's state after a done: a new size becomes the program's screen (the meters
    // go to their other places), a new scale new buffers for every meter.
    void OutputSettled() {
        if (!shell_) return;  // before Connect, Start takes the state as it stands
        const ScreenSize size = LogicalSize();
        const bool rescaled = next_.scale != scale_;
        scale_ = next_.scale;
        if (rescaled)
            for (auto& s : surfaces_) s->due = true;
        if (size.width > 0 && size.height > 0) ChangeScreen(size);
    }

    // ---- input ----

    static void SeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
        auto* self = static_cast<WaylandView*>(data);
        const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
        const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        if (pointer && !self->pointer_) {
            self->pointer_ = wl_seat_get_pointer(seat);
            static const wl_pointer_listener listener = {
                &WaylandView::PointerEnter, &WaylandView::PointerLeave, &WaylandView::PointerMotion,
                &WaylandView::PointerButton, &WaylandView::PointerAxis, &WaylandView::PointerFrame,
                &WaylandView::PointerAxisSource, &WaylandView::PointerAxisStop, &WaylandView::PointerAxisDiscrete,
                nullptr};  // version 8's high-resolution scroll
            wl_pointer_add_listener(self->pointer_, &listener, self);
        } else if (!pointer && self->pointer_) {
            wl_pointer_release(self->pointer_);
            self->pointer_ = nullptr;
            self->pointer_surface_ = nullptr;
        }
        if (keyboard && !self->keyboard_) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            static const wl_keyboard_listener listener = {
                &WaylandView::KeyboardKeymap, &WaylandView::KeyboardEnter, &WaylandView::KeyboardLeave,
                &WaylandView::KeyboardKey, &WaylandView::KeyboardModifiers, &WaylandView::KeyboardRepeat};
            wl_keyboard_add_listener(self->keyboard_, &listener, self);
        } else if (!keyboard && self->keyboard_) {
            wl_keyboard_release(self->keyboard_);
            self->keyboard_ = nullptr;
            self->keyboard_surface_ = nullptr;
        }
    }
    static void SeatName(void*, wl_seat*, const char*) {}

    static void PointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandView*>(data);
        self->pointer_surface_ = surface;
        self->pointer_x_ = x;
        self->pointer_y_ = y;
    }
    static void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
        static_cast<WaylandView*>(data)->pointer_surface_ = nullptr;
    }
    static void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandView*>(data);
        self->pointer_x_ = x;
        self->pointer_y_ = y;
    }
    static void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        auto* self = static_cast<WaylandView*>(data);
        if (button != BTN_LEFT || !self->pointer_surface_) return;
        const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
        const int x = wl_fixed_to_int(self->pointer_x_), y = wl_fixed_to_int(self->pointer_y_);
        for (const auto& s : self->surfaces_) {
            // A tap at the surface-local point, on the program's own place of the meter.
            if (s->surface == self->pointer_surface_) {
                if (down) shell::Tap(static_cast<int>(s->place.left) + x, static_cast<int>(s->place.top) + y);
                return;
            }
        }
        for (std::size_t i = 0; i < self->boxes_.size(); ++i) {
            Box& b = *self->boxes_[i];
            if (b.surface != self->pointer_surface_) continue;
            if (down) {
                b.picture.Press(x * b.scale, y * b.scale);
            } else if (const std::optional<BoxAnswer> answer = b.picture.Release(x * b.scale, y * b.scale)) {
                self->Answer(i, *answer);
            }
            return;
        }
    }
    static void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
    static void PointerFrame(void*, wl_pointer*) {}
    static void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
    static void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
    static void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

    static void KeyboardKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        auto* self = static_cast<WaylandView*>(data);
        host::UniqueFd owned(fd);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, owned.get(), 0);
        if (text == MAP_FAILED) return;
        if (!self->xkb_) self->xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap* keymap = self->xkb_ ? xkb_keymap_new_from_buffer(self->xkb_, static_cast<const char*>(text),
                                                                      strnlen(static_cast<const char*>(text), size),
                                                                      XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                      XKB_KEYMAP_COMPILE_NO_FLAGS)
                                        : nullptr;
        munmap(text, size);
        if (!keymap) return;
        if (self->xkb_state_) xkb_state_unref(self->xkb_state_);
        if (self->xkb_keymap_) xkb_keymap_unref(self->xkb_keymap_);
        self->xkb_keymap_ = keymap;
        self->xkb_state_ = xkb_state_new(keymap);
    }
    static void KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
        static_cast<WaylandView*>(data)->keyboard_surface_ = surface;
    }
    static void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
        static_cast<WaylandView*>(data)->keyboard_surface_ = nullptr;
    }
    static void KeyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        auto* self = static_cast<WaylandView*>(data);
        if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !self->xkb_state_) return;
        // Evdev codes are the keymap's minus 8.
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(self->xkb_state_, key + 8);
        box::BoxKey meaning = box::BoxKey::Other;
        switch (sym) {
            case XKB_KEY_Return:
            case XKB_KEY_KP_Enter:
            case XKB_KEY_space: meaning = box::BoxKey::Press; break;
            case XKB_KEY_Escape: meaning = box::BoxKey::Escape; break;
            case XKB_KEY_Tab:
            case XKB_KEY_Right: meaning = box::BoxKey::Next; break;
            case XKB_KEY_ISO_Left_Tab:
            case XKB_KEY_Left: meaning = box::BoxKey::Previous; break;
            default: return;
        }
        for (std::size_t i = 0; i < self->boxes_.size(); ++i) {
            if (self->boxes_[i]->surface != self->keyboard_surface_) continue;
            if (const std::optional<BoxAnswer> answer = self->boxes_[i]->picture.Key(meaning)) self->Answer(i, *answer);
            return;
        }
    }
    static void KeyboardModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                                  uint32_t locked, uint32_t group) {
        auto* self = static_cast<WaylandView*>(data);
        if (self->xkb_state_) xkb_state_update_mask(self->xkb_state_, depressed, latched, locked, 0, 0, group);
    }
    static void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

    static void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

    // ---- meters ----

    void Reconcile(HWND top) {
        if (!output_) return;  // no screen to stand on until an output comes
        const std::vector<ShownWindow> wanted = WindowsShownFor(top);
        for (std::size_t i = surfaces_.size(); i-- > 0;) {
            if (surfaces_[i]->top != top) continue;
            const HWND key = surfaces_[i]->key;
            if (std::none_of(wanted.begin(), wanted.end(), [&](const ShownWindow& w) { return w.key == key; }))
                DestroySurface(i);  // a hidden meter's surface goes; showing it makes a new one
        }
        for (const ShownWindow& w : wanted) Show(top, w);
    }

    void Show(HWND top, const ShownWindow& w) {
        Surface* s = FindSurface(w.key);
        if (Width(w.place) <= 0 || Height(w.place) <= 0) return;
        if (!s) {
            CreateLayerSurface(AddSurface(w.key, top, w.place));
            return;
        }
        s->top = top;
        if (SameRect(s->place, w.place)) return;
        s->place = w.place;
        Place(*s);
        // The new place takes effect with the next commit, with the pixels of the new size.
        s->due = s->moved = true;
    }

    // Top layer, anchored top and left, the margins its place on the screen: it stands
    // exactly where the program put it, measured from the output's corner whatever room
    // panels reserve (exclusive zone -1), as an X window stands at its place. It reserves
    // no room itself and never takes the keyboard.
    void CreateLayerSurface(Surface& s) {
        s.surface = wl_compositor_create_surface(compositor_);
        s.layer = zwlr_layer_shell_v1_get_layer_surface(layer_shell_, s.surface, output_,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_TOP, "vantlow");
        static const zwlr_layer_surface_v1_listener listener = {&WaylandView::LayerConfigure, &WaylandView::LayerClosed};
        zwlr_layer_surface_v1_add_listener(s.layer, &listener, this);
        zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        Place(s);
        // The first commit carries no buffer: the compositor answers with a configure.
        wl_surface_commit(s.surface);
    }

    static void Place(Surface& s) {
        zwlr_layer_surface_v1_set_size(s.layer, static_cast<uint32_t>(Width(s.place)),
                                       static_cast<uint32_t>(Height(s.place)));
        zwlr_layer_surface_v1_set_margin(s.layer, static_cast<int32_t>(s.place.top), 0, 0,
                                         static_cast<int32_t>(s.place.left));
    }

    static void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
        auto* self = static_cast<WaylandView*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        for (auto& s : self->surfaces_) {
            if (s->layer != layer) continue;
            if (!s->configured) {
                s->configured = true;
                s->due = true;
            }
            return;
        }
    }

    // The compositor took the surface down (its output went, say): it is made anew at the
    // next change of the window.
    static void LayerClosed(void* data, zwlr_layer_surface_v1* layer) {
        auto* self = static_cast<WaylandView*>(data);
        for (std::size_t i = 0; i < self->surfaces_.size(); ++i)
            if (self->surfaces_[i]->layer == layer) {
                self->DestroySurface(i);
                return;
            }
    }

    void DestroySurface(std::size_t index) override {
        Surface& s = *surfaces_[index];
        s.buffers.Drop();
        if (s.layer) zwlr_layer_surface_v1_destroy(s.layer);
        if (s.surface) Retire(s.surface);
        EraseSurface(index);
    }

    // Composes `top` once and commits each of its due surfaces whose pixels changed;
    // false when nothing was committed.
    bool PresentTop(HWND top) {
        RECT top_place{};
        if (!GetWindowRect(top, &top_place)) return false;
        const host::Image picture = wm::ComposeWindow(top);
        bool committed = false;
        for (auto& sp : surfaces_) {
            Surface& s = *sp;
            if (s.top != top || !s.due || !s.configured) continue;
            const int scale = scale_;
            const int width = Width(s.place) * scale, height = Height(s.place) * scale;
            if (!s.buffers.Ensure(shm_, width, height)) continue;
            const ShmBuffers::Free free = s.buffers.Take();
            if (!free.buffer) continue;  // both held: the release wakes the loop, and this frame follows
            s.due = false;
            wayland::FillScaled(picture, static_cast<int>(s.place.left - top_place.left),
                       static_cast<int>(s.place.top - top_place.top), scale, free.pixels, width, height);
            const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            // Only pixels that changed, a new scale or a new place are worth a commit.
            if (!s.moved && scale == s.scale && s.shown.size() == count &&
                std::equal(free.pixels, free.pixels + count, s.shown.begin())) {
                s.buffers.Give(free);
                continue;
            }
            s.shown.assign(free.pixels, free.pixels + count);
            s.scale = scale;
            s.moved = false;
            wl_surface_set_buffer_scale(s.surface, scale);
            wl_surface_attach(s.surface, free.buffer, 0, 0);
            wl_surface_damage_buffer(s.surface, 0, 0, width, height);
            wl_surface_commit(s.surface);
            committed = true;
        }
        return committed;
    }

    // ---- boxes ----

    box::BoxFont* FontFor(int scale) {
        auto& font = fonts_[scale];
        // fontconfig reads its configuration and FreeType the face only for the first box:
        // a meter that is never tapped does not pay for them in time or memory.
        if (!font) font = box::BoxFont::Open(kBoxFontPixels * scale);
        return font.get();
    }

    Box* FindBox(const xdg_surface* xdg) {
        for (auto& b : boxes_)
            if (b->xdg == xdg) return b.get();
        return nullptr;
    }

    static void BoxConfigure(void* data, xdg_surface* xdg, uint32_t serial) {
        auto* self = static_cast<WaylandView*>(data);
        xdg_surface_ack_configure(xdg, serial);
        if (Box* b = self->FindBox(xdg); b && !b->configured) {
            b->configured = true;
            // Shown at once, whatever the program's loop does next.
            self->PresentBox(*b);
            self->Flush();
        }
    }
    static void BoxToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
    static void BoxClose(void* data, xdg_toplevel* toplevel) {
        auto* self = static_cast<WaylandView*>(data);
        for (std::size_t i = 0; i < self->boxes_.size(); ++i)
            if (self->boxes_[i]->toplevel == toplevel) {
                self->Answer(i, self->boxes_[i]->picture.EscapeAnswer());
                return;
            }
    }

    bool PresentBox(Box& b) {
        if (!b.configured || b.shown_version == b.picture.version()) return false;
        const host::Image& picture = b.picture.picture();
        if (!b.buffers.Ensure(shm_, picture.width, picture.height)) return false;
        const ShmBuffers::Free free = b.buffers.Take();
        if (!free.buffer) return false;
        b.shown_version = b.picture.version();
        wayland::FillScaled(picture, 0, 0, 1, free.pixels, picture.width, picture.height);
        wl_surface_attach(b.surface, free.buffer, 0, 0);
        wl_surface_damage_buffer(b.surface, 0, 0, picture.width, picture.height);
        wl_surface_commit(b.surface);
        return true;
    }

    void Answer(std::size_t index, BoxAnswer answer) {
        const uint64_t id = boxes_[index]->picture.id();
        DestroyBox(index);
        Flush();
        AnswerMessageBox(id, answer);
    }

    // A box is a dialog with a title and a close button: the picture draws neither, so
    // the compositor is asked for its own decorations where it offers them (sway draws
    // no title for a window that does not ask). Before the first commit, as the protocol
    // wants. The compositor's answer needs nothing: the box looks the same either way.
    void AskForTitleBar(Box& b) {
        if (!decoration_manager_) return;
        b.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decoration_manager_, b.toplevel);
        static const zxdg_toplevel_decoration_v1_listener listener = {&WaylandView::BoxDecorationConfigure};
        zxdg_toplevel_decoration_v1_add_listener(b.decoration, &listener, this);
        zxdg_toplevel_decoration_v1_set_mode(b.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    static void BoxDecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t) {}

    void DestroyBox(std::size_t index) {
        Box& b = *boxes_[index];
        if (pointer_surface_ == b.surface) pointer_surface_ = nullptr;
        if (keyboard_surface_ == b.surface) keyboard_surface_ = nullptr;
        b.buffers.Drop();
        // The decoration goes before its toplevel, as the protocol wants.
        if (b.decoration) zxdg_toplevel_decoration_v1_destroy(b.decoration);
        if (b.toplevel) xdg_toplevel_destroy(b.toplevel);
        if (b.xdg) xdg_surface_destroy(b.xdg);
        if (b.surface) Retire(b.surface);
        boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void DestroyBoxes() {
        while (!boxes_.empty()) DestroyBox(boxes_.size() - 1);
    }

    struct OutputState {
        int32_t mode_width = 0, mode_height = 0;
        int32_t logical_width = 0, logical_height = 0;
        int32_t transform = 0;
        int32_t scale = 1;
    };

    wl_display* display_;
    host::UniqueFd wake_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_output* output_ = nullptr;
    uint32_t output_name_ = 0;
    std::vector<uint32_t> other_outputs_;  // registry names of the outputs not shown on
    zwlr_layer_shell_v1* layer_shell_ = nullptr;
    xdg_wm_base* wm_base_ = nullptr;
    zxdg_decoration_manager_v1* decoration_manager_ = nullptr;  // when the compositor offers one
    zxdg_output_manager_v1* output_manager_ = nullptr;
    zxdg_output_v1* xdg_output_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_surface* pointer_surface_ = nullptr;
    wl_surface* keyboard_surface_ = nullptr;
    wl_fixed_t pointer_x_ = 0, pointer_y_ = 0;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* xkb_keymap_ = nullptr;
    xkb_state* xkb_state_ = nullptr;
    OutputState next_;  // as the output's events tell it, applied at its done
    int scale_ = 1;
    std::vector<std::unique_ptr<Box>> boxes_;
    std::vector<wl_surface*> retired_surfaces_;  // destroyed at the next point between dispatches
    std::vector<wl_output*> retired_outputs_;
    std::map<int, std::unique_ptr<box::BoxFont>> fonts_;  // by scale, loaded with the first box
};

}  // namespace

std::unique_ptr<LiveView> OpenWaylandView(std::string& error, WaylandFailure& failure) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
        error = "WAYLAND_DISPLAY is not set";
        failure = WaylandFailure::NoCompositor;
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        error = std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") + name;
        failure = WaylandFailure::NoCompositor;
        return nullptr;
    }
    auto view = std::make_unique<WaylandView>(display);
    if (!view->Start(error, failure)) return nullptr;
    failure = WaylandFailure::None;
    return view;
}

}  // namespace host::views
