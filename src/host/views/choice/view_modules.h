// views/choice: the views built as modules of their own (X11, Wayland), each loaded only
// when it is wanted, so a headless or terminal start maps none of their libraries. A
// module is found relative to the vantlow it belongs to, never on the search path: beside
// it in a build tree, in the package's library folder in an installed, unpacked or moved
// tree. Its interface version is checked before anything of it is called.
#pragma once

#include <string>

#include "host/views/view_module.h"

namespace host::views {

// A loaded module's entries; both null when it did not load.
struct ViewModuleEntries {
    OpenViewEntry open = nullptr;
    DesktopScaleEntry desktop_scale = nullptr;
    explicit operator bool() const { return open != nullptr; }
};

// The entries of the module `file` ("vantlow-x11.so") of `view` ("X11", for messages),
// for the vantlow at `executable`: the first of its places that exists is the one meant.
// None, with the reason in `error` (naming the paths tried, or the module's path), when
// it is missing, cannot be loaded, is of another interface version or lacks an entry.
ViewModuleEntries LoadViewModule(const std::string& executable, const char* view, const char* file,
                                 std::string& error);

// The same for the module at `path`.
ViewModuleEntries LoadViewModuleAt(const std::string& path, const char* view, std::string& error);

}  // namespace host::views
