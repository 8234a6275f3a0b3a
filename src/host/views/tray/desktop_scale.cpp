// host/views/tray: the desktop's whole scale, from GDK_SCALE, the Wayland compositor's
// outputs or the X resources' Xft.dpi, each value checked before it counts.
#include "host/views/tray/desktop_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#if VANTLOW_TRAY_WAYLAND
#include <wayland-client.h>
#endif

namespace host::tray {
namespace {

// How long a display server has to answer the few questions asked of it.
constexpr std::chrono::milliseconds kServerAnswerTime{2000};
// The wl_output version whose events carry the scale.
constexpr uint32_t kOutputScaleVersion = 2;
// Digits of an Xft.dpi before its point that can still make a scale of 4 or less.
constexpr std::size_t kLongestDpiDigits = 4;
constexpr double kDpiAtScaleOne = 96.0;

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void Say(const std::string& text) { std::fprintf(stderr, "vantlow: %s\n", text.c_str()); }

#if VANTLOW_TRAY_WAYLAND
// The outputs the compositor announces, bound at the version that tells their scale.
struct OutputsSeen {
    wl_registry* registry = nullptr;
    std::vector<wl_output*> outputs;
    std::vector<int32_t> scales;  // one an output, 1 until it says otherwise
};

void OutputScale(void* data, wl_output* output, int32_t factor) {
    auto* seen = static_cast<OutputsSeen*>(data);
    for (std::size_t i = 0; i < seen->outputs.size(); ++i)
        if (seen->outputs[i] == output) seen->scales[i] = factor;
}
void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
// Events of later versions than the one bound never come; they are named only so that
// the listener is whole.
void OutputText(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputText, OutputText};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, wl_output_interface.name) != 0) return;
    auto* seen = static_cast<OutputsSeen*>(data);
    // An output of version 1 has no scale event: its scale is 1.
    const uint32_t bound = version < kOutputScaleVersion ? version : kOutputScaleVersion;
    auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, bound));
    if (!output) return;
    seen->outputs.push_back(output);
    seen->scales.push_back(1);
    wl_output_add_listener(output, &kOutputListener, seen);
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

void SyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {SyncDone};

// A roundtrip that waits until `deadline` at most: whether the compositor answered.
bool RoundtripBefore(wl_display* display, std::chrono::steady_clock::time_point deadline) {
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    if (!sync) return false;
    wl_callback_add_listener(sync, &kSyncListener, &done);
    bool answered = true;
    while (!done && answered) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            answered = false;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&watched, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(display);
            continue;
        }
        if (ready <= 0) {
            wl_display_cancel_read(display);
            answered = false;
        } else if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            answered = false;
        }
    }
    wl_callback_destroy(sync);
    return answered;
}

// The scales of the outputs of the compositor at `socket`, an absolute path; nothing,
// with why, when it cannot be asked.
std::optional<std::vector<int32_t>> CompositorOutputScales(const std::string& socket, std::string& why) {
    wl_display* display = wl_display_connect(socket.c_str());
    if (!display) {
        why = std::string("cannot be reached (") + std::strerror(errno) + ")";
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kServerAnswerTime;
    OutputsSeen seen;
    seen.registry = wl_display_get_registry(display);
    bool answered = false;
    if (seen.registry) {
        wl_registry_add_listener(seen.registry, &kRegistryListener, &seen);
        // The first answer brings the globals, the second the outputs' events.
        answered = RoundtripBefore(display, deadline) && RoundtripBefore(display, deadline);
    }
    for (wl_output* output : seen.outputs) wl_output_destroy(output);
    if (seen.registry) wl_registry_destroy(seen.registry);
    wl_display_disconnect(display);
    if (!answered) {
        why = "did not answer within " + std::to_string(kServerAnswerTime.count()) + " ms";
        return std::nullopt;
    }
    return seen.scales;
}
#endif

// The RESOURCE_MANAGER text of the X display `name`; nothing, with why, when it cannot
// be opened; empty when it has no resources.
std::optional<std::string> DisplayResources(const char* name, std::string& why) {
    Display* display = XOpenDisplay(name);
    if (!display) {
        why = "cannot be opened";
        return std::nullopt;
    }
    const char* resources = XResourceManagerString(display);
    std::string text = resources ? resources : "";
    XCloseDisplay(display);
    return text;
}

// The socket of the Wayland compositor `name` (WAYLAND_DISPLAY's value, a path or a name
// in the runtime folder) as an absolute path, so that libwayland reads no variable of
// its own; empty when the runtime folder it needs is not set.
std::string CompositorSocket(const char* name, const char* runtime_dir) {
    if (name[0] == '/') return name;
    if (!runtime_dir || runtime_dir[0] != '/') return "";
    return std::string(runtime_dir) + "/" + name;
}

// The scale the Wayland compositor `name` gives its outputs, if it tells one.
std::optional<int> WaylandScale(const char* name, const char* runtime_dir) {
#if VANTLOW_TRAY_WAYLAND
    const std::string socket = CompositorSocket(name, runtime_dir);
    std::string why = "cannot be found without XDG_RUNTIME_DIR";
    const std::optional<std::vector<int32_t>> scales =
        socket.empty() ? std::nullopt : CompositorOutputScales(socket, why);
    if (!scales) {
        Say(std::string("the Wayland compositor ") + name + " " + why + ", so its outputs' scale is not known");
        return std::nullopt;
    }
    const std::optional<int> scale = ScaleOfOutputs(*scales);
    if (!scale) Say(std::string("the Wayland compositor ") + name + " announces no output with a scale");
    return scale;
#else
    (void)runtime_dir;
    Say(std::string("this vantlow was built without Wayland, so the scale of ") + name + "'s outputs is not known");
    return std::nullopt;
#endif
}

// The scale the X display `name`'s Xft.dpi resource gives, if it has a sound one.
std::optional<int> X11Scale(const char* name) {
    std::string why;
    const std::optional<std::string> resources = DisplayResources(name, why);
    if (!resources) {
        Say(std::string("the X display ") + name + " " + why + ", so its Xft.dpi is not known");
        return std::nullopt;
    }
    const std::optional<std::string> dpi = XftDpiOfResources(*resources);
    if (!dpi) return std::nullopt;  // no resource: the display is at scale 1
    const std::optional<int> scale = ScaleOfXftDpi(*dpi);
    if (!scale) Say("the X resource Xft.dpi \"" + *dpi + "\" is not a resolution of 48 to 431 dots per inch; ignored");
    return scale;
}

}  // namespace

std::optional<int> ScaleOfGdkScale(std::string_view text) {
    text = TrimBlanks(text);
    if (!AllDigits(text)) return std::nullopt;
    const std::size_t first = text.find_first_not_of('0');
    // Past its leading zeros, one digit at most: anything longer is no scale of 1 to 4.
    if (first == std::string_view::npos || text.size() - first > 1) return std::nullopt;
    const int scale = text[first] - '0';
    if (scale > kLargestDesktopScale) return std::nullopt;
    return scale;
}

std::optional<int> ScaleOfXftDpi(std::string_view text) {
    text = TrimBlanks(text);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (!AllDigits(whole) || whole.size() > kLongestDpiDigits) return std::nullopt;
    if (point != std::string_view::npos && !AllDigits(fraction)) return std::nullopt;
    double dpi = 0;
    for (char c : whole) dpi = dpi * 10 + (c - '0');
    double place = 0.1;
    for (char c : fraction.substr(0, 6)) {
        dpi += (c - '0') * place;
        place /= 10;
    }
    const long scale = std::lround(dpi / kDpiAtScaleOne);
    if (scale < 1 || scale > kLargestDesktopScale) return std::nullopt;
    return static_cast<int>(scale);
}

std::optional<std::string> XftDpiOfResources(const std::string& resources) {
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database) return std::nullopt;
    char* type = nullptr;
    XrmValue value{};
    std::optional<std::string> found;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        found = std::string(value.addr, ::strnlen(value.addr, value.size));
    XrmDestroyDatabase(database);
    return found;
}

std::optional<int> ScaleOfOutputs(const std::vector<int32_t>& scales) {
    std::optional<int> largest;
    for (int32_t scale : scales) {
        if (scale < 1) continue;
        const int kept = scale > kLargestDesktopScale ? kLargestDesktopScale : static_cast<int>(scale);
        if (!largest || kept > *largest) largest = kept;
    }
    return largest;
}

int LearnDesktopScale(const VariableReader& variable) {
    if (const char* gdk_scale = variable("GDK_SCALE")) {
        if (const std::optional<int> scale = ScaleOfGdkScale(gdk_scale)) return *scale;
        Say(std::string("GDK_SCALE \"") + gdk_scale + "\" is not a whole scale from 1 to 4; ignored");
    }
    const char* wayland = variable("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        if (const std::optional<int> scale = WaylandScale(wayland, variable("XDG_RUNTIME_DIR"))) return *scale;
    const char* x11 = variable("DISPLAY");
    if (x11 && *x11)
        if (const std::optional<int> scale = X11Scale(x11)) return *scale;
    return 1;
}

}  // namespace host::tray
