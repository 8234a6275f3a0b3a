// settings tool: a virtual handset for the program: the settings file, the screen, a
// start, and the window lists before and after the screen turns.
#include "handset_session.h"

#include <algorithm>
#include <sstream>

#include "host/core/resources.h"
#include "host/devices/virtual_handset/script.h"
#include "host/devices/virtual_handset/virtual_handset.h"
#include "platform/platform.h"

namespace settings_tool {
namespace {

// Gives the program a handle that stays the same for the whole process and is never null: the
// address of a function-local static, which exists once per process.
HINSTANCE ProgramInstance() {
    static int module_anchor;
    return reinterpret_cast<HINSTANCE>(&module_anchor);
}

// Reads one double-quoted field of a window line, undoing \n, \" and \\.
bool ReadQuoted(std::istream& in, std::string& text) {
    // Cleared first, so the text never starts with what an earlier field left behind, even when
    // this returns false.
    text.clear();
    in >> std::ws;
    if (in.get() != '"') return false;
    for (int c = in.get(); c != EOF; c = in.get()) {
        if (c == '"') return true;
        if (c == '\\') {
            c = in.get();
            if (c == 'n') c = '\n';
        }
        text.push_back(static_cast<char>(c));
    }
    return false;
}

// Lines of the form: window "CLASS" "TITLE" X,Y WxH visible|hidden, in z-order. A
// listing names each window once, so a window named again starts the next listing.
std::vector<std::vector<WindowPlace>> ParseWindowLists(const std::string& output,
                                                       std::vector<std::string>& others) {
    std::vector<std::vector<WindowPlace>> lists;
    std::vector<std::string> seen;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word, class_name;
        WindowPlace place;
        char comma = 0, times = 0;
        std::string shown;
        // Any line not of the window form, such as a message box the handset printed, goes to
        // others, in output order; empty lines are dropped.
        if (!(in >> word) || word != "window" || !ReadQuoted(in, class_name) ||
            !ReadQuoted(in, place.title) || !(in >> place.x >> comma >> place.y) || comma != ',' ||
            !(in >> place.width >> times >> place.height) || times != 'x' || !(in >> shown)) {
            if (!line.empty()) others.push_back(line);
            continue;
        }
        place.visible = shown == "visible";
        // Windows are told apart by class and title together, so two windows with one title but
        // different classes count as different windows.
        const std::string name = class_name + '\n' + place.title;
        // Example: a listing A, B, then after the turn A, B again: the second A is already in
        // seen, so it opens the second list and seen restarts with it.
        if (lists.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) {
            lists.emplace_back();
            seen.clear();
        }
        seen.push_back(name);
        // Every window counts toward seen, so any window can mark a listing boundary, but only
        // windows of class "Dialog" are kept in the lists.
        if (class_name == "Dialog") lists.back().push_back(place);
    }
    return lists;
}

}  // namespace

std::u16string HandsetSettingsPath() { return host::handset::VirtualHandset::kSettingsPath; }

StartedProgram RunOnHandset(const Screen& screen, const std::vector<uint8_t>& file,
                            const std::function<void()>& inspect) {
    using namespace host::handset;
    StartedProgram started;
    // Reset first so no state from an earlier run carries into this handset.
    host::ResetHost();
    {
        // The handset lives in this block, so it is destroyed before the host is reset again
        // below.
        HandsetOptions options;
        options.screen = {screen.width, screen.height};
        options.settings_file = file;
        std::ostringstream out, err;
        VirtualHandset handset(std::move(options), out, err);
        // inspect runs once the handset exists but before the script, so the program has not been
        // started yet.
        if (inspect) inspect();

        const bool square = screen.width == screen.height;
        std::string text = "windows\n";
        // A square screen looks the same turned, so it gets one listing; otherwise 480x640, for
        // example, adds "rotate 640x480" and a second listing.
        if (!square)
            text += "rotate " + std::to_string(screen.height) + "x" + std::to_string(screen.width) +
                    "\nwindows\n";
        Script script;
        std::vector<std::string> errors;
        ParseScript(text, script, errors);
        handset.SetProgram([] {
            WCHAR command_line[1] = {0};
            return WinMain(ProgramInstance(), nullptr, command_line, SW_SHOW);
        });
        handset.Run(script);

        // Messages come in this order: non-window lines of standard output, then the handset's
        // standard error, then problems in the script's own text.
        auto lists = ParseWindowLists(out.str(), started.messages);
        if (!lists.empty()) started.on_screen = lists[0];
        if (lists.size() > 1) started.turned = lists[1];
        std::istringstream problems(err.str());
        for (std::string line; std::getline(problems, line);) started.messages.push_back(line);
        for (const auto& e : errors) started.messages.push_back(e);
    }
    host::ResetHost();
    host::AttachDevice(nullptr);
    return started;
}

}  // namespace settings_tool
