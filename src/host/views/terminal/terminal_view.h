// views/terminal: the live screen in a terminal, drawn with 24-bit colour half blocks.
#pragma once

#include <memory>
#include <string>

#include "host/views/live_view.h"

namespace host::views {

// The terminal view on standard input and output; null, with the reason in `error`,
// when they are not a terminal.
std::unique_ptr<LiveView> OpenTerminalView(std::string& error);

// The same on any terminal: input read from `input`, frames written to `output` (both
// usually the same terminal). The descriptors stay open after the view ends.
std::unique_ptr<LiveView> OpenTerminalViewOn(int input, int output, std::string& error);

}  // namespace host::views
