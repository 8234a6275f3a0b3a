// views/box: a message box's picture, laid out and drawn once for every windowed view
// (X11, Wayland): its lines of text anti-aliased in the system's sans face, its buttons
// with the focused one framed, and the box's answers to keys and clicks on it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/view.h"
#include "host/core/image.h"
#include "host/views/button_press.h"

namespace host::views::box {

// The system's sans face (fontconfig's match for "sans-serif") at one pixel size, drawn
// with FreeType in 256 levels of coverage.
class BoxFont {
public:
    // Null when fontconfig finds no face or FreeType cannot open it.
    static std::unique_ptr<BoxFont> Open(int pixel_size);
    ~BoxFont();
    BoxFont(const BoxFont&) = delete;
    BoxFont& operator=(const BoxFont&) = delete;

    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int TextWidth(std::u32string_view text);
    // Draws `text` with its baseline at `baseline`, blended into `image` in `ink`
    // (0x00BBGGRR); what falls outside the image is clipped.
    void Draw(host::Image& image, int x, int baseline, std::u32string_view text, uint32_t ink);

private:
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<uint8_t> coverage;  // rows x width
    };
    struct Faces;  // FreeType's library and face, kept out of this header
    BoxFont(std::unique_ptr<Faces> faces, int ascent, int descent);
    const Glyph& GlyphFor(char32_t code);

    std::unique_ptr<Faces> faces_;
    int ascent_ = 0, descent_ = 0;
    std::map<char32_t, Glyph> glyphs_;
};

// What a key press means to a box.
enum class BoxKey { Press, Escape, Next, Previous, Other };

class BoxPicture {
public:
    // Lays the box out for `request` at `scale` device pixels to a point of the program
    // (the font's size already scaled with it), and draws it.
    BoxPicture(const MessageBoxRequest& request, BoxFont& font, int scale = 1);

    uint64_t id() const { return id_; }
    // The picture in device pixels; drawn again whenever the box's look changed.
    const host::Image& picture() const { return picture_; }
    int width() const { return picture_.width; }
    int height() const { return picture_.height; }
    // Counts the box's redraws, so a view shows a picture only when it is new.
    uint64_t version() const { return version_; }

    // A key: the focused button's answer for Press (Enter, Space), the escape answer for
    // Escape; Next and Previous move the focus.
    std::optional<BoxAnswer> Key(BoxKey key);
    // The primary button went down or up at a point of the picture (device pixels); a
    // release on the button the press went down on answers with it (ButtonPress).
    void Press(int x, int y);
    std::optional<BoxAnswer> Release(int x, int y);
    // What closing the box's window means: Cancel, or OK on a box with OK alone.
    BoxAnswer EscapeAnswer() const { return buttons_.back().answer; }

private:
    struct Button {
        std::u32string label;
        BoxAnswer answer;
        int x = 0, y = 0, width = 0, height = 0;
    };
    int ButtonAt(int x, int y) const;
    void Draw();

    BoxFont& font_;
    int scale_;
    uint64_t id_;
    std::vector<std::u32string> lines_;
    std::vector<Button> buttons_;
    std::size_t focused_ = 0;  // the button Enter and Space press
    ButtonPress press_;        // the button under a press, until its release
    host::Image picture_;
    uint64_t version_ = 0;
};

// UTF-16 as code points, one line a '\n' ('\r' dropped); an unpaired surrogate is U+FFFD.
std::vector<std::u32string> SplitLines(std::u16string_view text);

}  // namespace host::views::box
