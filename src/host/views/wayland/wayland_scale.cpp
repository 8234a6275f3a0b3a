// views/wayland: the compositor's outputs bound at the version that carries their scale,
// two roundtrips that wait a bounded time, and the largest scale.
#include "host/views/wayland/wayland_scale.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "host/views/desktop_scale.h"

namespace host::views {
namespace {

// How long the compositor has to answer the few questions asked of it.
constexpr std::chrono::milliseconds kServerAnswerTime{2000};
// The wl_output version whose events carry the scale.
constexpr uint32_t kOutputScaleVersion = 2;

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
// The socket of the Wayland compositor `name` (WAYLAND_DISPLAY's value, a path or a name
// in the runtime folder) as an absolute path, so that libwayland reads no variable of
// its own; empty when the runtime folder it needs is not set.
std::string CompositorSocket(const char* name, const char* runtime_dir) {
    if (name[0] == '/') return name;
    if (!runtime_dir || runtime_dir[0] != '/') return "";
    return std::string(runtime_dir) + "/" + name;
}

}  // namespace

std::optional<int> WaylandDesktopScale(const char* name, const char* runtime_dir, std::string& said) {
    const std::string socket = CompositorSocket(name, runtime_dir);
    std::string why = "cannot be found without XDG_RUNTIME_DIR";
    const std::optional<std::vector<int32_t>> scales =
        socket.empty() ? std::nullopt : CompositorOutputScales(socket, why);
    if (!scales) {
        said = std::string("the Wayland compositor ") + name + " " + why + ", so its outputs' scale is not known";
        return std::nullopt;
    }
    const std::optional<int> scale = ScaleOfOutputs(*scales);
    if (!scale) said = std::string("the Wayland compositor ") + name + " announces no output with a scale";
    return scale;
}

}  // namespace host::views
