// host/session: the screen part of the single-instance scope.
#include "host/session/screen_scope.h"

#include <sys/sysmacros.h>

#include <cctype>
#include <charconv>

#include "host/core/terminal_device.h"

namespace host::session {
namespace {

// A decimal number filling the whole text, at most nine digits.
bool ParseNumber(std::string_view text, unsigned& value) {
    // Empty text and more than nine digits are refused, so a parsed value never exceeds 999999999;
    // a sign or a space fails in std::from_chars for an unsigned value.
    if (text.empty() || text.size() > 9) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A digit run followed by anything else leaves `end` short, so "0x" fails although "0" parses.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string XDisplayScreen(std::string_view display) {
    // [host]:display[.screen], the host being empty or "unix" for this machine's socket.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return "x11/" + std::string(display);
    std::string host(display.substr(0, colon));
    // Lowercased, so "LocalHost:10" and "localhost:10" come out as one screen.
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "unix") host.clear();
    std::string_view rest = display.substr(colon + 1);
    unsigned number = 0, screen = 0;
    const std::size_t dot = rest.find('.');
    // With no dot, substr(0, npos) is the whole rest and `screen` stays 0; ":00.1" gives number 0
    // and screen 1, so "x11/:0.1".
    if (!ParseNumber(rest.substr(0, dot), number) ||
        (dot != std::string_view::npos && !ParseNumber(rest.substr(dot + 1), screen)))
        return "x11/" + std::string(display);
    return "x11/" + host + ":" + std::to_string(number) + "." + std::to_string(screen);
}

std::string WaylandScreen(std::string_view display, std::string_view runtime_dir) {
    // Defaulted before front() is read, which needs a non-empty view.
    if (display.empty()) display = "wayland-0";
    if (display.front() == '/') return "wayland/" + std::string(display);
    std::string folder(runtime_dir);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return "wayland/" + folder + "/" + std::string(display);
}

std::string TerminalScreen(int fd) {
    const std::optional<dev_t> device = TerminalDevice(fd);
    if (!device) return {};
    // For example, major 136 and minor 3 give "tty/136.3".
    return "tty/" + std::to_string(major(*device)) + "." + std::to_string(minor(*device));
}

}  // namespace host::session
