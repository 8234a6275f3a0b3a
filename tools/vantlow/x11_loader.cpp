// vantlow: the X11 view, loaded from its module beside the executable only when it is
// wanted, so a headless or terminal start maps none of the X libraries.
#include "x11_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace {

constexpr char kModuleName[] = "vantlow-x11.so";
constexpr char kEntryName[] = "VantlowOpenX11View";

using OpenView = host::views::LiveView* (*)(std::string*);

// The module's path: the folder of the running executable, never the search path, so
// nothing from LD_LIBRARY_PATH or the working folder stands in for it.
bool ModulePath(std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return false;
    path.assign(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    path.resize(slash + 1);
    path += kModuleName;
    return true;
}

}  // namespace

std::unique_ptr<host::views::LiveView> LoadX11View(std::string& error) {
    std::string path;
    if (!ModulePath(path)) {
        error = "the X11 view's module cannot be found: the executable's folder is unknown";
        return nullptr;
    }
    // Kept loaded for the life of the process: the view's code runs until exit.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        error = "the X11 view cannot be loaded: " + std::string(why ? why : path);
        return nullptr;
    }
    const auto open = reinterpret_cast<OpenView>(::dlsym(module, kEntryName));
    if (!open) {
        error = path + " is not the X11 view's module";
        return nullptr;
    }
    return std::unique_ptr<host::views::LiveView>(open(&error));
}
