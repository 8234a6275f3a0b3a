// tests/views: a view module as the tests build it, of this interface version, of the
// next one (as a newer build's module would be) or of none (as a module from before
// modules carried one). Its view opens nowhere, and says so: a loader that called the
// entry of a module it should have refused would show that line instead of its own.
#include <string>

#include "host/views/view_module.h"

#ifndef TEST_MODULE_WITHOUT_VERSION
VANTLOW_VIEW_MODULE_EXPORT const int VantlowViewModuleVersion =
    host::views::kViewModuleInterfaceVersion + TEST_MODULE_VERSION_OFFSET;
#endif

VANTLOW_VIEW_MODULE_EXPORT host::views::LiveView* VantlowOpenView(std::string* error) {
    *error = "the test module's view opens nowhere";
    return nullptr;
}

VANTLOW_VIEW_MODULE_EXPORT int VantlowDesktopScale(std::string* said) {
    *said = "the test module's display tells no scale";
    return 0;
}
