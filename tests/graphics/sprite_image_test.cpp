// Tests of the 2D sprite image: creation and pitches, colour packing, the
// colour key and run table, duplicates, copies, alpha planes shared and
// separated, the saved states (also after their parent is gone), CImage and
// the screen's image list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/cimage.h"
#include "graphics/dscreenimages.h"
#include "graphics/dspriteimage.h"
#include "sprite_support.h"

using namespace kevra;
using namespace spritetest;

namespace {

TEST(SpriteImage, PitchIsRowRoundedTo16Bytes) {
    Screen screen;
    const struct {
        int32_t width, pitch;
    } cases[] = {{1, 16}, {3, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}, {640, 1280}};
    for (const auto& c : cases) {
        DRefPtr<DSpriteImage> image = screen.Make(c.width, 2);
        ASSERT_TRUE(image) << c.width;
        EXPECT_EQ(image->GetPixels()->GetPitch(), c.pitch) << c.width;
        EXPECT_EQ(image->GetFormat(), DPF_RGB565);
        EXPECT_EQ(image->GetFlags(), 11u);
        EXPECT_EQ(image->GetRect().width, c.width);
    }
}

TEST(SpriteImage, CreationRefusals) {
    Screen screen;
    DSpriteImage image;
    EXPECT_FALSE(image.Create(nullptr, 4, 4));
    EXPECT_FALSE(image.Create(&screen.list, 0, 4));
    EXPECT_FALSE(image.Create(&screen.list, 4, -1));
    EXPECT_FALSE(image.Create(&screen.list, DSpriteImage::kMaxSize + 1, 1));
    ASSERT_TRUE(image.Create(&screen.list, 4, 4));
    EXPECT_FALSE(image.Create(&screen.list, 4, 4));  // belongs to a screen already
    EXPECT_FALSE(image.Duplicate(DRefPtr<DSpriteImage>()));
    EXPECT_TRUE(image.Release());
    EXPECT_FALSE(image.Release());
    EXPECT_TRUE(image.CreateDib(&screen.list, 4, 4));
    EXPECT_FALSE(screen.list.CreateImage(0, 0));
    DScreenImageList wrongFormat;
    wrongFormat.SetImageFormat(DPF_RGB24);
    EXPECT_FALSE(wrongFormat.CreateImage(4, 4));
}

TEST(SpriteImage, ColourPacking) {
    EXPECT_EQ(DimgPackColor16(DPF_RGB565, 31, 31, 31), 0xFFDF);
    EXPECT_EQ(DimgPackColor16(DPF_ARGB1555, 31, 31, 31), 0x7FFF);
    EXPECT_EQ(DimgPackColor16(DPF_RGB565, 1, 2, 3), (1 << 11) | (2 << 6) | 3);
    EXPECT_EQ(DimgPackColor16(DPF_ARGB1555, 1, 2, 3), (1 << 10) | (2 << 5) | 3);
    for (int32_t format : {DPF_ARGB1555, DPF_RGB565}) {
        for (int32_t v = 0; v < 32; ++v) {
            int32_t r, g, b;
            DimgSplitColor16(DimgPackColor16(format, v, 31 - v, v ^ 21), format, r, g, b);
            EXPECT_EQ(r, v);
            EXPECT_EQ(g, 31 - v);
            EXPECT_EQ(b, v ^ 21);
        }
    }
    // The lowest green bit of 565 is ignored when unpacking.
    int32_t r, g, b;
    DimgSplitColor16(0x0020, DPF_RGB565, r, g, b);
    EXPECT_EQ(g, 0);
}

TEST(SpriteImage, AlphaLevelIsClamped) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(2, 2);
    image->SetAlphaLevel(40);
    EXPECT_EQ(image->GetAlphaLevel(), 31u);
    image->SetAlphaLevel(16);
    EXPECT_EQ(image->GetAlphaLevel(), 16u);
    image->SetBlend(-7);
    EXPECT_EQ(image->GetBlend(), -7);
}

TEST(SpriteImage, RunTableBytes) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(302, 2);
    const uint16_t key = DimgPackColor16(DPF_RGB565, 31, 0, 31);
    image->Fill16(key);
    image->PutPixel(300, 0, 1);
    image->PutPixel(301, 0, 2);
    image->FillRect16(0, 1, 10, 1, 7);  // row 1: 10 others, 292 keys
    EXPECT_FALSE(image->SetFastTrans(true));  // no key yet
    image->SetTrans(true, 31, 0, 31);
    ASSERT_TRUE(image->SetFastTrans(true));
    EXPECT_TRUE(image->IsFastTrans());
    const uint8_t* t = image->GetRunTable().Get();
    std::vector<uint8_t> want;
    for (int i = 255; i >= 1; --i)
        want.push_back(uint8_t(i));
    for (int i = 45; i >= 1; --i)
        want.push_back(uint8_t(i));
    want.push_back(2);
    want.push_back(1);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 302), want);
    EXPECT_EQ(t[302], 10);
    EXPECT_EQ(t[311], 1);
    EXPECT_EQ(t[312], 255);
    EXPECT_EQ(t[312 + 255], 37);
    // Key off keeps the key's value; the table is no longer valid.
    image->SetTrans(false, 0, 0, 0);
    EXPECT_FALSE(image->IsTrans());
    EXPECT_FALSE(image->IsFastTrans());
    EXPECT_EQ(image->GetTransColor16(), key);
    int32_t r, g, b;
    image->GetTransColor(r, g, b);
    EXPECT_EQ(r, 31);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 31);
}

TEST(SpriteImage, RunTableOfBottomUpImageFollowsRowNumbers) {
    Screen screen;
    DSpriteImage image;
    ASSERT_TRUE(image.CreateDib(&screen.list, 5, 2));
    image.Fill16(9);
    image.PutPixel(0, 1, 3);
    image.SetTrans16(true, 9);
    ASSERT_TRUE(image.SetFastTrans(true));
    const uint8_t* t = image.GetRunTable().Get();
    EXPECT_EQ(t[0], 5);
    EXPECT_EQ(t[5], 1);
    EXPECT_EQ(t[6], 4);
}

TEST(SpriteImage, DuplicatesShareOneSurface) {
    Screen screen;
    DRefPtr<DSpriteImage> a = screen.Make(8, 4);
    DRefPtr<DSpriteImage> parent = screen.Make(1, 1);
    a->SetBlend(3);
    a->SetAlphaLevel(12);
    a->SetPos(4, 5);
    a->SetRect(1, 1, 3, 3);
    a->SetDraw(false);
    a->SetParent(parent);
    DRefPtr<DSpriteImage> b = screen.list.DuplicateImage(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSurface().Get(), a->GetSurface().Get());
    EXPECT_EQ(b->GetBlend(), 3);
    EXPECT_EQ(b->GetAlphaLevel(), 12u);
    EXPECT_EQ(b->GetPos().y, 5);
    EXPECT_EQ(b->GetRect().width, 3);
    EXPECT_FALSE(b->IsDraw());
    EXPECT_EQ(b->GetParent(), parent.Get());
    a->SetTrans(true, 1, 2, 3);
    EXPECT_TRUE(b->IsTrans());
    a->PutPixel(2, 2, 0x1234);
    EXPECT_EQ(b->GetPixel(2, 2), 0x1234u);
    a.Release();  // the surface lives on in b
    EXPECT_EQ(b->GetPixel(2, 2), 0x1234u);
    EXPECT_EQ(screen.list.GetImageCount(), 2);
}

TEST(SpriteImage, CopyHasItsOwnSurface) {
    Screen screen;
    DRefPtr<DSpriteImage> a = screen.Make(6, 3);
    Rng rng(5);
    FillRandom(*a, rng, 0x0F0F, 30);
    a->SetTrans16(true, 0x0F0F);
    a->SetFastTrans(true);
    ASSERT_TRUE(a->EnableAlpha(true));
    FillAlphaRandom(*a, rng);
    a->SetBlend(2);
    a->SetAlphaLevel(7);
    DRefPtr<DSpriteImage> b = screen.list.CopyImage(a);
    ASSERT_TRUE(b);
    EXPECT_NE(b->GetSurface().Get(), a->GetSurface().Get());
    EXPECT_EQ(Pixels(*b), Pixels(*a));
    EXPECT_TRUE(b->IsFastTrans());
    EXPECT_EQ(b->GetTransColor16(), 0x0F0F);
    EXPECT_EQ(std::vector<uint8_t>(b->GetRunTable().Get(), b->GetRunTable().Get() + 18),
              std::vector<uint8_t>(a->GetRunTable().Get(), a->GetRunTable().Get() + 18));
    EXPECT_TRUE(b->IsAlphaEnabled());
    EXPECT_EQ(std::vector<uint8_t>(b->GetAlphaPlaneRef().Get(), b->GetAlphaPlaneRef().Get() + 18),
              std::vector<uint8_t>(a->GetAlphaPlaneRef().Get(), a->GetAlphaPlaneRef().Get() + 18));
    EXPECT_NE(b->GetAlphaPlaneRef().Get(), a->GetAlphaPlaneRef().Get());
    EXPECT_EQ(b->GetBlend(), 2);
    EXPECT_EQ(b->GetAlphaLevel(), 7u);
    b->PutPixel(0, 0, 1);
    a->PutPixel(0, 0, 2);
    EXPECT_EQ(b->GetPixel(0, 0), 1u);
}

TEST(SpriteImage, AlphaPlanesSharedAndSeparated) {
    Screen screen;
    DRefPtr<DSpriteImage> a = screen.Make(4, 4);
    DRefPtr<DSpriteImage> b = screen.Make(4, 4);
    DRefPtr<DSpriteImage> other = screen.Make(5, 4);
    EXPECT_FALSE(a->ShareAlpha(*other));
    EXPECT_FALSE(a->GetAlphaPlane());
    // Neither has a plane: one new plane for both.
    ASSERT_TRUE(a->ShareAlpha(*b));
    EXPECT_TRUE(a->GetAlphaPlane());
    EXPECT_EQ(a->GetAlphaPlaneRef().Get(), b->GetAlphaPlaneRef().Get());
    EXPECT_FALSE(a->IsAlphaEnabled());  // flags are not changed
    // Only the other had one: this one takes it.
    DRefPtr<DSpriteImage> c = screen.Make(4, 4);
    ASSERT_TRUE(c->ShareAlpha(*a));
    EXPECT_EQ(c->GetAlphaPlaneRef().Get(), a->GetAlphaPlaneRef().Get());
    // Both had one: this one takes the other's.
    DRefPtr<DSpriteImage> d = screen.Make(4, 4);
    d->EnableAlpha(true);
    uint8_t* old = d->GetAlphaPlaneRef().Get();
    ASSERT_TRUE(d->ShareAlpha(*a));
    EXPECT_EQ(d->GetAlphaPlaneRef().Get(), a->GetAlphaPlaneRef().Get());
    EXPECT_NE(d->GetAlphaPlaneRef().Get(), old);
    // Separating: in use gives a new plane of its own; off drops it.
    ASSERT_TRUE(d->SeparateAlpha());
    EXPECT_TRUE(d->GetAlphaPlaneRef());
    EXPECT_NE(d->GetAlphaPlaneRef().Get(), a->GetAlphaPlaneRef().Get());
    ASSERT_TRUE(c->SeparateAlpha());
    EXPECT_FALSE(c->GetAlphaPlaneRef());
    EXPECT_TRUE(a->GetAlphaPlaneRef());
    // Switching off keeps the plane.
    d->EnableAlpha(false);
    EXPECT_FALSE(d->IsAlphaEnabled());
    EXPECT_TRUE(d->GetAlphaPlaneRef());
}

TEST(SpriteImage, StatusStackPushChangePop) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(8, 8);
    DRefPtr<DSpriteImage> parent = screen.Make(2, 2);
    image->SetPos(1, 2);
    image->SetTrans(true, 3, 4, 5);
    image->SetBlend(4);
    image->SetAlphaLevel(9);
    image->PushStatus();
    image->SetPos(50, 60);
    image->SetRect(1, 1, 2, 2);
    image->SetTrans(false, 0, 0, 0);
    image->SetBlend(1);
    image->SetAlphaLevel(30);
    image->SetDraw(false);
    image->SetParent(parent);
    image->EnableAlpha(true);
    image->PushStatus();
    image->SetPos(7, 7);
    image->PopStatus();
    EXPECT_EQ(image->GetPos().x, 50);
    EXPECT_EQ(image->GetParent(), parent.Get());
    image->PopStatus();
    EXPECT_EQ(image->GetPos().x, 1);
    EXPECT_EQ(image->GetPos().y, 2);
    EXPECT_EQ(image->GetRect().width, 8);
    EXPECT_TRUE(image->IsTrans());
    EXPECT_EQ(image->GetTransColor16(), DimgPackColor16(DPF_RGB565, 3, 4, 5));
    EXPECT_EQ(image->GetBlend(), 4);
    EXPECT_EQ(image->GetAlphaLevel(), 9u);
    EXPECT_TRUE(image->IsDraw());
    EXPECT_FALSE(image->IsAlphaEnabled());
    EXPECT_EQ(image->GetParent(), nullptr);
    EXPECT_EQ(parent->GetChildCount(), 0);
    image->PopStatus();  // empty: nothing
    EXPECT_EQ(image->GetPos().x, 1);
    EXPECT_EQ(image->GetStatusDepth(), 0);
}

TEST(SpriteImage, TwoPushesThreePops) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(8, 8);
    image->SetPos(1, 1);
    image->PushStatus();
    image->SetPos(2, 2);
    image->PushStatus();
    image->SetPos(3, 3);
    image->PopStatus();
    image->PopStatus();
    image->PopStatus();
    EXPECT_EQ(image->GetPos().x, 1);
}

TEST(SpriteImage, PopAfterParentDestroyedIsSafe) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(8, 8);
    {
        DRefPtr<DSpriteImage> parent = screen.Make(4, 4);
        image->SetParent(parent);
        image->PushStatus();
        image->SetParent(DRefPtr<DSprite>());
        image->PushStatus();
    }  // the parent is destroyed here (the status only kept its anchor)
    image->PopStatus();
    EXPECT_EQ(image->GetParent(), nullptr);
    image->PopStatus();  // names the destroyed parent: no parent now
    EXPECT_EQ(image->GetParent(), nullptr);
    // A released (not destroyed) parent counts as gone too.
    DRefPtr<DSpriteImage> released = screen.Make(4, 4);
    image->SetParent(released);
    image->PushStatus();
    released->Release();
    EXPECT_EQ(image->GetParent(), nullptr);
    image->PopStatus();
    EXPECT_EQ(image->GetParent(), nullptr);
    EXPECT_EQ(released->GetChildCount(), 0);
}

TEST(SpriteImage, PopThatWouldMakeACycleKeepsTheTree) {
    Screen screen;
    DRefPtr<DSpriteImage> a = screen.Make(2, 2);
    DRefPtr<DSpriteImage> b = screen.Make(2, 2);
    a->SetParent(b);
    a->PushStatus();  // saved parent b
    a->SetParent(DRefPtr<DSprite>());
    b->SetParent(a);  // now b is a's child
    a->PopStatus();
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), a.Get());
}

TEST(SpriteImage, ImageListOrderRemovalAndWholeListOperations) {
    Screen screen;
    DRefPtr<DSpriteImage> a = screen.Make(2, 2);
    DRefPtr<DSpriteImage> b = screen.list.CreateDibImage(3, 3);
    DRefPtr<DSpriteImage> c = screen.Make(4, 4);
    ASSERT_TRUE(b);
    EXPECT_EQ(screen.list.GetImageCount(), 3);
    b.Release();
    EXPECT_EQ(screen.list.GetImageCount(), 2);
    std::vector<DSpriteImage*> order;
    auto& images = screen.list.GetImages();
    for (auto it = images.Begin(); it != images.End(); it = it.Next())
        order.push_back(it.Get().Get());
    EXPECT_EQ(order, (std::vector<DSpriteImage*>{a.Get(), c.Get()}));
    a->SetFlags(a->GetFlags() & ~DSprite::kUpdate);
    screen.list.SetImagesDraw(false);
    EXPECT_FALSE(a->IsDraw());
    EXPECT_FALSE(c->IsDraw());
    EXPECT_EQ(a->GetFlags() & DSprite::kUpdate, 0u);
    screen.list.SetImagesDraw(true);
    a->SetPos(5, 5);
    screen.list.PushImagesStatus();
    a->SetPos(9, 9);
    c->SetPos(9, 9);
    screen.list.PopImagesStatus();
    EXPECT_EQ(a->GetPos().x, 5);
    EXPECT_EQ(c->GetPos().x, 0);
}

TEST(SpriteImage, ImagesOutliveTheirList) {
    HalScope hal(DPF_RGB565);
    DRefPtr<DSpriteImage> image;
    {
        DScreenImageList list;
        image = list.CreateImage(3, 3);
        ASSERT_TRUE(image);
    }
    EXPECT_EQ(image->GetScreen(), nullptr);
    EXPECT_EQ(image->GetFormat(), DPF_RGB565);
    image->PutPixel(1, 1, 5);
    EXPECT_EQ(image->GetPixel(1, 1), 5u);
    EXPECT_TRUE(image->Release());
}

TEST(SpriteImage, ScreenImageOverABuffer) {
    Screen screen;
    DMemImage buffer;
    ASSERT_TRUE(buffer.Create(10, 6, DPF_RGB565));
    {
        DScreenImage image;
        DMemImage rgb;
        ASSERT_TRUE(rgb.Create(2, 2, DPF_RGB24));
        EXPECT_FALSE(image.Attach(&screen.list, &rgb));
        ASSERT_TRUE(image.Attach(&screen.list, &buffer));
        EXPECT_EQ(image.GetWidth(), 10);
        EXPECT_EQ(image.GetFlags(), 11u);
        image.Fill(31, 0, 0);
        EXPECT_FALSE(image.Attach(&screen.list, &buffer));
    }
    // The buffer is the screen's: still there, filled red.
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(buffer.GetPixelAddress(9, 5)), 0xF800);
}

// The screen's back buffer changes size under the duplicates of the screen
// image (a view laid anew over a larger buffer, as a change of the window
// size does): their alpha plane and run table follow the new size, so filling
// the plane, building the table, converting into the plane and blitting from
// the duplicate stay inside every buffer.
TEST(SpriteImage, SideTablesFollowTheirPixelsWhenTheScreenChangesSize) {
    Screen screen;
    std::vector<uint8_t> small(size_t(16) * 8 * 2), large(size_t(64) * 48 * 2);
    DImageView view;
    ASSERT_TRUE(view.Attach(DRefPtr<uint8_t>::Unowned(small.data()), 16, 8, DPF_RGB565));
    DScreenImage shown;
    ASSERT_TRUE(shown.Attach(&screen.list, &view));
    DRefPtr<DSpriteImage> dup = screen.list.DuplicateImage(DRefPtr<DSpriteImage>::Unowned(&shown));
    ASSERT_TRUE(dup);
    dup->Fill16(3);
    dup->SetTrans16(true, 3);
    ASSERT_TRUE(dup->SetFastTrans(true));
    ASSERT_TRUE(dup->EnableAlpha(true));
    std::memset(dup->GetAlphaPlaneRef().Get(), 7, 16 * 8);

    // The window grows: the view is laid over the larger buffer and the
    // screen image attached anew, with a surface of its own.
    shown.Release();
    view.Free();
    ASSERT_TRUE(view.Attach(DRefPtr<uint8_t>::Unowned(large.data()), 64, 48, DPF_RGB565));
    ASSERT_TRUE(shown.Attach(&screen.list, &view));
    ASSERT_EQ(dup->GetWidth(), 64);
    ASSERT_EQ(dup->GetHeight(), 48);

    // Alpha stays on with a zeroed plane of the new size; the valid run table
    // is rebuilt from the new pixels (all zero: no key pixel).
    ASSERT_TRUE(dup->IsAlphaEnabled());
    ASSERT_TRUE(dup->GetAlphaPlaneRef());
    const uint8_t* plane = dup->GetAlphaPlaneRef().Get();
    EXPECT_EQ(std::vector<uint8_t>(plane, plane + 64 * 48), std::vector<uint8_t>(64 * 48, 0));
    std::memset(dup->GetAlphaPlaneRef().Get(), 9, 64 * 48);
    ASSERT_TRUE(dup->IsFastTrans());
    EXPECT_EQ(dup->GetRunTable().Get()[0], 64);
    EXPECT_EQ(dup->GetRunTable().Get()[64 * 48 - 1], 1);
    dup->Fill16(3);
    ASSERT_TRUE(dup->SetFastTrans(true));
    EXPECT_EQ(dup->GetRunTable().Get()[64 * 48 - 64], 64);

    // A blit from it through its plane and table, and a conversion into it.
    DRefPtr<DSpriteImage> target = screen.Make(64, 48);
    dup->PutPixel(63, 47, 0x1214);
    ASSERT_TRUE(dup->SetFastTrans(true));
    dup->SetBlend(kBlendAlpha);
    std::memset(dup->GetAlphaPlaneRef().Get(), 0, 64 * 48);
    target->Blt(0, 0, 64, 48, dup.Get(), 0, 0, kBltUseKey | kBltUseBlend);
    EXPECT_EQ(target->GetPixel(63, 47), 0x1214u);
    dup->ConvAlpha(0, 0, 64, 48, *target, 0, 0);
    EXPECT_EQ(dup->GetAlphaPlaneRef().Get()[64 * 48 - 1], 0x1214 & 31);

    // Back to a smaller size: a plane shared with an image of the old size
    // stays that image's, the duplicate gets one of its own.
    DRefPtr<DSpriteImage> partner = screen.Make(64, 48);
    ASSERT_TRUE(partner->ShareAlpha(*dup));
    shown.Release();
    view.Free();
    ASSERT_TRUE(view.Attach(DRefPtr<uint8_t>::Unowned(small.data()), 16, 8, DPF_RGB565));
    ASSERT_TRUE(shown.Attach(&screen.list, &view));
    ASSERT_TRUE(dup->GetAlphaPlaneRef());
    EXPECT_NE(dup->GetAlphaPlaneRef().Get(), partner->GetAlphaPlaneRef().Get());
    std::memset(dup->GetAlphaPlaneRef().Get(), 1, 16 * 8);
    std::memset(partner->GetAlphaPlaneRef().Get(), 2, 64 * 48);
    dup.Release();
    shown.Release();
}

// A new image shows black, top-down or bottom-up (the movie's frame image
// before its first frame, an image a script creates).
TEST(SpriteImage, NewImagesAreBlack) {
    Screen screen;
    for (bool bottomUp : {false, true}) {
        DRefPtr<DSpriteImage> image =
            bottomUp ? screen.list.CreateDibImage(36, 24) : screen.list.CreateImage(36, 24);
        ASSERT_TRUE(image);
        EXPECT_EQ(Pixels(*image), std::vector<uint16_t>(36 * 24, 0)) << bottomUp;
    }
}

TEST(CImageRecord, AttachResetInitFromDetach) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(30, 20);
    CImage record;
    EXPECT_FALSE(record.Detach());
    ASSERT_TRUE(record.Attach(image));
    EXPECT_FALSE(record.Attach(image));
    EXPECT_EQ(record.textRect.width, 30);
    EXPECT_EQ(record.textRect.height, 20);
    EXPECT_EQ(record.textFormat, 530u);
    record.textPos = DPoint(3, 4);
    record.textColor = 99;
    record.textMode = 2;
    CImage copy;
    ASSERT_TRUE(copy.InitFrom(record, image));
    EXPECT_EQ(copy.textPos.x, 3);
    EXPECT_EQ(copy.textColor, 99);
    EXPECT_EQ(copy.textMode, 2);
    EXPECT_TRUE(copy.ResetTextState());
    EXPECT_EQ(copy.textPos.x, 0);
    EXPECT_EQ(copy.GetImage().Get(), image.Get());
    EXPECT_TRUE(record.Detach());
    EXPECT_FALSE(record.GetImage());
    // Arrays of records are made the library's way.
    DRefPtr<CImage> many;
    many.Create(3);
    EXPECT_FALSE(many[2].GetImage());
}

}  // namespace

namespace {

TEST(SpriteImage, CopyNeedsNoHal) {
    // No HAL started in this test: the copy's pixels still arrive.
    DScreenImageList list;
    DRefPtr<DSpriteImage> a = list.CreateImage(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            a->PutPixel(x, y, uint32_t(y * 5 + x + 100));
    DRefPtr<DSpriteImage> b = list.CopyImage(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(Pixels(*b), Pixels(*a));
}

}  // namespace
