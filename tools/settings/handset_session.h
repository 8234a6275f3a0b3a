// settings tool: the one place that stands the platform up for the program: a virtual
// handset with a given screen and settings file, on which the checker lets the program
// read the file, validate its meters and start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace settings_tool {

struct Screen {
    int width = 480;
    int height = 640;
};

// One window as the handset lists it, in screen coordinates.
struct WindowPlace {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
};

// Where the program's windows stand once started: on the given screen, and after the
// screen has turned (empty for a square screen, which looks the same either way).
struct StartedProgram {
    std::vector<WindowPlace> on_screen;
    std::vector<WindowPlace> turned;
    std::vector<std::string> messages;  // message boxes and problems the handset reported
};

// Where the program looks for its settings file on the handset.
std::u16string HandsetSettingsPath();

// Powers up a handset with `screen` whose settings file holds `file`, runs `inspect`
// with the platform up (the program's reader and validation may be called from it), then
// starts the program, lists its windows, turns the screen, lists them again and lets the
// program end. Host state is reset before and after.
StartedProgram RunOnHandset(const Screen& screen, const std::vector<uint8_t>& file,
                            const std::function<void()>& inspect);

}  // namespace settings_tool
