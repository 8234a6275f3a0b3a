// views/terminal: the terminal's input bytes as events: mouse presses and releases
// (SGR reporting, and the older three-byte form), Enter, Escape and the printable keys.
// The parser keeps a bounded state across reads, so a sequence split between two reads
// is still one event, and garbage never grows it or derails what follows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::views::terminal {

struct InputEvent {
    enum class Kind { MousePress, MouseRelease, Enter, Escape, Character };
    Kind kind = Kind::Enter;
    int button = 0;  // mouse: 0 left, 1 middle, 2 right, with modifier bits above
    int column = 0;  // mouse: zero-based cell
    int row = 0;
    char character = 0;  // Character: a printable ASCII key, typed without Alt
};

class InputParser {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void Event(const InputEvent& event) = 0;
    };

    void Feed(const char* data, std::size_t size, Sink& sink);
    // True after a lone ESC byte: either the Escape key or the start of a sequence whose
    // rest has not come yet (a terminal sends a key's sequence, or ESC and a key typed
    // with Alt, in one write). The caller waits a moment, then calls FlushEscape.
    bool EscapePending() const { return state_ == State::Escape; }
    // The rest did not come: it was the Escape key.
    void FlushEscape(Sink& sink);

private:
    // Dropping: the rest of a sequence too long to read, up to its final byte, so that
    // none of it counts as keys.
    enum class State { Ground, Escape, Csi, Dropping, Ss3, LegacyMouse };
    static constexpr int kMaxParameters = 4;
    static constexpr int kMaxSequence = 32;  // bytes of one CSI sequence before it is dropped
    static constexpr int kMaxNumber = 100000;

    void Byte(unsigned char byte, Sink& sink);
    void StartCsi();
    void FinishCsi(unsigned char final_byte, Sink& sink);

    State state_ = State::Ground;
    char private_marker_ = 0;  // '<' for SGR mouse reports
    int parameters_[kMaxParameters] = {};
    int parameter_count_ = 0;
    bool parameter_started_ = false;
    bool malformed_ = false;
    int length_ = 0;
    unsigned char legacy_[3] = {};
    int legacy_count_ = 0;
};

}  // namespace host::views::terminal
