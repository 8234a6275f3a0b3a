// vantlow: the X11 view, loaded from its module beside the executable only when it is
// wanted, so a headless or terminal start maps none of the X libraries.
#include "x11_loader.h"

#include <dlfcn.h>

#include "host/devices/live_linux/live_device.h"

namespace {

constexpr char kModuleName[] = "vantlow-x11.so";
constexpr char kEntryName[] = "VantlowOpenX11View";

using OpenView = host::views::LiveView* (*)(std::string*);

}  // namespace

std::unique_ptr<host::views::LiveView> LoadX11View(std::string& error) {
    // Beside the running executable, never on the search path, so nothing from
    // LD_LIBRARY_PATH or the working folder stands in for it.
    std::string path = host::live::RunningExecutable();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        error = "the X11 view's module cannot be found: the executable's folder is unknown";
        return nullptr;
    }
    path.resize(slash + 1);
    path += kModuleName;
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
