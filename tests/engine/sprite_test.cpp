// The sprite screen host functions over the Draw unit's display in a window:
// levels allocated once, registration, the frame cycle into the back buffer,
// dirty marking and clearing, the draw flag of every image, and TSS mode.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/drawunit.h"
#include "framework/dapplication.h"
#include "framework/dwindow.h"
#include "graphics/cimage.h"
#include "graphics/ddrawscreen.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_hostapi.h"
#include "tests/engine/display_support.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace {

class SpriteFunctions : public ::testing::Test {
protected:
    // One window and display for the suite: destroying a visible window is
    // slow on a display without a window manager, so the process ends with it.
    static void SetUpTestSuite() {
        static DApplication app;
        app.Init(GetModuleHandleA(nullptr), SW_SHOW, "");
        window_ = new DWindow;
        // Never activated: an engine run in another test pauses while its window
        // is inactive.
        ASSERT_TRUE(window_->Create("", "sprites", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE, 0, 0,
                                    640, 480));
        ASSERT_TRUE(TheDrawScreen().Create(*window_));
    }
    void SetUp() override { VmSetTssMode(false); }
    void TearDown() override {
        VmSetTssMode(false);
        for (ksHandle h : handles_)
            HostDestroyCell(h, KS_CELL_IMAGE, "test");
    }
    ksHandle Make(int w, int h, DRefPtr<DSpriteImage>* out) {
        DRefPtr<DSpriteImage> sprite = TheDrawScreen().GetImages().CreateImage(w, h);
        ksHandle handle = enginetest::NewImageCell(sprite);
        handles_.push_back(handle);
        *out = sprite;
        return handle;
    }
    static const uint8_t* Map() { return TheDrawScreen().GetSpriteScreen().GetDirtyMap(); }
    static int DirtyCount() {
        const DSpriteScreen& s = TheDrawScreen().GetSpriteScreen();
        return static_cast<int>(std::count(Map(), Map() + s.GetColumns() * s.GetRows(), 1));
    }
    static uint16_t Back(int x, int y) {
        return *reinterpret_cast<const uint16_t*>(
            TheDrawScreen().GetScreen().GetBackBuffer().GetPixelAddress(x, y));
    }

    static DWindow* window_;
    std::vector<ksHandle> handles_;
};
DWindow* SpriteFunctions::window_ = nullptr;

TEST_F(SpriteFunctions, LevelsRegistrationAndTheFrameCycle) {
    DRefPtr<DSpriteImage> a, b;
    ksHandle ha = Make(30, 20, &a), hb = Make(10, 10, &b);
    EXPECT_EQ(ksRegSpriteImage(ha, 0), 0);  // no levels yet
    ksSetSpriteLevel(-1);
    EXPECT_EQ(TheDrawScreen().GetSpriteScreen().GetLevelCount(), 0);
    ksSetSpriteLevel(4);
    ksSetSpriteLevel(8);
    EXPECT_EQ(TheDrawScreen().GetSpriteScreen().GetLevelCount(), 4);
    EXPECT_EQ(ksRegSpriteImage(ha, 1), 1);
    EXPECT_EQ(ksRegSpriteImage(hb, 1), 1);
    EXPECT_EQ(ksRegSpriteImage(ha, 1), 1);  // already there: not moved to the end
    EXPECT_EQ(TheDrawScreen().GetSpriteScreen().GetLevel(1).GetCount(), 2);
    EXPECT_EQ(ksRegSpriteImage(hb, 9), 0);
    EXPECT_EQ(TheDrawScreen().GetSpriteScreen().GetLevel(1).GetCount(), 1);
    a->Fill(31, 0, 0);
    a->SetPos(100, 50);
    ksRenderSpriteScreen();
    const uint16_t red = DimgPackColor16(a->GetFormat(), 31, 0, 0);
    EXPECT_EQ(Back(100, 50), red);
    EXPECT_EQ(Back(129, 69), red);
    EXPECT_NE(Back(130, 70), red);
    EXPECT_EQ(DirtyCount(), 0);  // the full cycle leaves every cell clean
    // Marking: a rectangle, everything, nothing.
    ksSetSpriteUpdate(30, 30, 1, 1);
    EXPECT_EQ(DirtyCount(), 1);
    EXPECT_EQ(Map()[1 * TheDrawScreen().GetSpriteScreen().GetColumns() + 1], 1);
    ksSetSpriteUpdateAll();
    EXPECT_EQ(DirtyCount(), 27 * 20);
    ksClearSprite();
    EXPECT_EQ(DirtyCount(), 0);
    // Moved: update marks old and new areas; render and flip leave them dirty.
    a->SetPos(200, 50);
    ksUpdateSprite();
    ksRenderSprite();
    ksFlipSprite(0);
    EXPECT_GT(DirtyCount(), 0);
    EXPECT_EQ(Back(200, 50), red);
    ksClearSprite();
    ksUnregSpriteImage(ha);
    EXPECT_GT(DirtyCount(), 0);  // its last area is redrawn
}

TEST_F(SpriteFunctions, DrawFlagOfEveryImageAndSavedStates) {
    DRefPtr<DSpriteImage> a, b;
    Make(8, 8, &a);
    Make(8, 8, &b);
    ksClearSprite();
    ksPushSpriteImageStatus();
    ksSetSpriteImageDraw(0);
    EXPECT_FALSE(a->IsDraw());
    EXPECT_FALSE(b->IsDraw());  // registered or not
    EXPECT_EQ(DirtyCount(), 27 * 20);
    ksClearSprite();
    ksPopSpriteImageStatus();
    EXPECT_TRUE(a->IsDraw());
    EXPECT_EQ(DirtyCount(), 27 * 20);
    ksSetFlipMapping(1, 0, 0, 640, 480, 0, 0, 320, 240);
    ksRenderSpriteScreen();
    ksSetFlipMapping(0, 0, 0, 0, 0, 0, 0, 0, 0);
}

TEST_F(SpriteFunctions, TssModeDoesNothing) {
    DRefPtr<DSpriteImage> a;
    ksHandle ha = Make(8, 8, &a);
    ksClearSprite();
    VmSetTssMode(true);
    ksSetSpriteUpdateAll();
    EXPECT_EQ(ksRegSpriteImage(ha, 0), 0);
    ksSetSpriteImageDraw(0);
    VmSetTssMode(false);
    EXPECT_EQ(DirtyCount(), 0);
    EXPECT_TRUE(a->IsDraw());
}

}  // namespace
