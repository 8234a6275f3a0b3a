// views/terminal: the live screen in a terminal, drawn with 24-bit colour half blocks.
#include "host/views/terminal/terminal_view.h"

namespace host::views {

std::unique_ptr<LiveView> OpenTerminalView(std::string& error) {
    error = "the terminal view is not built yet";
    return nullptr;
}

}  // namespace host::views
