// vantlow: the X11 view, loaded from its module only when it is wanted, so a headless or
// terminal start maps none of the X libraries. The module is found relative to the
// running executable: beside it in a build tree, in the package's library folder in an
// installed, unpacked or moved tree.
#include "x11_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "host/devices/live_linux/live_device.h"

namespace {

constexpr char kModuleName[] = "vantlow-x11.so";
constexpr char kEntryName[] = "VantlowOpenX11View";

using OpenView = host::views::LiveView* (*)(std::string*);

// Where the module may be for the executable at `executable`, in the order tried: beside
// it (a build tree), then in the package's library folder relative to it (bin/../lib/vantlow
// of an installed or unpacked tree; VANTLOW_MODULE_DIR_FROM_BIN comes from the install
// rules). Empty when the path has no folder.
std::vector<std::string> ModuleCandidates(const std::string& executable) {
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = executable.substr(0, slash + 1);
    return {folder + kModuleName, folder + VANTLOW_MODULE_DIR_FROM_BIN "/" + kModuleName};
}

}  // namespace

std::unique_ptr<host::views::LiveView> LoadX11View(std::string& error) {
    // Only the places the executable's own tree holds, never the search path, so nothing
    // from LD_LIBRARY_PATH or the working folder stands in for it.
    const std::vector<std::string> candidates = ModuleCandidates(host::live::RunningExecutable());
    if (candidates.empty()) {
        error = "the X11 view's module cannot be found: the executable's folder is unknown";
        return nullptr;
    }
    for (const std::string& path : candidates) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) continue;
        // The first one there is the one meant: a module that fails to load is reported,
        // not passed over for one of another tree.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the life of the process
        if (!module) {
            const char* why = ::dlerror();
            error = "the X11 view cannot be loaded from " + path + ": " + (why ? why : "unknown error");
            return nullptr;
        }
        const auto open = reinterpret_cast<OpenView>(::dlsym(module, kEntryName));
        if (!open) {
            error = path + " is not the X11 view's module";
            return nullptr;
        }
        return std::unique_ptr<host::views::LiveView>(open(&error));
    }
    error = "the X11 view's module is missing: tried " + candidates[0];
    for (std::size_t i = 1; i < candidates.size(); ++i) error += " and " + candidates[i];
    return nullptr;
}
