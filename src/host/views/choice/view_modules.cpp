// views/choice: finding and loading a view's module, its interface version checked first.
#include "host/views/choice/view_modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace host::views {
namespace {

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

// The module's interface version is the one this executable was built with; else the
// reason, naming the module and both versions.
bool SameInterface(void* handle, const std::string& path, const char* view, std::string& error) {
    const auto* version = static_cast<const int*>(::dlsym(handle, VANTLOW_VIEW_MODULE_VERSION_NAME));
    if (version && *version == kViewModuleInterfaceVersion) return true;
    error = std::string("the ") + view + " view's module " + path + " is of " +
            (version ? "interface version " + std::to_string(*version) : "no interface version") +
            ", not the version " + std::to_string(kViewModuleInterfaceVersion) + " this vantlow loads";
    return false;
}

}  // namespace

ViewModuleEntries LoadViewModuleAt(const std::string& path, const char* view, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the life of the process
    if (!handle) {
        const char* why = ::dlerror();
        error = std::string("the ") + view + " view cannot be loaded from " + path + ": " + (why ? why : "unknown error");
        return {};
    }
    if (!SameInterface(handle, path, view, error)) {
        ::dlclose(handle);
        return {};
    }
    ViewModuleEntries entries;
    entries.open = reinterpret_cast<OpenViewEntry>(::dlsym(handle, VANTLOW_VIEW_MODULE_OPEN_NAME));
    entries.desktop_scale = reinterpret_cast<DesktopScaleEntry>(::dlsym(handle, VANTLOW_VIEW_MODULE_SCALE_NAME));
    const char* missing = !entries.open ? VANTLOW_VIEW_MODULE_OPEN_NAME
                          : !entries.desktop_scale ? VANTLOW_VIEW_MODULE_SCALE_NAME
                                                   : nullptr;
    if (missing) {
        error = path + " is not the " + std::string(view) + " view's module: it has no " + missing;
        ::dlclose(handle);
        return {};
    }
    return entries;
}

ViewModuleEntries LoadViewModule(const std::string& executable, const char* view, const char* file,
                                 std::string& error) {
    const std::vector<std::string> candidates = ModuleCandidates(executable, file);
    if (candidates.empty()) {
        error = std::string("the ") + view + " view's module cannot be found: the executable's folder is unknown";
        return {};
    }
    for (const std::string& path : candidates) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) continue;
        // The first one there is the one meant: a module that fails to load is reported,
        // not passed over for one of another tree.
        return LoadViewModuleAt(path, view, error);
    }
    error = std::string("the ") + view + " view's module is missing: tried " + candidates[0];
    for (std::size_t i = 1; i < candidates.size(); ++i) error += " and " + candidates[i];
    return {};
}

}  // namespace host::views
