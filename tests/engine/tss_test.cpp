// The TSS host functions on the engine's TSS manager under Wine: Draw-mode
// refusals, sprite attributes (levels, map clip, parents, alpha test, blend
// and wipe modes), images loaded from files with their flags and windows,
// fills, wipes, characters drawn into a TSS image, and frames read back from
// the back buffer (a 50 % blend of white over black is 0x80 within 1).
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/dwindow.h"
#include "graphics/tssmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_hostapi.h"
#include "tests/engine/display_support.h"
#include "tests/framework/fw_support.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace {

// Runs the TSS host functions on a 320 x 240 popup window shared by the whole suite. A fresh
// TssStage is started in SetUp and stopped in TearDown, after the sprites and then the images each
// test registered are destroyed. The Image and Sprite helpers create and place handles and record
// them for that cleanup; handles made directly are pushed by hand. WriteBmp writes 24-bit BMP
// files to the temp folder, so that loading and wipes see exact pixel patterns. Rendering checks
// draw a frame through the stage and compare the back buffer's 0xRRGGBB values at chosen points
// with what the sprite setup implies.
constexpr int kW = 320, kH = 240;

// A 24-bit bottom-up BMP file of w x h from a pixel function (0xRRGGBB).
template <class F>
std::string WriteBmp(const char* leaf, int w, int h, F pixel) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + leaf;
    // Rows are padded to a multiple of four bytes: width 1 needs 3 bytes, padded to 4, and width
    // 64 needs 192.
    const int pitch = (w * 3 + 3) & ~3;
    // The 54 header bytes are a 14-byte file header and a 40-byte info header, followed by the
    // pixel rows, all zero to start.
    std::vector<uint8_t> file(54 + static_cast<size_t>(pitch) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    // Offset 2 holds the file size and offset 10 the start of the pixels; offsets 14 to 34 give
    // the info header size, width, height, one plane, 24 bits and the image size.
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    file[26] = 1;
    file[28] = 24;
    put32(34, static_cast<uint32_t>(pitch * h));
    for (int y = 0; y < h; ++y) {
        // The file is bottom-up, so image row y goes into file row h - 1 - y.
        uint8_t* row = &file[54 + static_cast<size_t>(h - 1 - y) * pitch];
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            // Bytes are stored blue, green, red, which puts the low byte of 0xRRGGBB first.
            row[3 * x] = static_cast<uint8_t>(c);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty path tells the caller that the file could not be written.
    if (f == nullptr) return "";
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

class TssFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window_ = fwtest::CreateSuiteWindow("tss functions", WS_POPUP | WS_VISIBLE, 0, kW, kH);
        ASSERT_NE(window_, nullptr);
    }
    static void TearDownTestSuite() { fwtest::DestroySuiteWindow(window_); }
    void SetUp() override { ASSERT_TRUE(stage_.Start(*window_, kW, kH)); }
    void TearDown() override {
        // Sprites go before the images they show, and then the stage removes its background and
        // the manager.
        for (ksHandle h : sprites_) kstsDestroySprite(h);
        for (ksHandle h : images_) kstsDestroyImage(h);
        stage_.Stop();
    }
    ksHandle Image(int w, int h, float r, float g, float b, float a) {
        ksHandle i = kstsCreateImage(w, h);
        EXPECT_NE(i, nullptr);
        kstsFillImage(i, r, g, b, a);
        images_.push_back(i);
        return i;
    }
    ksHandle Sprite(ksHandle image, int32_t level, int x, int y, int w = 0, int h = 0) {
        ksHandle s = kstsCreateSprite(image, level, 0);
        EXPECT_NE(s, nullptr);
        kstsSetSpritePos(s, x, y);
        // A size is set only when w is positive; otherwise the sprite keeps its created size,
        // which SpriteAttributes reads as the image's own width.
        if (w > 0) kstsSetSpriteSize(s, w, h);
        sprites_.push_back(s);
        return s;
    }
    void Frame() { ASSERT_TRUE(stage_.Render()); }
    uint32_t Px(int x, int y) const { return stage_.Px(x, y); }

    static DWindow* window_;
    enginetest::TssStage stage_;
    std::vector<ksHandle> sprites_, images_;
};
DWindow* TssFunctions::window_ = nullptr;

TEST_F(TssFunctions, DrawModeRefusesAndLeavesOutRecordsAlone) {
    ksHandle image = Image(8, 8, 1, 1, 1, 1);
    ksHandle sprite = Sprite(image, 1, 0, 0);
    // With TSS mode off every TSS function refuses, and the sprite and image made before stay
    // usable.
    VmSetTssMode(false);
    EXPECT_EQ(kstsCreateImage(8, 8), nullptr);
    EXPECT_EQ(kstsCreateSprite(image, 1, 0), nullptr);
    EXPECT_EQ(kstsLoadWipe("x.bmp"), nullptr);
    EXPECT_EQ(kstsRender(), 0);
    EXPECT_EQ(kstsRenderScreen(), 0);
    EXPECT_EQ(kstsSetSpriteLevel(sprite, 3), 0);
    KsPoint p = {77, 77};
    // The refused getters leave the caller's 77 and 55 in place.
    kstsGetSpritePos(&p, sprite);
    EXPECT_EQ(p.x, 77);
    KsSize s = {55, 55};
    kstsGetImageSize(&s, image);
    EXPECT_EQ(s.width, 55);
    EXPECT_EQ(kstsGetSpriteAlphaTest(sprite), 0.0f);
    VmSetTssMode(true);
    // Back in TSS mode the level is still 1, so the refused SetSpriteLevel changed nothing.
    EXPECT_EQ(kstsGetSpriteLevel(sprite), 1);
}

TEST_F(TssFunctions, SpriteAttributes) {
    ksHandle image = Image(32, 32, 1, 1, 1, 1);
    // A third argument of 2 creates the sprite hidden, and changing its level does not show it.
    ksHandle hidden = kstsCreateSprite(image, 3, 2);
    ASSERT_NE(hidden, nullptr);
    sprites_.push_back(hidden);
    EXPECT_EQ(kstsIsSpriteDraw(hidden), 0);
    EXPECT_EQ(kstsSetSpriteLevel(hidden, 500), 1);
    EXPECT_EQ(kstsIsSpriteDraw(hidden), 0);
    kstsSetSpriteDraw(hidden, 1);
    // The level table holds 512 entries here, so 500 fits, while -2 and 70000 are refused and the
    // level stays 500.
    EXPECT_EQ(TheTssManager().Levels().Capacity(), 512u);
    EXPECT_EQ(kstsSetSpriteLevel(hidden, 500), 1);
    EXPECT_EQ(kstsSetSpriteLevel(hidden, -2), 0);
    EXPECT_EQ(kstsSetSpriteLevel(hidden, 70000), 0);
    EXPECT_EQ(kstsGetSpriteLevel(hidden), 500);
    EXPECT_EQ(kstsCreateSprite(image, -1, 0), nullptr);
    EXPECT_EQ(kstsCreateSprite(image, -2, 0), nullptr);

    ksHandle s = Sprite(image, 1, 0, 0);
    // The map is clipped to the 32 x 32 image: x -10 becomes 0, the span to x 40 is cut to width
    // 32, and height 20 fits.
    kstsSetSpriteMap(s, -10, 0, 50, 20);
    KsRect map = {};
    kstsGetSpriteMap(&map, s);
    EXPECT_EQ(map.x, 0);
    EXPECT_EQ(map.y, 0);
    EXPECT_EQ(map.width, 32);
    EXPECT_EQ(map.height, 20);

    kstsSetSpriteAlphaTest(s, 0.5f);
    // The threshold is kept in steps of 1/255: 0.5 reads back as 128 steps, and 0.003 reads back
    // as 0.
    EXPECT_FLOAT_EQ(kstsGetSpriteAlphaTest(s), 128 * 0.003921569f);
    kstsSetSpriteAlphaTest(s, 0.003f);
    EXPECT_EQ(kstsGetSpriteAlphaTest(s), 0.0f);
    kstsSetSpriteBlend(s, 3);
    // Blend mode 8 is ignored, so the earlier mode 3 remains.
    kstsSetSpriteBlend(s, 8);
    EXPECT_EQ(kstsGetSpriteBlend(s), 3);

    ksHandle parent = Sprite(image, 1, 100, 50);
    ksHandle child = Sprite(image, 1, 5, 5);
    kstsConnectSprite(child, parent);
    KsPoint abs = {};
    kstsGetSpriteAbsPos(&abs, child);
    // The absolute position adds the parent's: 100 + 5 and 50 + 5.
    EXPECT_EQ(abs.x, 105);
    EXPECT_EQ(abs.y, 55);
    kstsConnectSprite(child, nullptr);
    kstsGetSpriteAbsPos(&abs, child);
    // Disconnecting with null leaves the child at its own position of 5.
    EXPECT_EQ(abs.x, 5);
    KsSize size = {};
    kstsGetSpriteSize(&size, s);
    EXPECT_EQ(size.width, 32);
}

TEST_F(TssFunctions, HalfBlendRotationLevelsAndWipeRenderAsExpected) {
    // White at half alpha over black, blend mode 1.
    ksHandle white = Image(8, 8, 1, 1, 1, 1);
    ksHandle half = Sprite(white, 2, 10, 10, 40, 40);
    kstsSetSpriteBlend(half, 1);
    // All four corner colours get alpha 0.5, so blend mode 1 halves the white over the black
    // background.
    for (int c = 0; c < 4; ++c) kstsSetSpriteColorA(half, c, 0.5f);
    // Red under green at a lower level; then the red one moves on top.
    ksHandle red = Sprite(Image(4, 4, 1, 0, 0, 1), 5, 100, 10, 20, 20);
    // Red at level 5 covers green at level 4, so (110, 20) shows red until green moves to level 6.
    ksHandle green = Sprite(Image(4, 4, 0, 1, 0, 1), 4, 100, 10, 20, 20);
    // A 40 x 10 bar turned a quarter about its centre.
    ksHandle bar = Sprite(Image(4, 4, 0, 0, 1, 1), 3, 200, 100, 40, 10);
    // Turning about the centre (220, 105) makes the 40 x 10 bar 10 x 40, covering about x 215 to
    // 225 and y 85 to 125: (220, 88) is blue and (202, 105) is background.
    kstsSetSpritePivot(bar, 0.5f, 0.5f);
    kstsRotateSpriteZ(bar, 90.0f);
    Frame();
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((Px(30, 30) >> shift) & 0xFF), 0x80, 1);
    EXPECT_EQ(Px(110, 20), 0xFF0000u);
    EXPECT_EQ(Px(220, 88), 0x0000FFu);
    EXPECT_EQ(Px(202, 105), 0u);
    EXPECT_EQ(kstsSetSpriteLevel(green, 6), 1);
    // Undoing the rotation puts the bar back across (202, 105).
    kstsRotateSpriteNone(bar);
    Frame();
    EXPECT_EQ(Px(110, 20), 0x00FF00u);
    EXPECT_EQ(Px(202, 105), 0x0000FFu);
    (void)red;

    // A wipe from a file: green 0 on the left half, 255 on the right.
    const std::string path = WriteBmp("ks_tss_wipe.bmp", 64, 64, [](int x, int) {
        return x < 32 ? 0x000000u : 0x00FF00u;
    });
    ksHandle wipe = kstsLoadWipe(path.c_str());
    ASSERT_NE(wipe, nullptr);
    ksHandle cut = Sprite(white, 7, 0, 120, 64, 64);
    kstsSetSpriteBlend(cut, 1);
    kstsSetSpriteWipe(cut, wipe, 0);
    // At level 0.5 with mode 0, the left half (green 0) is cut away and the right half shows the
    // white sprite.
    kstsSetWipeLevel(wipe, 0.5f);
    Frame();
    EXPECT_EQ(Px(10, 130), 0u);
    EXPECT_EQ(Px(50, 130), 0xFFFFFFu);
    kstsSetSpriteWipe(cut, wipe, 2);  // ignored
    // Mode 1 reverses which half is cut.
    kstsSetSpriteWipe(cut, wipe, 1);
    Frame();
    EXPECT_EQ(Px(10, 130), 0xFFFFFFu);
    EXPECT_EQ(Px(50, 130), 0u);
    kstsDestroyWipe(wipe);  // the sprite keeps it
    Frame();
    // The right half stays cut after DestroyWipe.
    EXPECT_EQ(Px(50, 130), 0u);
    kstsSetSpriteWipe(cut, nullptr, 0);
    Frame();
    // Clearing the wipe with null shows the whole sprite again.
    EXPECT_EQ(Px(50, 130), 0xFFFFFFu);
    std::remove(path.c_str());
}

TEST_F(TssFunctions, LoadedImagesFollowTheirFlagsAndWindows) {
    // 256 x 64: left half red, right half a mask black on top rows, white below.
    const std::string path = WriteBmp("ks_tss_load.bmp", 256, 64, [](int x, int y) {
        if (x < 128) return 0xFF0000u;
        return y < 32 ? 0x000000u : 0xFFFFFFu;
    });
    // With flag 2 the 256-wide file becomes a 128-wide image whose right half is its mask, as
    // GetImageSize2 shows, seen through a 32 x 64 window.
    ksHandle paged = kstsLoadImage(-4, 0, path.c_str(), 2);
    ASSERT_NE(paged, nullptr);
    images_.push_back(paged);
    KsSize size = {};
    kstsGetImageSize(&size, paged);
    EXPECT_EQ(size.width, 32);
    EXPECT_EQ(size.height, 64);
    kstsGetImageSize2(&size, paged);
    EXPECT_EQ(size.width, 128);
    // A window start of 200 is clamped to 96, which is 128 - 32, the last start where a 32-wide
    // window fits.
    kstsSetImagePos(paged, 200, 0);
    EXPECT_EQ(DRefPtr<DObject>(HostCellObject(paged, KS_CELL_TSS_IMAGE, "t"))
                  .StaticCast<DtssImage>()
                  ->WindowPos()
                  .x,
              96);
    ksHandle s = Sprite(paged, 1, 10, 10);
    kstsSetSpriteBlend(s, 1);
    Frame();
    // Black in the mask half is opaque, white transparent.
    EXPECT_EQ(Px(20, 20), 0xFF0000u);
    EXPECT_EQ(Px(20, 60), 0u);
    // Without flags everything is opaque.
    ksHandle opaque = kstsLoadImage(0, 0, path.c_str(), 0);
    ASSERT_NE(opaque, nullptr);
    images_.push_back(opaque);
    kstsGetImageSize(&size, opaque);
    // Without flags the whole 256-pixel width is the image.
    EXPECT_EQ(size.width, 256);
    const std::string thin = WriteBmp("ks_tss_thin.bmp", 1, 4, [](int, int) { return 0u; });
    // A 1-pixel-wide file with flag 2 is refused, and so is a missing file.
    EXPECT_EQ(kstsLoadImage(0, 0, thin.c_str(), 2), nullptr);
    EXPECT_EQ(kstsLoadImage(0, 0, "no such file.bmp", 0), nullptr);
    std::remove(path.c_str());
    std::remove(thin.c_str());
}

TEST_F(TssFunctions, FillsDynamicImagesAndText) {
    ksHandle image = Image(64, 32, 0, 0, 0, 1);
    // A negative width fills nothing.
    kstsFillImageRect(image, 8, 8, -5, 10, 1, 1, 1, 1);  // nothing
    // The rect from x 48 is cut at the 64-pixel border, so x 48 to 63 turn white and (64, 10) lies
    // past the image.
    kstsFillImageRect(image, 48, 0, 100, 100, 1, 1, 1, 1);  // cut at the border
    ksHandle s = Sprite(image, 1, 0, 0);
    Frame();
    EXPECT_EQ(Px(10, 10), 0u);
    EXPECT_EQ(Px(50, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(64, 10), 0u);

    ksHandle dyn = kstsCreateDynamicImage(64, 64);
    ASSERT_NE(dyn, nullptr);
    images_.push_back(dyn);
    // A new dynamic image reports lost once and then 0; the plain image reports 0.
    EXPECT_EQ(kstsIsImageLost(dyn), 1);
    EXPECT_EQ(kstsIsImageLost(dyn), 0);
    EXPECT_EQ(kstsIsImageLost(image), 0);

    // A character drawn into the alpha of a white, transparent image shows
    // through blend mode 1 as white text on black.
    ksHandle text = Image(64, 64, 1, 1, 1, 0);
    ksHandle charSet = ksCreateChar("ＭＳ ゴシック", 48, 4, 0, 1, 0);
    ASSERT_NE(charSet, nullptr);
    // Rendering 'A' must succeed before the set can be drawn into either image.
    ASSERT_EQ(ksRenderChar(charSet, 'A'), 1);
    kstsDrawChar(text, 8, 8, charSet);
    kstsDrawChar(dyn, 8, 8, charSet);  // nothing on a dynamic image
    ksHandle shown = Sprite(text, 2, 200, 100);
    kstsSetSpriteBlend(shown, 1);
    Frame();
    int white = 0;
    for (int y = 100; y < 164; ++y) {
        for (int x = 200; x < 264; ++x) white += Px(x, y) == 0xFFFFFFu;
    }
    // The glyph must give more than 50 white pixels but fewer than half of the 64 x 64 area, so
    // neither an empty box nor a filled one passes.
    EXPECT_GT(white, 50);
    EXPECT_LT(white, 64 * 64 / 2);
    ksDestroyChar(charSet);
    (void)s;
}

}  // namespace
