// vantlow: the X11 and Wayland views, each loaded from its module only when it is wanted,
// so a headless or terminal start maps none of their libraries. A module is found
// relative to the running executable: beside it in a build tree, in the package's library
// folder in an installed, unpacked or moved tree.
#include "view_modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "host/devices/live_linux/live_device.h"

namespace {

using OpenX11 = host::views::LiveView* (*)(std::string*);
using OpenWayland = host::views::LiveView* (*)(std::string*, int*);

// Where a module may be for the executable at `executable`, in the order tried: beside
// it (a build tree), then in the package's library folder relative to it (bin/../lib/vantlow
// of an installed or unpacked tree; VANTLOW_MODULE_DIR_FROM_BIN comes from the install
// rules). Empty when the path has no folder.
std::vector<std::string> ModuleCandidates(const std::string& executable, const std::string& module) {
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = executable.substr(0, slash + 1);
    return {folder + module, folder + VANTLOW_MODULE_DIR_FROM_BIN "/" + module};
}

// The entry `entry` of the view's module `module`; null, with the reason in `error`.
void* FindEntry(const char* view, const char* module, const char* entry, std::string& error) {
    // Only the places the executable's own tree holds, never the search path, so nothing
    // from LD_LIBRARY_PATH or the working folder stands in for it.
    const std::vector<std::string> candidates = ModuleCandidates(host::live::RunningExecutable(), module);
    if (candidates.empty()) {
        error = std::string("the ") + view + " view's module cannot be found: the executable's folder is unknown";
        return nullptr;
    }
    for (const std::string& path : candidates) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) continue;
        // The first one there is the one meant: a module that fails to load is reported,
        // not passed over for one of another tree.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the life of the process
        if (!handle) {
            const char* why = ::dlerror();
            error = std::string("the ") + view + " view cannot be loaded from " + path + ": " + (why ? why : "unknown error");
            return nullptr;
        }
        void* found = ::dlsym(handle, entry);
        if (!found) error = path + " is not the " + view + " view's module";
        return found;
    }
    error = std::string("the ") + view + " view's module is missing: tried " + candidates[0];
    for (std::size_t i = 1; i < candidates.size(); ++i) error += " and " + candidates[i];
    return nullptr;
}

}  // namespace

std::unique_ptr<host::views::LiveView> LoadX11View(std::string& error) {
    const auto open = reinterpret_cast<OpenX11>(FindEntry("X11", "vantlow-x11.so", "VantlowOpenX11View", error));
    if (!open) return nullptr;
    return std::unique_ptr<host::views::LiveView>(open(&error));
}

std::unique_ptr<host::views::LiveView> LoadWaylandView(std::string& error, host::views::WaylandFailure& failure) {
    failure = host::views::WaylandFailure::Other;
    const auto open =
        reinterpret_cast<OpenWayland>(FindEntry("Wayland", "vantlow-wayland.so", "VantlowOpenWaylandView", error));
    if (!open) return nullptr;
    int kind = 0;
    std::unique_ptr<host::views::LiveView> view(open(&error, &kind));
    failure = static_cast<host::views::WaylandFailure>(kind);
    return view;
}
