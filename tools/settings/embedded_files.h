// settings tool: files built into vantlow-settings, so that it needs nothing beside it:
// the commented example settings and vantlow's desktop entry, byte for byte.
#pragma once

#include <string_view>

namespace settings_tool {

// examples/vantlow.ini.txt: UTF-8 text, every key with its default, commented.
extern const std::string_view kExampleSettings;
// packaging/vantlow.desktop: the desktop entry the package installs.
extern const std::string_view kDesktopEntry;

}  // namespace settings_tool
