// fuzz: arbitrary bytes from the terminal, fed to the input decoder in one read, byte by
// byte, and split at two points the input chooses: every way gives the same events and
// leaves the same escape pending, and every event is sound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/views/terminal/input.h"

namespace {

using host::views::terminal::InputEvent;
using host::views::terminal::InputParser;

struct Recorder : InputParser::Sink {
    std::vector<InputEvent> events;
    void Event(const InputEvent& event) override {
        const bool mouse = event.kind == InputEvent::Kind::MousePress || event.kind == InputEvent::Kind::MouseRelease;
        if (mouse && (event.column < 0 || event.row < 0 || event.button < 0)) __builtin_trap();
        if (event.kind == InputEvent::Kind::Character && (event.character < 0x20 || event.character > 0x7E))
            __builtin_trap();
        events.push_back(event);
    }
};

bool Same(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].button != b[i].button || a[i].column != b[i].column ||
            a[i].row != b[i].row || a[i].character != b[i].character)
            return false;
    }
    return true;
}

// The events of the reads the cut points make, and whether an escape is left pending.
std::vector<InputEvent> Decode(const char* text, std::size_t size, const std::vector<std::size_t>& cuts, bool& pending) {
    InputParser parser;
    Recorder recorder;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        parser.Feed(text + from, cut - from, recorder);
        from = cut;
    }
    parser.Feed(text + from, size - from, recorder);
    pending = parser.EscapePending();
    parser.FlushEscape(recorder);
    if (parser.EscapePending()) __builtin_trap();
    return recorder.events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the cut points of the split read.
    std::size_t first = data[0], second = data[1];
    const char* text = reinterpret_cast<const char*>(data + 2);
    size -= 2;
    first = size ? first % (size + 1) : 0;
    second = size ? second % (size + 1) : 0;
    if (first > second) std::swap(first, second);

    bool whole_pending = false;
    const auto whole = Decode(text, size, {}, whole_pending);
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < size; ++i) every_byte.push_back(i);
    for (const std::vector<std::size_t>& cuts : {std::vector<std::size_t>{first, second}, every_byte}) {
        bool pending = false;
        if (!Same(Decode(text, size, cuts, pending), whole) || pending != whole_pending) __builtin_trap();
    }
    return 0;
}
