// The image drawing host functions in Draw mode: blit modes from the flags,
// stretches and rotation, mirrors, wipe blits with their thresholds, fills,
// lines, pixels outside the image ignored, and the changed flag.
#include <windows.h>

#include <gtest/gtest.h>

#include "blit/dhal.h"
#include "graphics/cimage.h"
#include "graphics/dscreenimages.h"
#include "graphics/dwipe.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_hostapi.h"
#include "tests/engine/display_support.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace {

// Each test runs once for each pixel format listed in INSTANTIATE_TEST_SUITE_P, on a black 8 × 6
// destination and a black 4 × 4 source, both held in image cells.
class DrawFunctions : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        format_ = GetParam();
        // DhalInit and the list's image format must both get the test's format, so that images and
        // the packed colours of Pack agree.
        ASSERT_TRUE(DhalInit(format_));
        VmSetTssMode(false);
        list_.SetImageFormat(format_);
        dest_ = Make(8, 6, &destHandle_);
        source_ = Make(4, 4, &sourceHandle_);
    }
    void TearDown() override {
        // Cells are destroyed and the sprite references dropped before DhalRelease, the reverse
        // order of SetUp.
        for (ksHandle h : {destHandle_, sourceHandle_})
            HostDestroyCell(h, KS_CELL_IMAGE, "test");
        if (wipeHandle_)
            HostDestroyCell(wipeHandle_, KS_CELL_WIPE, "test");
        dest_ = source_ = DRefPtr<DSpriteImage>();
        DhalRelease();
    }
    // NewImageCell records a test failure when the list gives no image.
    DRefPtr<DSpriteImage> Make(int w, int h, ksHandle* handle) {
        DRefPtr<DSpriteImage> sprite = list_.CreateImage(w, h);
        if (sprite)
            sprite->Fill(0, 0, 0);
        *handle = enginetest::NewImageCell(sprite);
        return sprite;
    }
    // Expected pixels are built with the same packing the format uses, so one test holds for both
    // formats.
    uint16_t Pack(int r, int g, int b) const { return DimgPackColor16(format_, r, g, b); }
    uint32_t At(int x, int y) const { return dest_->GetPixel(x, y); }
    // Bit 4 of the flags is the changed flag that the drawing functions set.
    bool Changed() const { return (dest_->GetFlags() & 4u) != 0; }
    void ClearChanged() { dest_->SetFlags(dest_->GetFlags() & ~4u); }

    int32_t format_ = DPF_RGB565;
    DScreenImageList list_;
    DRefPtr<DSpriteImage> dest_, source_;
    ksHandle destHandle_ = nullptr, sourceHandle_ = nullptr, wipeHandle_ = nullptr;
};

TEST_P(DrawFunctions, FillsLinesAndPixels) {
    ksFillImage(destHandle_, 1, 2, 3);
    EXPECT_EQ(At(7, 5), Pack(1, 2, 3));
    EXPECT_TRUE(Changed());
    // The rect starts at (-2, -2) and is 4 wide, so it covers only x and y 0..1 after clipping:
    // (1, 1) turns red while (2, 2) keeps the earlier fill.
    ksFillImageRect(destHandle_, -2, -2, 4, 4, 31, 0, 0);
    EXPECT_EQ(At(1, 1), Pack(31, 0, 0));
    EXPECT_EQ(At(2, 2), Pack(1, 2, 3));
    ksDrawImageLine(destHandle_, 0, 5, 7, 5, 0, 31, 0);
    EXPECT_EQ(At(4, 5), Pack(0, 31, 0));
    ClearChanged();
    ksPutImageColor(destHandle_, 3, 3, 31, 31, 31);
    EXPECT_TRUE(Changed());
    KsColor c = {};
    ksGetImageColor(&c, destHandle_, 3, 3);
    EXPECT_EQ(c.r, 31);
    EXPECT_EQ(c.g, 31);
    EXPECT_EQ(c.b, 31);
    // Outside the image: nothing written, the output left alone.
    for (auto p : {std::pair<int, int>{-1, 0}, {8, 0}, {0, 6}, {0x7FFFFFFF, -0x7FFFFFFF}}) {
        ksPutImageColor(destHandle_, p.first, p.second, 5, 5, 5);
        // The 9s show that ksGetImageColor leaves its output alone when the point is outside.
        KsColor untouched = {9, 9, 9};
        ksGetImageColor(&untouched, destHandle_, p.first, p.second);
        EXPECT_EQ(untouched.r, 9);
    }
    // (0, 0) is still red from the rect fill, so none of the outside writes landed clamped or
    // wrapped onto the image.
    EXPECT_EQ(At(0, 0), Pack(31, 0, 0));
}

TEST_P(DrawFunctions, BltFlagsSwitchKeyAndBlendOff) {
    source_->Fill(0, 0, 31);
    source_->PutColor(1, 1, 31, 0, 31);
    // Magenta is the colour key, so the single magenta pixel at (1, 1) is the one that shows
    // whether the key applies.
    source_->SetTrans(true, 31, 0, 31);
    ksFillImage(destHandle_, 0, 31, 0);
    ksBltImage(destHandle_, 0, 0, 4, 4, sourceHandle_, 0, 0, 0);  // key honoured
    EXPECT_EQ(At(1, 1), Pack(0, 31, 0));
    EXPECT_EQ(At(0, 0), Pack(0, 0, 31));
    ksBltImage(destHandle_, 0, 0, 4, 4, sourceHandle_, 0, 0, 3);  // everything copied
    EXPECT_EQ(At(1, 1), Pack(31, 0, 31));
}

TEST_P(DrawFunctions, MirrorStretchAndRotate) {
    // Column x of the source gets red x × 8, so red 0, 8, 16, 24 from left to right.
    for (int x = 0; x < 4; ++x)
        source_->FillRect(x, 0, 1, 4, x * 8, 0, 0);
    // Mirrored, destination x 0 reads source column 3 (red 24) and x 3 reads column 0 (black).
    ksBltImageMirror(destHandle_, 0, 0, 4, 1, sourceHandle_, 0, 0, 1);
    EXPECT_EQ(At(0, 0), Pack(24, 0, 0));
    EXPECT_EQ(At(3, 0), Pack(0, 0, 0));
    ksFillImage(destHandle_, 0, 0, 0);
    // Stretching 4 columns to 8 doubles each one: destination x 6 and 7 both come from column 3
    // (red 24).
    ksBltImageStretch(destHandle_, 0, 0, 8, 4, sourceHandle_, 0, 0, 4, 4, 0);
    EXPECT_EQ(At(7, 3), Pack(24, 0, 0));
    EXPECT_EQ(At(6, 0), Pack(24, 0, 0));
    ksFillImage(destHandle_, 0, 0, 0);
    ksBltImageStretch(destHandle_, 0, 0, 8, 4, sourceHandle_, 0, 0, 4, 4, 1);  // smooth
    // Column 0 of the source is black, so smoothing leaves (0, 0) black while the red right edge
    // still shows at (7, 3).
    EXPECT_EQ(At(0, 0), Pack(0, 0, 0));
    EXPECT_NE(At(7, 3), Pack(0, 0, 0));
    ksFillImage(destHandle_, 0, 0, 0);
    // Zoom 10 draws as 4: the image is then far larger than the destination.
    ksBltImageRotate(destHandle_, 4, 3, sourceHandle_, 2, 2, 0.0f, 10.0f);
    // These calls check no pixel; they exercise a very large and a very small zoom with a
    // rotation.
    ksBltImageRotate(destHandle_, 4, 3, sourceHandle_, 2, 2, 45.0f, 0.1f);
    ksBltImageStretch(destHandle_, 0, 0, -5, 4, sourceHandle_, 0, 0, 4, 4, 0);  // nothing
}

TEST_P(DrawFunctions, WipeThresholdsAndAlphaPlanes) {
    // A 4 × 1 wipe of levels 0, 10000, 20000, 32767 (blue 0, 78, 156, 255).
    DMemImage levels;
    ASSERT_TRUE(levels.Create(4, 1, DPF_BGRA32));
    const uint8_t blues[4] = {0, 78, 156, 255};
    for (int x = 0; x < 4; ++x) {
        uint8_t* p = levels.GetPixelAddress(x, 0);
        p[0] = blues[x];
        p[1] = p[2] = 0;
        p[3] = 255;
    }
    DRefPtr<DWipe> wipe;
    wipe.Create(1);
    ASSERT_TRUE(DWipe::Build(*wipe, levels, 0, 4, 1));
    wipeHandle_ = HostNewCell(KS_CELL_WIPE, DRefPtr<DObject>(wipe));
    source_->Fill(31, 31, 31);
    // Counts the pixels of row 0 that took the white source, that is, those the wipe let through.
    auto Count = [&] {
        int n = 0;
        for (int x = 0; x < 4; ++x)
            n += At(x, 0) == Pack(31, 31, 31);
        return n;
    };
    const struct {
        float level;
        int32_t reverse;
    } cases[] = {{-0.2f, 0}, {0.0f, 0}, {0.5f, 0}, {1.0f, 0}, {1.5f, 0}, {0.5f, 1}, {0.5f, 2}};
    int counts[7];
    for (int i = 0; i < 7; ++i) {
        ksFillImage(destHandle_, 0, 0, 0);
        ksBltImageWipe(destHandle_, 0, 0, 4, 1, sourceHandle_, 0, 0, wipeHandle_, cases[i].level,
                       cases[i].reverse);
        counts[i] = Count();
    }
    EXPECT_EQ(counts[0], counts[1]);  // below 0 acts as 0
    EXPECT_EQ(counts[4], counts[3]);  // above 1 acts as 1
    // Not reversed (direction 0 of the 2D image) lets levels at or above the
    // threshold through: a higher level passes fewer pixels.
    EXPECT_EQ(counts[1], 4);
    EXPECT_GE(counts[1], counts[2]);
    EXPECT_GE(counts[2], counts[3]);
    EXPECT_EQ(counts[6], counts[2]);  // reverse 2 is not reversed
    // Reversing passes exactly the pixels the unreversed wipe held back, so the two counts at
    // level 0.5 make up the whole row of 4.
    EXPECT_EQ(counts[2] + counts[5], 4);
    // Alpha wipe without planes: no alpha byte, but the changed flag.
    ClearChanged();
    ksBltAlphaImageWipe(destHandle_, 0, 0, 4, 1, sourceHandle_, 0, 0, wipeHandle_, 1.0f, 0);
    EXPECT_TRUE(Changed());
    EXPECT_FALSE(dest_->GetAlphaPlane());
    // A wipe handle where an image belongs, and the reverse: refused.
    ksBltImageWipe(destHandle_, 0, 0, 4, 1, wipeHandle_, 0, 0, sourceHandle_, 1.0f, 0);
}

TEST_P(DrawFunctions, TssModeDrawsNothing) {
    // In TSS mode the fill is ignored; the mode is switched back before checking, so the later
    // tests run in Draw mode.
    VmSetTssMode(true);
    ksFillImage(destHandle_, 31, 31, 31);
    VmSetTssMode(false);
    EXPECT_EQ(At(0, 0), Pack(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Formats, DrawFunctions, ::testing::Values(DPF_RGB565, DPF_ARGB1555));

}  // namespace
