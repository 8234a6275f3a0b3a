// views/wayland: every visible meter as a layer-shell surface on the top layer of a
// Wayland compositor, anchored at the top left with margins at its place, so it stands
// where the settings put it. What the program changed reaches the compositor once a
// wake, in BeforeWait: each changed meter composed, written into a free one of its two
// shared-memory buffers and committed, then one flush. Message boxes are xdg toplevels.
// The seat and the output are objects of their own (wayland_seat, wayland_output).
#include "host/views/wayland/wayland_view.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "host/core/unique_fd.h"
#include "host/core/utf.h"
#include "host/views/box/box_picture.h"
#include "host/views/wayland/shm_buffers.h"
#include "host/views/wayland/wayland_output.h"
#include "host/views/wayland/wayland_proxy.h"
#include "host/views/wayland/wayland_seat.h"
#include "host/views/windowed/shown_windows.h"
#include "host/views/windowed/windowed_view.h"
#include "host/wm/window_manager.h"
// The generated layer-shell header names a parameter "namespace", a word C++ keeps.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace host::views {
namespace {

using wayland::Owned;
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

// What a pressed key means to a box; nothing for a key a box does not answer.
std::optional<box::BoxKey> BoxKeyOf(xkb_keysym_t key) {
    switch (key) {
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
        case XKB_KEY_space: return box::BoxKey::Press;
        case XKB_KEY_Escape: return box::BoxKey::Escape;
        case XKB_KEY_Tab:
        case XKB_KEY_Right: return box::BoxKey::Next;
        case XKB_KEY_ISO_Left_Tab:
        case XKB_KEY_Left: return box::BoxKey::Previous;
        default: return std::nullopt;
    }
}

class WaylandView final : public WindowedView<Surface>, private wayland::SeatInput {
public:
    explicit WaylandView(wl_display* display)
        : display_(display), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), bound_(std::in_place) {}

    ~WaylandView() override { Shutdown(); }

    // Binds the globals and learns the output; false, with the reason, when the
    // compositor lacks what the view needs.
    bool Start(std::string& error, WaylandFailure& failure) {
        bound_->registry.reset(wl_display_get_registry(display_));
        static const wl_registry_listener kRegistry = {
            .global = [](void* data, wl_registry*, uint32_t name, const char* interface,
                         uint32_t version) { Of(data).Global(name, interface, version); },
            .global_remove = [](void* data, wl_registry*, uint32_t name) { Of(data).GlobalRemoved(name); },
        };
        wl_registry_add_listener(bound_->registry.get(), &kRegistry, this);
        if (wl_display_roundtrip(display_) < 0) {
            error = "the Wayland compositor closed the connection";
            failure = WaylandFailure::NoCompositor;
            return false;
        }
        const Bound& b = *bound_;
        if (!b.layer_shell) {
            error = "the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1)";
            failure = WaylandFailure::NoLayerShell;
            return false;
        }
        if (!b.compositor || !b.shm || !b.output) {
            error = std::string("the Wayland compositor offers no ") +
                    (!b.compositor ? "wl_compositor" : !b.shm ? "wl_shm" : "wl_output");
            failure = WaylandFailure::Other;
            return false;
        }
        // The output manager may have come after the output.
        if (b.output_manager) b.output->FollowLogicalSize(b.output_manager.get());
        // The output's mode, scale and logical size.
        if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
            error = "the Wayland compositor closed the connection";
            failure = WaylandFailure::NoCompositor;
            return false;
        }
        screen_ = ScreenOf(b.output->state());
        scale_ = b.output->state().scale;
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
        bound_.reset();  // the seat, the outputs and the globals, each by its owner
        DestroyRetired();
        if (!connection_.lost()) wl_display_flush(display_);
        wl_display_disconnect(std::exchange(display_, nullptr));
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
        if (!Live() || !bound_->wm_base) {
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
        b->surface = wl_compositor_create_surface(bound_->compositor.get());
        wl_surface_set_buffer_scale(b->surface, scale);
        b->xdg = xdg_wm_base_get_xdg_surface(bound_->wm_base.get(), b->surface);
        static const xdg_surface_listener kBoxSurface = {
            .configure = [](void* data, xdg_surface* xdg, uint32_t serial) { Of(data).BoxConfigure(xdg, serial); },
        };
        xdg_surface_add_listener(b->xdg, &kBoxSurface, this);
        b->toplevel = xdg_surface_get_toplevel(b->xdg);
        // Bound at version 2: a toplevel's configure and close.
        static const xdg_toplevel_listener kBoxToplevel = {
            .configure = [](void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {},
            .close = [](void* data, xdg_toplevel* toplevel) { Of(data).BoxClose(toplevel); },
        };
        xdg_toplevel_add_listener(b->toplevel, &kBoxToplevel, this);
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
    // Everything bound from the registry. Its members go in the reverse order of their
    // declaration: the outputs and the seat before the globals, the registry last.
    struct Bound {
        Owned<wl_registry> registry;
        Owned<wl_compositor> compositor;
        Owned<wl_shm> shm;
        Owned<zwlr_layer_shell_v1> layer_shell;
        Owned<xdg_wm_base> wm_base;
        Owned<zxdg_decoration_manager_v1> decoration_manager;  // where offered
        Owned<zxdg_output_manager_v1> output_manager;
        std::unique_ptr<wayland::Seat> seat;
        std::unique_ptr<wayland::Output> output;  // the one the meters stand on
        std::vector<uint32_t> other_outputs;      // registry names of the outputs not shown on
    };

    static WaylandView& Of(void* data) { return *static_cast<WaylandView*>(data); }

    bool Open() const override { return display_ != nullptr; }

    void Flush() {
        if (Live() && wl_display_flush(display_) < 0 && errno != EAGAIN) connection_.MarkLost();
    }

    // A wl_surface or wl_output that an event already read may name (a pointer's enter, a
    // surface's enter) is destroyed only between dispatches, when no event waits in the
    // queue: libwayland would drop that event's hold on a proxy destroyed before its
    // dispatch without releasing it, and the proxy would leak. A surface's role objects go
    // at once, so it leaves the screen then.
    void Retire(wl_surface* surface) {
        Forget(surface);
        retired_surfaces_.push_back(surface);
    }
    void Retire(std::unique_ptr<wayland::Output> output) {
        output->Silence();
        retired_outputs_.push_back(std::move(output));
    }
    void DestroyRetired() {
        for (wl_surface* surface : retired_surfaces_) {
            Forget(surface);
            wl_surface_destroy(surface);
        }
        retired_surfaces_.clear();
        retired_outputs_.clear();
    }
    // The seat's input no longer goes to a surface that is going.
    void Forget(const wl_surface* surface) {
        if (bound_ && bound_->seat) bound_->seat->Forget(surface);
    }

    void ReportLost() {
        std::vector<uint64_t> open;
        for (const auto& b : boxes_) open.push_back(b->picture.id());
        connection_.Report(open);
    }

    // ---- globals and the output ----

    void Global(uint32_t name, const char* interface, uint32_t version) {
        Bound& b = *bound_;
        auto bind = [&](const wl_interface* wanted, uint32_t most) {
            return wl_registry_bind(b.registry.get(), name, wanted, std::min(version, most));
        };
        auto is = [&](const wl_interface& wanted) { return std::strcmp(interface, wanted.name) == 0; };
        if (is(wl_compositor_interface) && version >= 4) {
            b.compositor.reset(static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4)));
        } else if (is(wl_shm_interface)) {
            b.shm.reset(static_cast<wl_shm*>(bind(&wl_shm_interface, 1)));
        } else if (is(wl_seat_interface) && !b.seat && version >= wayland::Seat::kVersion) {
            auto* seat = static_cast<wl_seat*>(bind(&wl_seat_interface, wayland::Seat::kVersion));
            b.seat = std::make_unique<wayland::Seat>(seat, static_cast<wayland::SeatInput&>(*this));
        } else if (is(wl_output_interface) && version >= wayland::Output::kVersion) {
            // The first output is the screen the program sees; the others wait their turn.
            if (b.output) {
                b.other_outputs.push_back(name);
            } else {
                BindOutput(name);
            }
        } else if (is(zwlr_layer_shell_v1_interface)) {
            b.layer_shell.reset(static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 2)));
        } else if (is(xdg_wm_base_interface)) {
            b.wm_base.reset(static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2)));
            static const xdg_wm_base_listener kWmBase = {
                .ping = [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
            };
            xdg_wm_base_add_listener(b.wm_base.get(), &kWmBase, this);
        } else if (is(zxdg_output_manager_v1_interface)) {
            b.output_manager.reset(static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3)));
        } else if (is(zxdg_decoration_manager_v1_interface)) {
            b.decoration_manager.reset(
                static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1)));
        }
    }

    void GlobalRemoved(uint32_t name) {
        std::erase(bound_->other_outputs, name);
        if (bound_->output && name == bound_->output->name()) LeaveOutput();
    }

    void BindOutput(uint32_t name) {
        bound_->output = std::make_unique<wayland::Output>(bound_->registry.get(), name, bound_->output_manager.get(),
                                                           [this] { OutputSettled(); });
        if (!shell_) return;  // Start settles the first one
        // The meters come back on it, at the places of its size once its done arrives.
        for (const wm::WindowInfo& w : wm::WindowTree())
            if (w.depth == 0) Note(w.handle, true);
    }

    // The output the meters stand on went (unplugged, switched off): they move to another
    // one, or wait for one to come. Boxes are the compositor's to place and stay.
    void LeaveOutput() {
        DestroySurfaces();
        Retire(std::move(bound_->output));
        std::vector<uint32_t>& others = bound_->other_outputs;
        if (others.empty()) {
            std::fprintf(stderr, "vantlow: the Wayland output went away; the meters wait for another one\n");
            return;
        }
        const uint32_t next = others.front();
        others.erase(others.begin());
        std::fprintf(stderr, "vantlow: the Wayland output went away; the meters move to another one\n");
        BindOutput(next);
    }

    // The output's state after a done: a new size becomes the program's screen (the meters
    // go to their other places), a new scale new buffers for every meter.
    void OutputSettled() {
        if (!shell_) return;  // before Connect, Start takes the state as it stands
        const wayland::OutputState& state = bound_->output->state();
        const ScreenSize size = ScreenOf(state);
        const bool rescaled = state.scale != scale_;
        scale_ = state.scale;
        if (rescaled)
            for (auto& s : surfaces_) s->due = true;
        if (size.width > 0 && size.height > 0) ChangeScreen(size);
    }

    // ---- input ----

    void Button(wl_surface* surface, int x, int y, bool down) override {
        for (const auto& s : surfaces_) {
            // A tap at the surface-local point, on the program's own place of the meter.
            if (s->surface == surface) {
                if (down) shell::Tap(static_cast<int>(s->place.left) + x, static_cast<int>(s->place.top) + y);
                return;
            }
        }
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            Box& b = *boxes_[i];
            if (b.surface != surface) continue;
            if (down) {
                b.picture.Press(x * b.scale, y * b.scale);
            } else if (const std::optional<BoxAnswer> answer = b.picture.Release(x * b.scale, y * b.scale)) {
                Answer(i, *answer);
            }
            return;
        }
    }

    void Key(wl_surface* surface, xkb_keysym_t key) override {
        const std::optional<box::BoxKey> meaning = BoxKeyOf(key);
        if (!meaning) return;
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            if (boxes_[i]->surface != surface) continue;
            if (const std::optional<BoxAnswer> answer = boxes_[i]->picture.Key(*meaning)) Answer(i, *answer);
            return;
        }
    }

    // ---- meters ----

    void Reconcile(HWND top) {
        if (!bound_->output) return;  // no screen to stand on until an output comes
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
        s.surface = wl_compositor_create_surface(bound_->compositor.get());
        s.layer = zwlr_layer_shell_v1_get_layer_surface(bound_->layer_shell.get(), s.surface, bound_->output->get(),
                                                        ZWLR_LAYER_SHELL_V1_LAYER_TOP, "vantlow");
        static const zwlr_layer_surface_v1_listener kLayer = {
            .configure = [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t,
                            uint32_t) { Of(data).LayerConfigure(layer, serial); },
            .closed = [](void* data, zwlr_layer_surface_v1* layer) { Of(data).LayerClosed(layer); },
        };
        zwlr_layer_surface_v1_add_listener(s.layer, &kLayer, this);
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

    void LayerConfigure(zwlr_layer_surface_v1* layer, uint32_t serial) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        for (auto& s : surfaces_) {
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
    void LayerClosed(zwlr_layer_surface_v1* layer) {
        for (std::size_t i = 0; i < surfaces_.size(); ++i)
            if (surfaces_[i]->layer == layer) {
                DestroySurface(i);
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
            if (!s.buffers.Ensure(bound_->shm.get(), width, height)) continue;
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

    void BoxConfigure(xdg_surface* xdg, uint32_t serial) {
        xdg_surface_ack_configure(xdg, serial);
        if (Box* b = FindBox(xdg); b && !b->configured) {
            b->configured = true;
            // Shown at once, whatever the program's loop does next.
            PresentBox(*b);
            Flush();
        }
    }
    void BoxClose(xdg_toplevel* toplevel) {
        for (std::size_t i = 0; i < boxes_.size(); ++i)
            if (boxes_[i]->toplevel == toplevel) {
                Answer(i, boxes_[i]->picture.EscapeAnswer());
                return;
            }
    }

    bool PresentBox(Box& b) {
        if (!b.configured || b.shown_version == b.picture.version()) return false;
        const host::Image& picture = b.picture.picture();
        if (!b.buffers.Ensure(bound_->shm.get(), picture.width, picture.height)) return false;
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
        if (!bound_->decoration_manager) return;
        b.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(bound_->decoration_manager.get(), b.toplevel);
        static const zxdg_toplevel_decoration_v1_listener kDecoration = {
            .configure = [](void*, zxdg_toplevel_decoration_v1*, uint32_t) {},
        };
        zxdg_toplevel_decoration_v1_add_listener(b.decoration, &kDecoration, this);
        zxdg_toplevel_decoration_v1_set_mode(b.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }

    void DestroyBox(std::size_t index) {
        Box& b = *boxes_[index];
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

    wl_display* display_;
    host::UniqueFd wake_;
    std::optional<Bound> bound_;  // until Shutdown
    int scale_ = 1;               // the output's, as the buffers are drawn
    std::vector<std::unique_ptr<Box>> boxes_;
    std::vector<wl_surface*> retired_surfaces_;  // destroyed at the next point between dispatches
    std::vector<std::unique_ptr<wayland::Output>> retired_outputs_;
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
