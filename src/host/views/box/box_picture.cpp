// views/box: a message box's picture, laid out and drawn once for every windowed view,
// its text in the system's sans face through fontconfig and FreeType.
#include "host/views/box/box_picture.h"

#include <algorithm>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "host/core/utf.h"

namespace host::views::box {
namespace {

// Sizes in points; each use multiplies by the scale `s` to get device pixels. kMaxSide caps either
// side of the picture in device pixels.
constexpr int kPadding = 16;
constexpr int kButtonGap = 10;
constexpr int kMinButtonWidth = 80;
constexpr int kMinWidth = 220;
constexpr int kMaxSide = 4096;

// The box's colours, 0x00BBGGRR.
constexpr uint32_t kFace = 0x00F0F0F0, kInk = 0x00000000, kFrame = 0x00808080, kFocus = 0x00C06020,
                   kButton = 0x00E1E1E1, kPressed = 0x00C8C8C8;

// Mixes each of the low three bytes linearly by coverage/255 and leaves the top byte 0; the +127
// rounds to nearest. Example: under channel 240, ink 0, coverage 128 gives (240*127 + 127)/255 =
// 120.
uint32_t Blend(uint32_t under, uint32_t ink, unsigned coverage) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned a = (under >> shift) & 0xFF, b = (ink >> shift) & 0xFF;
        out |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    return out;
}

// Clips the rectangle to the image; x1 and y1 are clamped to at least x0 and y0, so a negative
// size or an off-image rectangle fills nothing. Example: x=-5, width=10 on a 100-wide image fills
// columns 0 to 4.
void FillRect(host::Image& image, int x, int y, int width, int height, uint32_t colour) {
    const int x0 = std::clamp(x, 0, image.width), x1 = std::clamp(x + width, x0, image.width);
    const int y0 = std::clamp(y, 0, image.height), y1 = std::clamp(y + height, y0, image.height);
    for (int row = y0; row < y1; ++row)
        std::fill(image.pixels.begin() + static_cast<std::ptrdiff_t>(row) * image.width + x0,
                  image.pixels.begin() + static_cast<std::ptrdiff_t>(row) * image.width + x1, colour);
}

// 26.6 fixed point up to whole pixels.
int CeilPixels(long value) { return static_cast<int>((value + 63) >> 6); }

}  // namespace

// Starts with one empty line, so empty text still yields one line and a trailing '\n' adds an
// empty last line. Example: "a\r\nb" gives {"a", "b"}.
std::vector<std::u32string> SplitLines(std::u16string_view text) {
    std::vector<std::u32string> lines(1);
    for (std::size_t i = 0; i < text.size();) {
        const host::CodePointRead read = host::DecodeUtf16(text.substr(i));
        i += read.length;
        const char32_t code = host::IsSurrogate(read.code) ? U'\uFFFD' : read.code;
        if (code == u'\n')
            lines.emplace_back();
        else if (code != u'\r')
            lines.back() += code;
    }
    return lines;
}

// The face is released before the library that created it. Each pointer stays null until its
// FreeType call succeeds, so a failure partway through Open frees only what was created.
struct BoxFont::Faces {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Faces() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Sizes outside 1..512 are refused. The pattern gets the pixel size and both substitution passes
// before FcFontMatch, so the match reflects the configuration and defaults.
std::unique_ptr<BoxFont> BoxFont::Open(int pixel_size) {
    if (pixel_size < 1 || pixel_size > 512) return nullptr;
    // fontconfig's own choice of the sans face, as any desktop program's text gets it.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) return nullptr;
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixel_size);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    auto faces = std::make_unique<Faces>();
    // `file` points into `match`'s storage, which is why `match` is destroyed only after
    // FT_New_Face has read it.
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    ok = ok && FT_Init_FreeType(&faces->library) == 0 &&
         FT_New_Face(faces->library, reinterpret_cast<const char*>(file), index, &faces->face) == 0 &&
         FT_Set_Pixel_Sizes(faces->face, 0, static_cast<FT_UInt>(pixel_size)) == 0;
    FcPatternDestroy(match);
    if (!ok) return nullptr;
    // Metrics are 26.6 fixed point and the descender is negative, so it is negated and both are
    // rounded up. Example: ascender 1000 gives (1000+63)>>6 = 16 pixels.
    const FT_Size_Metrics& metrics = faces->face->size->metrics;
    const int ascent = CeilPixels(metrics.ascender), descent = CeilPixels(-metrics.descender);
    return std::unique_ptr<BoxFont>(new BoxFont(std::move(faces), ascent, std::max(0, descent)));
}

BoxFont::BoxFont(std::unique_ptr<Faces> faces, int ascent, int descent)
    : faces_(std::move(faces)), ascent_(ascent), descent_(descent) {}

BoxFont::~BoxFont() = default;

// Caches one glyph per code point. The map entry is created before loading, so a failed load stays
// cached as an empty glyph with advance 0 and is not retried. std::map nodes never move, so
// returned references stay valid.
const BoxFont::Glyph& BoxFont::GlyphFor(char32_t code) {
    if (auto it = glyphs_.find(code); it != glyphs_.end()) return it->second;
    Glyph& glyph = glyphs_[code];
    FT_Face face = faces_->face;
    // Hinted lightly, as desktop text is: crisp stems, the face's own shapes and spacing.
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return glyph;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The advance is rounded to the nearest pixel: 440 (6.875 px) gives (440+32)>>6 = 7.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Only 8-bit grey bitmaps are copied; any other mode keeps the advance but draws nothing.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256) return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
    // Copied row by row because the bitmap's pitch may be wider than its width.
    for (int y = 0; y < glyph.rows; ++y)
        std::copy_n(bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch, glyph.width,
                    glyph.coverage.begin() + static_cast<std::ptrdiff_t>(y) * glyph.width);
    return glyph;
}

// The width is the sum of rounded advances, with no kerning.
int BoxFont::TextWidth(std::u32string_view text) {
    int width = 0;
    for (char32_t code : text) width += GlyphFor(code).advance;
    return width;
}

// `top` counts rows above the baseline, so glyph row gy lands at baseline - top + gy. Pixels are
// clipped one by one, and zero coverage is skipped.
void BoxFont::Draw(host::Image& image, int x, int baseline, std::u32string_view text, uint32_t ink) {
    for (char32_t code : text) {
        const Glyph& glyph = GlyphFor(code);
        for (int gy = 0; gy < glyph.rows; ++gy) {
            const int y = baseline - glyph.top + gy;
            if (y < 0 || y >= image.height) continue;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int px = x + glyph.left + gx;
                const unsigned coverage = glyph.coverage[static_cast<std::size_t>(gy) * glyph.width + gx];
                if (px < 0 || px >= image.width || coverage == 0) continue;
                uint32_t& pixel = image.At(px, y);
                pixel = Blend(pixel, ink, coverage);
            }
        }
        x += glyph.advance;
    }
}

// The low four bits of the type pick the buttons; any value other than MB_OK and MB_YESNO gets OK
// and Cancel. The scale is clamped to 1..8.
BoxPicture::BoxPicture(const MessageBoxRequest& request, BoxFont& font, int scale)
    : font_(font), scale_(std::clamp(scale, 1, 8)), id_(request.id), lines_(SplitLines(request.text)) {
    switch (request.type & 0x0F) {
        case MB_OK: buttons_ = {{U"OK", BoxAnswer::Ok}}; break;
        case MB_YESNO: buttons_ = {{U"Yes", BoxAnswer::Ok}, {U"No", BoxAnswer::Cancel}}; break;
        default: buttons_ = {{U"OK", BoxAnswer::Ok}, {U"Cancel", BoxAnswer::Cancel}}; break;
    }
    // Focus starts on the second button only when the default answer is Cancel and a second button
    // exists.
    focused_ = (DefaultAnswer(request.type) == BoxAnswer::Cancel && buttons_.size() > 1) ? 1 : 0;

    const int s = scale_;
    // A line is ascent plus descent plus 2*s pixels; a button adds 12*s on top of that.
    const int line_height = font_.ascent() + font_.descent() + 2 * s;
    const int button_height = line_height + 12 * s;
    int text_width = 0;
    for (const std::u32string& line : lines_) text_width = std::max(text_width, font_.TextWidth(line));
    int buttons_width = 0;
    for (Button& b : buttons_) {
        b.width = std::max(kMinButtonWidth * s, font_.TextWidth(b.label) + 24 * s);
        b.height = button_height;
        // A gap is added only before buttons after the first. Example at s=1 with two 80-wide
        // buttons: 80 + (80 + 10) = 170.
        buttons_width += b.width + (buttons_width ? kButtonGap * s : 0);
    }
    // Whole points on both sides: a compositor takes only buffers that divide by their scale.
    auto whole_points = [s](long pixels) { return static_cast<int>(std::min<long>((pixels + s - 1) / s * s, kMaxSide / s * s)); };
    const int width = whole_points(std::max(std::max(text_width, buttons_width) + 2 * kPadding * s, kMinWidth * s));
    // Three paddings: above the text, between the text and the buttons, and below the buttons.
    const int height =
        whole_points(3L * kPadding * s + static_cast<long>(lines_.size()) * line_height + button_height);
    // Buttons share one row, centred horizontally, with their bottom edge kPadding*s above the
    // picture's bottom.
    int x = (width - buttons_width) / 2;
    for (Button& b : buttons_) {
        b.x = x;
        b.y = height - kPadding * s - button_height;
        x += b.width + kButtonGap * s;
    }
    picture_ = host::Image(width, height, kFace);
    Draw();
}

// Rectangles are half-open. Returns -1 when no button contains the point, which is what Press and
// Release pass on as "none".
int BoxPicture::ButtonAt(int x, int y) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return static_cast<int>(i);
    }
    return -1;
}

// Repaints everything from the face colour: first the text, then each button. Each button is a
// frame-coloured rectangle overlaid by an inner rectangle inset by the border, which is 2*s when
// the button is focused. Baselines start at padding plus ascent.
void BoxPicture::Draw() {
    std::fill(picture_.pixels.begin(), picture_.pixels.end(), kFace);
    const int s = scale_;
    const int line_height = font_.ascent() + font_.descent() + 2 * s;
    int y = kPadding * s + font_.ascent();
    for (const std::u32string& line : lines_) {
        font_.Draw(picture_, kPadding * s, y, line, kInk);
        y += line_height;
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        const bool has_focus = i == focused_;
        const int border = (has_focus ? 2 : 1) * s;
        FillRect(picture_, b.x, b.y, b.width, b.height, has_focus ? kFocus : kFrame);
        FillRect(picture_, b.x + border, b.y + border, b.width - 2 * border, b.height - 2 * border,
                 static_cast<int>(i) == press_.held() ? kPressed : kButton);
        const int label_x = b.x + (b.width - font_.TextWidth(b.label)) / 2;
        // Centres the ascent-plus-descent box within the button, then moves down by the ascent to
        // reach the baseline.
        const int label_y = b.y + (b.height - font_.ascent() - font_.descent()) / 2 + font_.ascent();
        font_.Draw(picture_, label_x, label_y, b.label, kInk);
    }
    ++version_;
}

std::optional<BoxAnswer> BoxPicture::Key(BoxKey key) {
    switch (key) {
        // Answers without redrawing; the caller closes the box.
        case BoxKey::Press: return buttons_[focused_].answer;
        case BoxKey::Escape: return EscapeAnswer();
        case BoxKey::Next: focused_ = (focused_ + 1) % buttons_.size(); break;
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping below 0.
        // Example: two buttons, focus 0, Previous gives (0+2-1)%2 = 1.
        case BoxKey::Previous: focused_ = (focused_ + buttons_.size() - 1) % buttons_.size(); break;
        case BoxKey::Other: return std::nullopt;
    }
    Draw();
    return std::nullopt;
}

void BoxPicture::Press(int x, int y) {
    press_.Down(ButtonAt(x, y));
    // Redraws only when the press landed on a button, so its pressed colour shows.
    if (press_.held() >= 0) Draw();
}

std::optional<BoxAnswer> BoxPicture::Release(int x, int y) {
    // Read before Up is called, so a press that ends without an answer still redraws and erases
    // its pressed look.
    const bool held = press_.held() >= 0;
    if (const std::optional<int> button = press_.Up(ButtonAt(x, y)))
        return buttons_[static_cast<std::size_t>(*button)].answer;
    if (held) Draw();  // no longer drawn pressed
    return std::nullopt;
}

}  // namespace host::views::box
