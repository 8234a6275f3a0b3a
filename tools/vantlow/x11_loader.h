// vantlow: the X11 view, loaded from its module beside the executable only when it is
// wanted, so a headless or terminal start maps none of the X libraries.
#pragma once

#include <memory>
#include <string>

#include "host/views/live_view.h"

// The X11 view from "vantlow-x11.so" beside the executable; null, with the reason in
// `error`, when the module cannot be loaded or no X server is reached.
std::unique_ptr<host::views::LiveView> LoadX11View(std::string& error);
