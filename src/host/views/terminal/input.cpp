// views/terminal: the input parser.
#include "host/views/terminal/input.h"

namespace host::views::terminal {

void InputParser::Feed(const char* data, std::size_t size, Sink& sink) {
    for (std::size_t i = 0; i < size; ++i) Byte(static_cast<unsigned char>(data[i]), sink);
}

void InputParser::FlushEscape(Sink& sink) {
    if (state_ != State::Escape) return;
    state_ = State::Ground;
    sink.Event(InputEvent{InputEvent::Kind::Escape});
}

void InputParser::StartCsi() {
    state_ = State::Csi;
    private_marker_ = 0;
    parameter_count_ = 0;
    parameter_started_ = false;
    malformed_ = false;
    length_ = 0;
}

void InputParser::Byte(unsigned char byte, Sink& sink) {
    switch (state_) {
        case State::Ground:
            if (byte == 0x1B) {
                state_ = State::Escape;
            } else if (byte == '\r' || byte == '\n') {
                sink.Event(InputEvent{InputEvent::Kind::Enter});
            } else if (byte >= 0x20 && byte <= 0x7E) {
                InputEvent event{InputEvent::Kind::Character};
                event.character = static_cast<char>(byte);
                sink.Event(event);
            }
            return;  // other control bytes and UTF-8 mean nothing here
        case State::Escape:
            if (byte == '[') {
                StartCsi();
            } else if (byte == 'O') {
                state_ = State::Ss3;
            } else if (byte >= 0x20 && byte <= 0x7E) {
                state_ = State::Ground;  // a key typed with Alt: neither Escape nor the key
            } else {
                // The Escape key, then another key (or another Escape).
                state_ = State::Ground;
                sink.Event(InputEvent{InputEvent::Kind::Escape});
                Byte(byte, sink);
            }
            return;
        case State::Ss3:
            // A function or keypad key: ESC O and one byte. Keypad Enter is Enter.
            state_ = State::Ground;
            if (byte == 'M') sink.Event(InputEvent{InputEvent::Kind::Enter});
            else if (byte == 0x1B) state_ = State::Escape;
            return;
        case State::LegacyMouse:
            legacy_[legacy_count_++] = byte;
            if (legacy_count_ == 3) {
                state_ = State::Ground;
                const int code = legacy_[0] - 32;
                InputEvent event;
                event.column = legacy_[1] - 33;
                event.row = legacy_[2] - 33;
                // This form tells a release as button 3 without saying which one.
                if ((code & 3) == 3) {
                    event.kind = InputEvent::Kind::MouseRelease;
                    event.button = code & ~3;
                } else {
                    event.kind = InputEvent::Kind::MousePress;
                    event.button = code;
                }
                if (code >= 0 && event.column >= 0 && event.row >= 0) sink.Event(event);
            }
            return;
        case State::Dropping:
            if (byte >= 0x40 && byte <= 0x7E) {
                state_ = State::Ground;  // its final byte: the sequence is over
            } else if (byte < 0x20 || byte > 0x7E) {
                state_ = State::Ground;  // not part of it: the byte counts on its own
                Byte(byte, sink);
            }
            return;
        case State::Csi:
            break;
    }

    // Inside a control sequence: parameters, intermediates, then one final byte.
    if (byte == 0x1B) {  // a new sequence starts before this one ended: drop this one
        state_ = State::Escape;
        return;
    }
    if (byte < 0x20 || byte > 0x7E) {
        // Not part of any sequence: drop the sequence, and let the byte count on its own.
        state_ = State::Ground;
        Byte(byte, sink);
        return;
    }
    if (++length_ > kMaxSequence) {
        state_ = State::Dropping;
        Byte(byte, sink);  // it may be the final byte already
        return;
    }
    if (byte >= '0' && byte <= '9') {
        if (parameter_count_ == 0) parameter_count_ = 1, parameters_[0] = 0;
        if (parameter_count_ <= kMaxParameters) {
            int& p = parameters_[parameter_count_ - 1];
            p = p * 10 + (byte - '0');
            if (p > kMaxNumber) p = kMaxNumber;
        }
        parameter_started_ = true;
    } else if (byte == ';') {
        if (parameter_count_ == 0) parameter_count_ = 1, parameters_[0] = 0;
        ++parameter_count_;
        if (parameter_count_ <= kMaxParameters) parameters_[parameter_count_ - 1] = 0;
        parameter_started_ = false;
    } else if (byte >= '<' && byte <= '?') {
        // A private marker is allowed only before the first parameter.
        if (length_ == 1) private_marker_ = static_cast<char>(byte);
        else malformed_ = true;
    } else if (byte == ':') {
        malformed_ = true;  // sub-parameters: nothing read here uses them
    } else if (byte >= 0x20 && byte <= 0x2F) {
        malformed_ = true;  // intermediates: no sequence read here has one
    } else {
        FinishCsi(byte, sink);
    }
}

void InputParser::FinishCsi(unsigned char final_byte, Sink& sink) {
    state_ = State::Ground;
    if (malformed_) return;
    if (final_byte == 'M' && private_marker_ == 0 && parameter_count_ == 0) {
        // The older mouse report: three raw bytes follow.
        state_ = State::LegacyMouse;
        legacy_count_ = 0;
        return;
    }
    if ((final_byte == 'M' || final_byte == 'm') && private_marker_ == '<' && parameter_count_ == 3 &&
        parameter_started_) {
        InputEvent event;
        event.kind = final_byte == 'M' ? InputEvent::Kind::MousePress : InputEvent::Kind::MouseRelease;
        event.button = parameters_[0];
        event.column = parameters_[1] - 1;
        event.row = parameters_[2] - 1;
        if (event.column >= 0 && event.row >= 0) sink.Event(event);
    }
    // Any other sequence (cursor keys, focus reports, answers to queries) is ignored.
}

}  // namespace host::views::terminal
