// The alpha-plane and wipe host functions in Draw mode: planes built, filled,
// shared and separated, the alpha level, wipe fills, wipes loaded from files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// Each test gets a fresh RGB565 display layer in Draw mode and three sprites, two 100×100 and one
// 100×50, each wrapped in a host image cell whose handle the ks functions take.
class AlphaFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DhalInit(DPF_RGB565));
        VmSetTssMode(false);
        list_.SetImageFormat(DPF_RGB565);
        a_ = Make(100, 100, &ha_);
        b_ = Make(100, 100, &hb_);
        c_ = Make(100, 50, &hc_);
    }
    void TearDown() override {
        // Cells are destroyed first, then the fixture's references are dropped, and only then is
        // the display layer released.
        for (ksHandle h : {ha_, hb_, hc_})
            HostDestroyCell(h, KS_CELL_IMAGE, "test");
        a_ = b_ = c_ = DRefPtr<DSpriteImage>();
        DhalRelease();
    }
    DRefPtr<DSpriteImage> Make(int w, int h, ksHandle* handle) {
        DRefPtr<DSpriteImage> sprite = list_.CreateImage(w, h);
        *handle = enginetest::NewImageCell(sprite);
        return sprite;
    }
    // The alpha plane holds one byte per pixel in row order, so pixel (x,y) is at y*width+x. The
    // plane must already exist.
    static uint8_t Alpha(const DRefPtr<DSpriteImage>& s, int x, int y) {
        return s->GetAlphaPlane().Get()[y * s->GetWidth() + x];
    }

    DScreenImageList list_;
    DRefPtr<DSpriteImage> a_, b_, c_;
    ksHandle ha_ = nullptr, hb_ = nullptr, hc_ = nullptr;
};

TEST_F(AlphaFunctions, RectFillOnANewPlaneFillsItWhole) {
    // On a sprite with no plane yet, this fill sets every pixel, not only the 5×5 rectangle, as
    // the (0,0) check shows.
    ksFillAlphaImageRect(ha_, 10, 10, 5, 5, 20);
    ASSERT_TRUE(a_->IsAlphaEnabled());
    EXPECT_EQ(Alpha(a_, 0, 0), 20);
    EXPECT_EQ(Alpha(a_, 12, 12), 20);
    // Clipped to the 5×5 corner from (0,0) to (4,4), so (5,5) keeps the earlier 20.
    ksFillAlphaImageRect(ha_, -5, -5, 10, 10, 3);  // clipped
    EXPECT_EQ(Alpha(a_, 0, 0), 3);
    EXPECT_EQ(Alpha(a_, 4, 4), 3);
    EXPECT_EQ(Alpha(a_, 5, 5), 20);
    ksFillAlphaImage(ha_, 0x107);  // the low byte
    EXPECT_EQ(Alpha(a_, 99, 99), 7);
}

TEST_F(AlphaFunctions, ConvOnANewPlaneLeavesZeroOutside) {
    b_->Fill(0, 0, 17);
    // Memory from an earlier use that is switched off must not show through.
    ASSERT_TRUE(a_->EnableAlpha(true));
    ksFillAlphaImage(ha_, 9);
    a_->EnableAlpha(false);
    // The plane is rebuilt from b's pixels in the 20×20 rectangle at (10,10), and everywhere else
    // is zero, not the 9 left from before.
    ksConvAlphaImage(ha_, 10, 10, 20, 20, hb_, 0, 0);
    EXPECT_EQ(Alpha(a_, 15, 15), 17);
    EXPECT_EQ(Alpha(a_, 50, 50), 0);
    b_->SetTrans(true, 0, 0, 17);
    b_->PutColor(0, 0, 1, 1, 1);
    ksConvTransAlphaImage(ha_, 0, 0, 2, 1, hb_, 0, 0);
    EXPECT_EQ(Alpha(a_, 0, 0), 0);
    EXPECT_EQ(Alpha(a_, 1, 0), 31);
}

TEST_F(AlphaFunctions, AlphaKeyTakesTheLowByte) {
    const struct {
        int32_t in;
        uint32_t out;
    } cases[] = {{0, 0}, {20, 20}, {40, 31}, {255, 31}, {256, 0}, {-1, 31}};
    for (const auto& c : cases) {
        ksSetImageAlphaKey(ha_, c.in);
        EXPECT_EQ(a_->GetAlphaLevel(), c.out) << c.in;
    }
}

TEST_F(AlphaFunctions, ShareAndSeparate) {
    EXPECT_EQ(ksShareAlphaImage(ha_, hc_), 0);  // different sizes
    EXPECT_FALSE(a_->GetAlphaPlane());
    EXPECT_FALSE(c_->GetAlphaPlane());
    // A succeeds only for equal sizes, and a and b are both 100×100.
    ASSERT_EQ(ksShareAlphaImage(ha_, hb_), 1);
    EXPECT_TRUE(a_->IsAlphaEnabled());
    EXPECT_EQ(Alpha(a_, 5, 5), 0);  // a new shared plane is zero-filled
    ksFillAlphaImage(hb_, 12);
    EXPECT_EQ(Alpha(a_, 5, 5), 12);
    ksSeparateAlphaImage(ha_);
    EXPECT_EQ(Alpha(a_, 5, 5), 0);
    ksFillAlphaImage(hb_, 4);
    EXPECT_EQ(Alpha(a_, 5, 5), 0);
    EXPECT_EQ(Alpha(b_, 5, 5), 4);
}

TEST_F(AlphaFunctions, WipeFillAndLoadFailures) {
    DMemImage levels;
    ASSERT_TRUE(levels.Create(2, 1, DPF_BGRA32));
    uint8_t* p = levels.GetPixelAddress(0, 0);
    p[0] = 0;      // level 0
    p[4] = 255;    // level 32767
    DRefPtr<DWipe> wipe;
    wipe.Create(1);
    // Builds a wipe from the 2×1 level image in p; a has no plane, so the first fill below also
    // creates one.
    ASSERT_TRUE(DWipe::Build(*wipe, levels, 0, 2, 1));
    ksHandle w = HostNewCell(KS_CELL_WIPE, DRefPtr<DObject>(wipe));
    ksFillAlphaImageWipe(ha_, 0, 0, 2, 1, 5, 25, w, 0.5f, 0);
    ASSERT_TRUE(a_->IsAlphaEnabled());
    EXPECT_NE(Alpha(a_, 0, 0), Alpha(a_, 1, 0));
    EXPECT_EQ(Alpha(a_, 2, 0), 0);  // outside the wipe: the cleared plane
    ksFillAlphaImageWipe(ha_, 0, 0, 2, 1, 5, 25, w, 0.5f, 1);
    const uint8_t reversed0 = Alpha(a_, 0, 0);
    // Only 1 reverses the fill, so 2 gives the unreversed values again.
    ksFillAlphaImageWipe(ha_, 0, 0, 2, 1, 5, 25, w, 0.5f, 2);  // 2 is not reversed
    EXPECT_NE(Alpha(a_, 0, 0), reversed0);
    ksDestroyWipe(w);
    // Loading: a missing file, a bad kind, or no Draw display give null.
    EXPECT_EQ(ksLoadWipe("no such wipe.png", 0), nullptr);
    EXPECT_EQ(ksLoadWipe("no such wipe.png", 2), nullptr);
    EXPECT_EQ(ksLoadWipe(nullptr, 0), nullptr);
}

}  // namespace
