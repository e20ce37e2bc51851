// The image attribute host functions and built-in slots in Draw mode:
// transparency, blend, flags, rectangles and positions, saved states whose
// parent has gone, connections that would make a cycle, the overlap test.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blit/dhal.h"
#include "graphics/cimage.h"
#include "graphics/dscreenimages.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "tests/engine/display_support.h"
#include "tests/vm/vm_support.h"
#include "tools/vm/kasm.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

using namespace kevra;

namespace {

// Three sprites, 40×30, 20×10 and 8×8. images_ keeps each cell's CImage so the builtin tests can
// make one of them the current object.
class AttrFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DhalInit(DPF_RGB565));
        VmSetTssMode(false);
        list_.SetImageFormat(DPF_RGB565);
        a_ = Make(40, 30, &ha_);
        b_ = Make(20, 10, &hb_);
        c_ = Make(8, 8, &hc_);
    }
    void TearDown() override {
        // A test may destroy a cell itself and null its handle, so null handles are skipped.
        for (ksHandle h : {ha_, hb_, hc_})
            if (h)
                HostDestroyCell(h, KS_CELL_IMAGE, "test");
        a_ = b_ = c_ = DRefPtr<DSpriteImage>();
        images_.clear();
        DhalRelease();
    }
    DRefPtr<DSpriteImage> Make(int w, int h, ksHandle* handle) {
        DRefPtr<DSpriteImage> sprite = list_.CreateImage(w, h);
        images_.emplace_back();
        *handle = enginetest::NewImageCell(sprite, &images_.back());
        return sprite;
    }
    // kUpdate is the flag the setters raise; Unchange clears it so that each check sees only the
    // latest call.
    static bool Changed(const DRefPtr<DSpriteImage>& s) {
        return (s->GetFlags() & DSprite::kUpdate) != 0;
    }
    static void Unchange(const DRefPtr<DSpriteImage>& s) {
        s->SetFlags(s->GetFlags() & ~DSprite::kUpdate);
    }

    DScreenImageList list_;
    DRefPtr<DSpriteImage> a_, b_, c_;
    std::vector<DRefPtr<CImage>> images_;
    ksHandle ha_ = nullptr, hb_ = nullptr, hc_ = nullptr;
};

TEST_F(AttrFunctions, TransparencyKeepsItsColourWhenSwitchedOffAndDropsFastTrans) {
    Unchange(a_);
    ksSetImageTrans(ha_, 1, 31, 0, 7);
    EXPECT_EQ(ksIsImageTrans(ha_), 1);
    EXPECT_TRUE(Changed(a_));
    ksSetImageFastTrans(ha_, 1);
    EXPECT_TRUE(a_->IsFastTrans());
    // Switching transparency off keeps the stored colour and also clears fast transparency, as the
    // checks below show.
    ksSetImageTrans(ha_, 0, 1, 2, 3);
    EXPECT_EQ(ksIsImageTrans(ha_), 0);
    EXPECT_FALSE(a_->IsFastTrans());
    KsColor colour{9, 9, 9};
    ksGetImageTrans(&colour, ha_);
    EXPECT_EQ(colour.r, 31);
    EXPECT_EQ(colour.g, 0);
    EXPECT_EQ(colour.b, 7);
    // Fast transparency needs the key.
    ksSetImageFastTrans(ha_, 1);
    EXPECT_FALSE(a_->IsFastTrans());
}

TEST_F(AttrFunctions, SettersMarkTheImageChangedAndGettersReadBack) {
    struct Case {
        const char* name;
        std::function<void()> set;
        bool marks;
    };
    // Each setter runs on an image whose kUpdate flag was just cleared. Fast transparency and
    // switching updates off leave it clear; the others raise it.
    const Case cases[] = {
        {"blend", [&] { ksSetImageBlend(ha_, 5); }, true},
        {"draw", [&] { ksSetImageDraw(ha_, 0); }, true},
        {"rect", [&] { ksSetImageRect(ha_, 1, 2, 3, 4); }, true},
        {"pos", [&] { ksSetImagePos(ha_, -5, 6); }, true},
        {"pop", [&] { ksPopImageStatus(ha_); }, true},
        {"fast", [&] { ksSetImageFastTrans(ha_, 0); }, false},
        {"update off", [&] { ksSetImageUpdate(ha_, 0); }, false},
    };
    for (const Case& c : cases) {
        Unchange(a_);
        c.set();
        EXPECT_EQ(Changed(a_), c.marks) << c.name;
    }
    ksSetImageUpdate(ha_, 1);
    EXPECT_EQ(ksIsImageUpdate(ha_), 1);
    EXPECT_EQ(ksGetImageBlend(ha_), 5);
    EXPECT_EQ(ksIsImageDraw(ha_), 0);
    KsRect r{};
    ksGetImageRect(&r, ha_);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.height, 4);
    KsPoint p{};
    ksGetImagePos(&p, ha_);
    EXPECT_EQ(p.x, -5);
    EXPECT_EQ(p.y, 6);
    KsSize size{};
    ksGetImageSize(&size, ha_);
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 30);
    // A level of 0 is what an image that is in no list reports.
    EXPECT_EQ(ksGetImageLevel(ha_), 0);  // not registered
    // Null out-records and a wrong handle change nothing and do not crash.
    ksGetImageRect(nullptr, ha_);
    // 0x1234 names no cell, so p keeps -5 from the previous read.
    ksGetImagePos(&p, reinterpret_cast<ksHandle>(uintptr_t(0x1234)));
    EXPECT_EQ(p.x, -5);
}

TEST_F(AttrFunctions, ConnectionsAddPositionsAndRefuseCycles) {
    ksSetImagePos(ha_, 10, 20);
    ksSetImagePos(hb_, 1, 2);
    ksSetImagePos(hc_, 100, 200);
    ksConnectImage(hb_, ha_);
    ksConnectImage(hc_, hb_);
    KsPoint p{};
    ksGetImageAbsPos(&p, hc_);
    // The absolute position adds c's own position to b's and a's: 100+1+10 = 111 and 200+2+20 =
    // 222.
    EXPECT_EQ(p.x, 111);
    EXPECT_EQ(p.y, 222);
    // a under its own grandchild, and an image under itself: refused.
    Unchange(a_);
    // c already sits under b, which sits under a, so putting a under c would close a loop, and the
    // call is refused.
    ksConnectImage(ha_, hc_);
    ksConnectImage(hb_, hb_);
    EXPECT_EQ(a_->GetParent(), nullptr);
    EXPECT_FALSE(Changed(a_));
    EXPECT_EQ(b_->GetParent(), a_.Get());
    // A handle that is no image leaves the connection as it was.
    ksConnectImage(hb_, reinterpret_cast<ksHandle>(uintptr_t(0x1234)));
    EXPECT_EQ(b_->GetParent(), a_.Get());
    // A null parent disconnects c, after which its absolute position is just its own.
    ksConnectImage(hc_, nullptr);
    EXPECT_EQ(c_->GetParent(), nullptr);
    ksGetImageAbsPos(&p, hc_);
    EXPECT_EQ(p.x, 100);
}

TEST_F(AttrFunctions, ASavedStateWhoseParentHasGoneRestoresNoParent) {
    ksConnectImage(hc_, hb_);
    ksSetImageBlend(hc_, 3);
    ksSetImageTrans(hc_, 1, 4, 5, 6);
    ksSetImageFastTrans(hc_, 1);
    // Both pushes save a parent of b, blend 3, transparency and fast transparency.
    ksPushImageStatus(hc_);
    ksPushImageStatus(hc_);
    ksSetImageBlend(hc_, 0);
    ksSetImageTrans(hc_, 0, 0, 0, 0);
    // The parent is destroyed while the saved states still name it.
    HostDestroyCell(hb_, KS_CELL_IMAGE, "test");
    hb_ = nullptr;
    b_->Release();
    b_ = DRefPtr<DSpriteImage>();
    // The first pop restores everything saved except the parent b, which is gone, so c is left
    // with no parent.
    ksPopImageStatus(hc_);
    EXPECT_EQ(c_->GetParent(), nullptr);
    EXPECT_EQ(ksGetImageBlend(hc_), 3);
    EXPECT_EQ(ksIsImageTrans(hc_), 1);
    EXPECT_TRUE(c_->IsFastTrans());
    ksPopImageStatus(hc_);
    Unchange(c_);
    ksPopImageStatus(hc_);  // empty stack: only the changed flag
    EXPECT_TRUE(Changed(c_));
    EXPECT_EQ(ksGetImageBlend(hc_), 3);
}

// In TSS mode each function returns at once: the setter changes nothing, the out-record keeps its
// 7s, and getters return 0.
TEST_F(AttrFunctions, TssModeReturnsAtOnce) {
    VmSetTssMode(true);
    ksSetImageBlend(ha_, 6);
    KsPoint p{7, 7};
    ksGetImagePos(&p, ha_);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(ksIsImageDraw(ha_), 0);
    VmSetTssMode(false);
    EXPECT_EQ(ksGetImageBlend(ha_), 0);
    EXPECT_EQ(ksIsImageDraw(ha_), 1);
}

// The slots, run by a script on the current image.
class AttrBuiltins : public AttrFunctions {
protected:
    void SetUp() override {
        AttrFunctions::SetUp();
        HostRegisterBuiltins();
        // images_[0] wraps a, so the scripts' slots act on a.
        VmSetCurrentObject(VALUE_IMAGE, DRefPtr<DObject>(images_[0]));
    }
    void TearDown() override {
        h.Reset();
        VmSetCurrentObject(VALUE_IMAGE, DRefPtr<DObject>());
        AttrFunctions::TearDown();
    }
    // Runs the lines as main with g6 holding image b; g5 = 1 at the end.
    bool Run(const std::string& body) {
        // Returns false if the body cannot be started; g6 is filled after the start so the script
        // sees image b.
        if (!h.StartBody(body, 8, 5))
            return false;
        h.G(6).SetObject(DRefPtr<DObject>(images_[1]), VALUE_IMAGE,
                         VmDestroyFunctionOf(VALUE_IMAGE));
        return h.FinishBody(10000);
    }
    // Reads one element of an array value by string key, such as "0" or "1", as an int.
    static int32_t Item(CValue& v, const char* key) { return v.GetArrayItem(key)->ToInt(); }
    vmtest::Harness h;
};

TEST_F(AttrBuiltins, AScriptSetsAndReadsTheCurrentImage) {
    // The expectations below show what the slots left behind: a moved to (3,4), position and size
    // arrays in g3 and g4, blend 5 in g7 and a draw flag of 0 in g2.
    ASSERT_TRUE(Run("  movi g1, 3\n  movi g2, 4\n  call @97 (g1, g2)\n"
                    "  call @96 (g3)\n  call @106 (g4)\n"
                    "  movi g1, 5\n  call @275 (g1)\n  call @274 ()\n  mov g7, g0\n"
                    "  call @261 ()\n  movi g1, 0\n  call @101 (g1)\n  call @100 ()\n  mov g2, g0"));
    EXPECT_EQ(a_->GetPos().x, 3);
    EXPECT_EQ(Item(h.G(3), "0"), 3);
    EXPECT_EQ(Item(h.G(3), "1"), 4);
    EXPECT_EQ(Item(h.G(4), "0"), 40);
    EXPECT_EQ(Item(h.G(4), "1"), 30);
    EXPECT_EQ(h.G(7).ToInt(), 5);
    EXPECT_EQ(h.G(2).ToInt(), 0);
    ASSERT_TRUE(Run("  call @262 ()\n  call @100 ()\n  mov g2, g0"));
    EXPECT_EQ(h.G(2).ToInt(), 1);  // the pop restored the draw flag
}

TEST_F(AttrBuiltins, ConnectOverlapAndDisconnect) {
    // a at (0,0) 40×30; b at (39,29) 20×10: one pixel shared.
    ksSetImagePos(hb_, 39, 29);
    // a covers x 0–39 and y 0–29, so b at (39,29) shares exactly pixel (39,29).
    ASSERT_TRUE(Run("  movi g1, 0\n  call @251 (g6, g1)\n  mov g2, g0"));
    EXPECT_EQ(h.G(2).ToInt(), 1);
    ksSetImagePos(hb_, 40, 29);  // touching only
    ASSERT_TRUE(Run("  movi g1, 0\n  call @251 (g6, g1)\n  mov g2, g0"));
    EXPECT_EQ(h.G(2).ToInt(), 0);
    // Connected under b, a's absolute position is b's plus its own.
    ASSERT_TRUE(Run("  call @94 (g6)\n  call @247 (g3)\n  movi g1, 1\n  call @251 (g6, g1)\n"
                    "  mov g2, g0"));
    EXPECT_EQ(a_->GetParent(), b_.Get());
    // b's x of 40 plus a's own 0.
    EXPECT_EQ(Item(h.G(3), "0"), 40);
    EXPECT_EQ(h.G(2).ToInt(), 1);
    // Hidden images do not overlap unless flag 4 says so.
    ksSetImageDraw(hb_, 0);
    ASSERT_TRUE(Run("  movi g1, 1\n  call @251 (g6, g1)\n  mov g2, g0\n  movi g1, 5\n"
                    "  call @251 (g6, g1)\n  mov g3, g0\n  call @95 ()"));
    // With b hidden, flag 1 alone reports no overlap, while 5, which includes flag 4, still
    // reports one.
    EXPECT_EQ(h.G(2).ToInt(), 0);
    EXPECT_EQ(h.G(3).ToInt(), 1);
    EXPECT_EQ(a_->GetParent(), nullptr);
}

}  // namespace
