// The text and anti-aliased character host functions in Draw mode: text
// objects and layout state on image objects, output into 16-bit images,
// character sets drawn into alpha planes, and the refusals.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "blit/dhal.h"
#include "graphics/cimage.h"
#include "graphics/dscreenimages.h"
#include "graphics/dtextrenderer.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_hostapi.h"
#include "hostapi/ks_text.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace {

// Exercises the Draw-mode text and character host functions against one 200 x 60 RGB565 sprite,
// wrapped in a CImage and handed out as an image cell handle. SetUp brings up the display layer
// and the text renderer before the image exists. TearDown releases them in the opposite order,
// after the cell and both references are dropped. Tests read results through the getters on the
// handle, or directly from the CImage fields and the sprite's pixels and alpha plane. The plain
// TEST cases check the pure mapping functions without any of this state.
class TextFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // The display layer starts in RGB565 so the list and sprite below share the 16-bit format
        // that Ink compares against.
        ASSERT_TRUE(DhalInit(DPF_RGB565));
        ASSERT_TRUE(DGetTextRenderer().Init());
        // Draw mode is set at both ends of each test because one test turns TSS mode on and the
        // setting is not tied to the fixture.
        VmSetTssMode(false);
        list_.SetImageFormat(DPF_RGB565);
        sprite_ = list_.CreateImage(200, 60);
        ASSERT_TRUE(sprite_);
        // Clearing to 0 lets Ink count only what text output adds.
        sprite_->Fill16(0);
        DRefPtr<CImage> image;
        image.Create(1);
        ASSERT_TRUE(image->Attach(sprite_));
        // The cell holds the CImage, and imageObject_ keeps a second reference so tests can read
        // textColor and textFormat directly.
        image_ = HostNewCell(KS_CELL_IMAGE, DRefPtr<DObject>(image));
        imageObject_ = image;
        ASSERT_NE(image_, nullptr);
    }
    void TearDown() override {
        HostDestroyCell(image_, KS_CELL_IMAGE, "test");
        imageObject_ = DRefPtr<CImage>();
        sprite_ = DRefPtr<DSpriteImage>();
        DGetTextRenderer().Exit();
        VmSetTssMode(false);
        DhalRelease();
    }
    // Counts every pixel equal to the given 16-bit value by scanning all rows and columns; after
    // the clear to 0, a non-zero colour counts only drawn ink.
    int Ink(uint16_t colour) {
        int n = 0;
        for (int y = 0; y < sprite_->GetHeight(); ++y)
            for (int x = 0; x < sprite_->GetWidth(); ++x)
                n += sprite_->GetPixel(x, y) == colour;
        return n;
    }

    DScreenImageList list_;
    DRefPtr<DSpriteImage> sprite_;
    DRefPtr<CImage> imageObject_;
    ksHandle image_ = nullptr;
};

// Each case pairs input bits with the expected flag word; 0x03 yields the same flags as 0x01, and
// 0x110 the same as 0x10.
TEST(TextRules, LayoutBits) {
    const struct {
        int32_t bits;
        uint32_t flags;
    } cases[] = {{0, 0x12}, {0x10, 530}, {0x01, 0x14}, {0x0A, 0x48}, {0x30, 0x92},
                 {0x50, 0x112}, {0x03, 0x14}, {0x0C, 0x22}, {0x110, 530}};
    for (const auto& c : cases)
        EXPECT_EQ(KsTextLayoutFlags(c.bits), c.flags) << c.bits;
}

TEST(TextRules, WeightClasses) {
    // Classes 0 to 8 give (class + 1) * 100, for example 3 gives 400 and 6 gives 700; out-of-range
    // classes such as 9 or -1 fall back to 400.
    EXPECT_EQ(KsWeightOfClass(0), 100);
    EXPECT_EQ(KsWeightOfClass(3), 400);
    EXPECT_EQ(KsWeightOfClass(6), 700);
    EXPECT_EQ(KsWeightOfClass(8), 900);
    EXPECT_EQ(KsWeightOfClass(9), 400);
    EXPECT_EQ(KsWeightOfClass(-1), 400);
}

TEST(TextRules, CharSetFlags) {
    EXPECT_EQ(KsCharSetFlags(0, false, false), DAA_GRAY4 | DAA_OUT5);
    EXPECT_EQ(KsCharSetFlags(1, false, false), DAA_BITMAP | DAA_OUT5);
    EXPECT_EQ(KsCharSetFlags(2, false, false), DAA_GRAY2 | DAA_OUT5);
    EXPECT_EQ(KsCharSetFlags(8, false, false), 0u | DAA_OUT5);
    // Setting both 0x10 and 0x20 selects the table mode.
    EXPECT_EQ(KsCharSetFlags(0x10 | 0x20, false, false), DAA_TABLE | DAA_OUT5);
    EXPECT_EQ(KsCharSetFlags(0, true, false) & (DAA_OUT4 | DAA_OUT5), 0u);  // BGRA: 8 bits
    EXPECT_EQ(KsCharSetFlags(0, true, true) & (DAA_OUT4 | DAA_OUT5), DAA_OUT4);  // ARGB4444
}

TEST_F(TextFunctions, StateAndColour) {
    KsRect rect = {-1, -1, -1, -1};
    ksGetTextRect(&rect, image_);
    EXPECT_EQ(rect.width, 200);
    EXPECT_EQ(rect.height, 60);
    // Arguments are x, y, width and height, as the checks on x and height show.
    ksSetTextRect(image_, 5, 6, 70, 80);
    ksGetTextRect(&rect, image_);
    EXPECT_EQ(rect.x, 5);
    EXPECT_EQ(rect.height, 80);
    ksSetTextPos(image_, 3, 4);
    KsPoint pos = {};
    ksGetTextPos(&pos, image_);
    EXPECT_EQ(pos.x, 3);
    EXPECT_EQ(pos.y, 4);
    ksSetTextColor(image_, 31, 31, 31);
    // Each 5-bit channel is packed into the 16-bit word with green shifted by 6 rather than 5, so
    // green 31 fills the six-bit RGB565 green field as 62.
    EXPECT_EQ(imageObject_->textColor, (31 << 11 | 31 << 6 | 31));
    KsColor colour = {};
    ksGetTextColor(&colour, image_);
    EXPECT_EQ(colour.r, 31);
    EXPECT_EQ(colour.g, 31);
    EXPECT_EQ(colour.b, 31);
    ksSetTextLayout(image_, 0x0A);
    EXPECT_EQ(imageObject_->textFormat, 0x48u);
    // A handle of another family or none changes nothing and writes nothing.
    KsRect untouched = {7, 7, 7, 7};
    ksGetTextRect(&untouched, nullptr);
    EXPECT_EQ(untouched.x, 7);
}

TEST_F(TextFunctions, OutputAdvancesInTextMode) {
    ksHandle text = ksCreateText(16, 3);
    ASSERT_NE(text, nullptr);
    ksSetTextColor(image_, 31, 0, 0);
    // Mode 1 makes each output move the text position down by the height it returns, which the
    // checks on pos.y rely on.
    ksSetTextMode(image_, 1);
    const int32_t h1 = ksOutputText(image_, text, "ABC");
    EXPECT_GT(h1, 0);
    KsPoint pos = {};
    ksGetTextPos(&pos, image_);
    EXPECT_EQ(pos.y, h1);
    KsSize out = {};
    ksGetTextOutSize(&out, text);
    EXPECT_EQ(out.height, h1);
    EXPECT_GT(out.width, 0);
    const int32_t h2 = ksOutputText(image_, text, "漢字");
    ksGetTextPos(&pos, image_);
    EXPECT_EQ(pos.y, h1 + h2);
    // 31 << 11 is pure red in RGB565; more than 20 such pixels shows that both outputs drew.
    EXPECT_GT(Ink(31 << 11), 20);
    KsSize extent = {};
    ksGetTextExtent(&extent, text, "ABC");
    EXPECT_EQ(extent.height, h1);
    EXPECT_EQ(ksOutputTextPos(image_, 0, 0, text, "x"), h1);
    // Near the largest position the advance stops there instead of wrapping.
    EXPECT_EQ(ksOutputTextPos(image_, 0, INT32_MAX - 3, text, "x"), h1);
    ksGetTextPos(&pos, image_);
    EXPECT_EQ(pos.y, INT32_MAX);
    ksDestroyText(text);
    // The handle no longer exists, so output is refused with 0.
    EXPECT_EQ(ksOutputText(image_, text, "gone"), 0);  // a destroyed handle
}

TEST_F(TextFunctions, TssModeRefusesTextObjects) {
    VmSetTssMode(true);
    // With TSS mode on, creation fails, and the rect getter below leaves its output untouched.
    EXPECT_EQ(ksCreateText(16, 3), nullptr);
    KsRect rect = {9, 9, 9, 9};
    ksGetTextRect(&rect, image_);
    EXPECT_EQ(rect.x, 9);
}

TEST_F(TextFunctions, CharactersIntoTheAlphaPlane) {
    ksHandle set = ksCreateChar("ＭＳ ゴシック", 24, 3, 0, 1, 0);
    ASSERT_NE(set, nullptr);
    EXPECT_GT(ksGetCharHeight(set), 0);
    // 0xFFFF and 0x10000 both render nothing and return 0, while a real character code returns 1.
    EXPECT_EQ(ksRenderChar(set, 0xFFFF), 0);
    EXPECT_EQ(ksRenderChar(set, 0x10000), 0);
    ASSERT_EQ(ksRenderChar(set, 0x8A6D), 1);  // 確
    KsSize box = {};
    // The getter returns the pointer it was given.
    EXPECT_EQ(ksGetCharBoxSize(&box, set), &box);
    EXPECT_GT(box.width, 0);
    KsPoint feed = {};
    ksGetCharFeedSize(&feed, set);
    EXPECT_GT(feed.x, 0);
    // No alpha plane: nothing happens.
    ksDrawChar(image_, 0, 0, set);
    ASSERT_TRUE(sprite_->EnableAlpha(true));
    uint8_t* plane = sprite_->GetAlphaPlane().Get();
    // Filling with 31 marks every pixel as untouched, so the ones the draw sets to 0 can be
    // counted.
    std::fill(plane, plane + 200 * 60, 31);
    ksDrawChar(image_, 10, 5, set);
    int opaque = 0;
    for (int i = 0; i < 200 * 60; ++i)
        opaque += plane[i] == 0;
    EXPECT_GT(opaque, 5);  // fully covered pixels write 0
    // The draw starts at (10, 5), so the top-left pixel keeps 31.
    EXPECT_EQ(plane[0], 31);
    // The full-width space renders as an empty glyph.
    EXPECT_EQ(ksRenderChar(set, 0x8140), 1);
    ksGetCharBoxSize(&box, set);
    EXPECT_EQ(box.width, 0);
    ksDestroyChar(set);
    EXPECT_EQ(ksRenderChar(set, 'A'), 0);
}

TEST_F(TextFunctions, LongFaceIsCut) {
    const char face[] = "0123456789012345678901234567890123456789";
    // A face name 40 characters long must still give a set rather than a refusal.
    ksHandle set = ksCreateChar(face, 16, 3, 0, 0, 0x21);
    ASSERT_NE(set, nullptr);  // Wine substitutes a face it has
    ksDestroyChar(set);
}

}  // namespace
