// vantlow: the X11 view, loaded from its module only when it is wanted, so a headless or
// terminal start maps none of the X libraries.
#pragma once

#include <memory>
#include <string>

#include "host/views/live_view.h"

// The X11 view from the module "vantlow-x11.so", found beside the executable (a build
// tree) or in bin/../lib/vantlow (an installed or unpacked tree), the first that exists;
// null, with the reason in `error` (naming the paths tried), when there is none, it
// cannot be loaded or no X server is reached.
std::unique_ptr<host::views::LiveView> LoadX11View(std::string& error);
