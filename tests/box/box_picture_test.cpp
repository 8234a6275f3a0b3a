// tests/box: the message box's picture the windowed views share: its buttons and their
// answers to keys and clicks, its text in anti-aliased shades, and its size at scale 2.
#include "host/views/box/box_picture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using host::BoxAnswer;
using host::views::box::BoxFont;
using host::views::box::BoxKey;
using host::views::box::BoxPicture;
using host::views::box::SplitLines;

class BoxPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        font_ = BoxFont::Open(14);
        ASSERT_NE(font_, nullptr) << "no sans face from fontconfig";
    }
    static host::MessageBoxRequest Request(unsigned type, std::u16string text = u"Free memory\n\n12.3 MB of 64.0 MB") {
        host::MessageBoxRequest r;
        r.id = 7;
        r.caption = u"Vantlow Ver.0.32";
        r.text = std::move(text);
        r.type = type;
        return r;
    }
    std::unique_ptr<BoxFont> font_;
};

constexpr uint32_t kFace = 0x00F0F0F0;  // the box's background

// The centre of the picture's row of buttons, found by the focus frame's colour.
struct Found {
    int x = -1, y = -1;
};
Found FocusFrame(const host::Image& picture) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.At(x, y) == 0x00C06020u) return {x, y};
    return {};
}

TEST_F(BoxPictureTest, KeysAnswerAsTheFocusedButtonAndMoveTheFocus) {
    struct Case {
        unsigned type;
        std::vector<BoxKey> keys;
        std::optional<BoxAnswer> answer;
    };
    const Case cases[] = {
        {MB_OK, {BoxKey::Press}, BoxAnswer::Ok},
        {MB_OK, {BoxKey::Escape}, BoxAnswer::Ok},  // OK alone: closing means OK
        {MB_OKCANCEL, {BoxKey::Press}, BoxAnswer::Ok},
        {MB_OKCANCEL, {BoxKey::Escape}, BoxAnswer::Cancel},
        {MB_OKCANCEL, {BoxKey::Next, BoxKey::Press}, BoxAnswer::Cancel},
        {MB_OKCANCEL, {BoxKey::Next, BoxKey::Next, BoxKey::Press}, BoxAnswer::Ok},
        {MB_OKCANCEL, {BoxKey::Previous, BoxKey::Press}, BoxAnswer::Cancel},
        {MB_OKCANCEL | MB_DEFBUTTON2, {BoxKey::Press}, BoxAnswer::Cancel},
        {MB_YESNO, {BoxKey::Other, BoxKey::Press}, BoxAnswer::Ok},
        {MB_YESNO | MB_DEFBUTTON2, {BoxKey::Next, BoxKey::Press}, BoxAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        BoxPicture box(Request(c.type), *font_);
        std::optional<BoxAnswer> answer;
        for (BoxKey key : c.keys) answer = box.Key(key);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(BoxPictureTest, AClickAnswersOnlyWhenReleasedOnTheButtonItPressed) {
    BoxPicture box(Request(MB_OKCANCEL), *font_);
    const Found ok = FocusFrame(box.picture());
    ASSERT_GE(ok.x, 0);
    const int x = ok.x + 10, y = ok.y + 10;  // inside the focused OK button
    // Cancel stands to the right of OK, past the box's face between them.
    const host::Image& picture = box.picture();
    int cancel_x = x;
    while (cancel_x < picture.width && picture.At(cancel_x, y) != kFace) ++cancel_x;
    while (cancel_x < picture.width && picture.At(cancel_x, y) == kFace) ++cancel_x;
    cancel_x += 10;
    ASSERT_LT(cancel_x, picture.width);

    const uint64_t before = box.version();
    box.Press(x, y);
    EXPECT_GT(box.version(), before);  // a pressed button looks pressed
    EXPECT_EQ(box.Release(x + 2000, y), std::nullopt);  // dragged off: no answer
    EXPECT_EQ(box.Release(x, y), std::nullopt);         // no press left to end
    box.Press(1, 1);                                     // outside every button
    EXPECT_EQ(box.Release(1, 1), std::nullopt);
    box.Press(x, y);
    EXPECT_EQ(box.Release(cancel_x, y), std::nullopt);  // dragged to Cancel: no answer either
    box.Press(cancel_x, y);
    EXPECT_EQ(box.Release(x, y), std::nullopt);
    box.Press(cancel_x, y);
    EXPECT_EQ(box.Release(cancel_x, y), BoxAnswer::Cancel);
    box.Press(x, y);
    EXPECT_EQ(box.Release(x, y), BoxAnswer::Ok);
}

TEST_F(BoxPictureTest, TextIsAntiAliasedAndScale2DoublesEverything) {
    BoxPicture box(Request(MB_OKCANCEL), *font_);
    std::set<uint32_t> shades(box.picture().pixels.begin(), box.picture().pixels.end());
    EXPECT_GT(shades.size(), 8u);
    EXPECT_GE(box.width(), 220);

    auto big_font = BoxFont::Open(28);
    ASSERT_NE(big_font, nullptr);
    BoxPicture big(Request(MB_OKCANCEL), *big_font, 2);
    EXPECT_EQ(big.width() % 2, 0);  // whole points: the buffer divides by its scale
    EXPECT_EQ(big.height() % 2, 0);
    EXPECT_NEAR(big.width(), 2 * box.width(), 8);
    EXPECT_NEAR(big.height(), 2 * box.height(), 8);
    const Found small = FocusFrame(box.picture()), large = FocusFrame(big.picture());
    EXPECT_NEAR(large.x, 2 * small.x, 8);
    EXPECT_NEAR(large.y, 2 * small.y, 8);
}

TEST_F(BoxPictureTest, LongOrMalformedTextStaysInsideItsBounds) {
    // Ten thousand lines and an unpaired surrogate: a bounded picture, no fault.
    std::u16string text;
    for (int i = 0; i < 10000; ++i) text += u"line\n";
    text += char16_t(0xD800);
    BoxPicture box(Request(MB_OK, text), *font_);
    EXPECT_LE(box.height(), 4096);
    EXPECT_EQ(BoxFont::Open(0), nullptr);
    EXPECT_EQ(SplitLines(u"a\r\nb\xD800").size(), 2u);
    EXPECT_EQ(SplitLines(u"a\r\nb\xD800")[1], U"b\xFFFD");
    EXPECT_EQ(SplitLines(u"\xD83D\xDE00")[0], U"\x1F600");
}

}  // namespace
