// Tests of the span blits: the mode choice against a reference written from
// the mode table, every mode against a pixel-by-pixel reference, key-scan and
// run-table twins on random images, and the documented edge cases.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/dspriteimage.h"
#include "sprite_support.h"

using namespace kevra;
using namespace spritetest;

namespace {

// ---- Reference of the mode choice --------------------------------------------
// What is drawn per span, and how the key is honoured, give the mode through
// the table of 22 modes.
enum RefOp { kCopy, kNothing, kPlane, kLevel, kPlaneLevel, kHalf, kAdd, kSub };
// How the key is honoured. kNoKey means it is not honoured. RefMode picks kRunTable when surface
// flag bit 1 asks for the run table, and kScan otherwise.
enum RefKey { kNoKey, kScan, kRunTable };

// Looks up the (operation, key) pair in the table of 22 modes. Every pair of a drawing operation
// and a key kind has one row except kNothing, which has only a kNoKey row and is answered before
// the loop. So -1 comes back for no combination of the enum values.
int32_t RefModeOf(RefOp op, RefKey key) {
    struct Row {
        int32_t mode;
        RefOp op;
        RefKey key;
    };
    static const Row table[] = {
        {0, kCopy, kNoKey},        {1, kCopy, kScan},         {2, kCopy, kRunTable},
        {3, kNothing, kNoKey},     {4, kPlane, kScan},        {5, kPlane, kRunTable},
        {6, kLevel, kScan},        {7, kLevel, kRunTable},    {8, kPlaneLevel, kScan},
        {9, kPlaneLevel, kRunTable}, {10, kPlane, kNoKey},    {11, kLevel, kNoKey},
        {12, kPlaneLevel, kNoKey}, {13, kHalf, kNoKey},       {14, kHalf, kScan},
        {15, kHalf, kRunTable},    {16, kAdd, kNoKey},        {17, kAdd, kScan},
        {18, kAdd, kRunTable},     {19, kSub, kNoKey},        {20, kSub, kScan},
        {21, kSub, kRunTable},
    };
    if (op == kNothing)
        return 3;
    for (const Row& row : table) {
        if (row.op == op && row.key == key)
            return row.mode;
    }
    return -1;
}

// In surfaceFlags, bit 0 means the surface has a key, bit 1 a run table and bit 2 an alpha plane;
// in flags, bit 0 asks for the key and bit 1 for blending. The key counts only when both bit 0s
// are set. Example: (3, 16, 1, 3) honours the key through the run table, and blend 1 at level 16
// halves, so the mode is 15.
int32_t RefMode(int32_t surfaceFlags, uint32_t level, int32_t blend, uint32_t flags) {
    const bool honourKey = (surfaceFlags & 1) && (flags & 1);
    const RefKey key = !honourKey ? kNoKey : (surfaceFlags & 2) ? kRunTable : kScan;
    const bool plane = (surfaceFlags & 4) != 0;
    RefOp op = kCopy;
    // Without the blending bit the blend and level are ignored, so level 31 with flags 0 copies
    // instead of drawing nothing.
    if ((flags & 2) == 0 || blend == 0) {
        op = kCopy;
    } else if (blend == 1) {
        // Level 0 is a plain copy and 31 draws nothing; level 16 is treated as halving rather than
        // as a level blend.
        op = level == 0 ? kCopy : level == 31 ? kNothing : level == 16 ? kHalf : kLevel;
    } else if (blend == 2) {
        // Blends 2 and 3 need an alpha plane. Without one they fall back to a copy that still
        // honours the key, e.g. (1, 0, 2, 3) gives mode 1.
        op = plane ? kPlane : kCopy;
    } else if (blend == 3) {
        op = plane ? kPlaneLevel : kCopy;
    } else if (blend == 4) {
        op = kHalf;
    } else if (blend == 5) {
        op = kAdd;
    } else if (blend == 6) {
        op = kSub;
    } else {
        return 0;  // unknown blend: plain copy, key ignored
    }
    return RefModeOf(op, key);
}

// Runs blends -3 to 9, so negative blends and the unknown 7 to 9 are covered besides 0 to 6. Each
// is tried with every level, flag pair and surface-flag combination.
TEST(SpriteBltMode, ExhaustiveTableAgainstReference) {
    int checked = 0;
    for (int32_t blend = -3; blend <= 9; ++blend)
        for (uint32_t level = 0; level <= 31; ++level)
            for (uint32_t flags = 0; flags < 4; ++flags)
                for (int32_t sf = 0; sf < 8; ++sf) {
                    ASSERT_EQ(DSpriteImageBltModeSelect(sf, level, blend, flags),
                              RefMode(sf, level, blend, flags))
                        << "blend " << blend << " level " << level << " flags " << flags
                        << " surface " << sf;
                    ++checked;
                }
    // 13 blends × 32 levels × 4 flag values × 8 surface flags = 13312 checks, showing that no loop
    // stopped early.
    EXPECT_EQ(checked, 13 * 32 * 4 * 8);
    // The int32_t extremes are unknown blends too, and give a plain copy even with every surface
    // and call flag set.
    EXPECT_EQ(DSpriteImageBltModeSelect(0, 0, INT32_MIN, 3), 0);
    EXPECT_EQ(DSpriteImageBltModeSelect(7, 0, INT32_MAX, 3), 0);
}

TEST(SpriteBltMode, DocumentedChoices) {
    EXPECT_EQ(DSpriteImageBltModeSelect(1, 0, 0, 0), 0);   // key on, drawn with flags 0
    EXPECT_EQ(DSpriteImageBltModeSelect(0, 31, 1, 2), 3);  // level 31: nothing
    EXPECT_EQ(DSpriteImageBltModeSelect(0, 31, 1, 0), 0);  // without blending: plain
    EXPECT_EQ(DSpriteImageBltModeSelect(1, 0, 2, 3), 1);   // plane off: keyed copy
    EXPECT_EQ(DSpriteImageBltModeSelect(1, 0, 7, 3), 0);   // unknown blend ignores the key
    // Surface flags 3 (key plus run table) with blend 1 at level 16 give the halving mode that
    // uses a run table.
    EXPECT_EQ(DSpriteImageBltModeSelect(3, 16, 1, 3), 15);
}

// ---- Every mode against a pixel-by-pixel reference ------------------------
struct ModeSetup {
    // mode is the mode the other fields must select. key, runTable and plane go to SetTrans16,
    // SetFastTrans and EnableAlpha; blend and level go to SetBlend and SetAlphaLevel.
    int32_t mode;
    bool key, runTable, plane;
    int32_t blend;
    uint32_t level;
};

// One setup for each mode 0 to 21, in order; through RefMode each selects its own mode when
// blitted with flags 3 (2 for mode 0). Mode 15 is reached by blend 1 at level 16 while 13 and 14
// use blend 4, so both ways into halving are exercised.
const ModeSetup kSetups[] = {
    {0, false, false, false, 0, 0},  {1, true, false, false, 0, 0},
    {2, true, true, false, 0, 0},    {3, false, false, false, 1, 31},
    {4, true, false, true, 2, 0},    {5, true, true, true, 2, 0},
    {6, true, false, false, 1, 9},   {7, true, true, false, 1, 9},
    {8, true, false, true, 3, 20},   {9, true, true, true, 3, 20},
    {10, false, false, true, 2, 0},  {11, false, false, false, 1, 5},
    {12, false, false, true, 3, 11}, {13, false, false, false, 4, 0},
    {14, true, false, false, 4, 0},  {15, true, true, false, 1, 16},
    {16, false, false, false, 5, 0}, {17, true, false, false, 5, 0},
    {18, true, true, false, 5, 0},   {19, false, false, false, 6, 0},
    {20, true, false, false, 6, 0},  {21, true, true, false, 6, 0},
};

// The colour key of every keyed source. FillRandom is given it so that keyed pixels appear in the
// random images.
constexpr uint16_t kKey = 0x07E0;

// Puts a setup onto the source, since the blit derives its mode from the source's settings and the
// call flags.
void Prepare(DSpriteImage& src, const ModeSetup& m) {
    src.SetTrans16(m.key, kKey);
    src.SetFastTrans(m.runTable);
    src.EnableAlpha(m.plane);
    src.SetBlend(m.blend);
    src.SetAlphaLevel(m.level);
}

// The blit of one mode computed pixel by pixel with one-pixel HAL calls.
void RefBlit(std::vector<uint16_t>& dst, int32_t dw, int32_t dh, const DSpriteImage& src,
             const ModeSetup& m, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
             int32_t sy) {
    // Null when the source has no alpha plane. The plane-reading modes 4, 5, 8, 9, 10 and 12 all
    // have plane set in kSetups.
    const uint8_t* plane = src.GetAlphaPlaneRef().Get();
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            // Clipping is done per pixel on both images: a pixel is skipped when its destination
            // or its source position lies outside. The real blit must reproduce this for negative
            // origins and oversized rectangles.
            const int32_t tx = x + i, ty = y + j, ux = sx + i, uy = sy + j;
            if (tx < 0 || ty < 0 || tx >= dw || ty >= dh || ux < 0 || uy < 0 ||
                ux >= src.GetWidth() || uy >= src.GetHeight())
                continue;
            const uint16_t s = uint16_t(src.GetPixel(ux, uy));
            uint16_t& d = dst[size_t(ty) * size_t(dw) + size_t(tx)];
            // A keyed source pixel leaves the destination untouched in every mode but 0, which
            // copies it.
            if (m.key && s == kKey && m.mode != 0)
                continue;
            // The plane is read with the source width as its row length, one byte per pixel.
            const uint8_t* a = plane ? plane + size_t(uy) * size_t(src.GetWidth()) + size_t(ux)
                                     : nullptr;
            // Modes in one group differ only in how the key is honoured, so they share one
            // single-pixel HAL call. Mode 3 changes nothing, and the default covers 19 to 21.
            switch (m.mode) {
            case 0: case 1: case 2: d = s; break;
            case 3: break;
            case 4: case 5: case 10: DhalBlendAlpha16(&d, &s, 1, a); break;
            case 6: case 7: case 11: DhalBlendLevel16(&d, &s, 1, m.level); break;
            case 8: case 9: case 12: DhalBlendAlphaGlobal16(&d, &s, 1, m.level, a); break;
            case 13: case 14: case 15: DhalHalf16(&d, &s, 1); break;
            case 16: case 17: case 18: DhalAdd16(&d, &s, 1); break;
            default: DhalSub16(&d, &s, 1); break;
            }
        }
}

// Both 16-bit formats are tested, with the generator seeded from the format so each format gets
// its own repeatable images.
TEST(SpriteBlt, EveryModeMatchesPixelReference) {
    for (int32_t format : {DPF_RGB565, DPF_ARGB1555}) {
        Screen screen(format);
        ASSERT_TRUE(screen.hal_.ok());
        Rng rng(uint64_t(format) * 77);
        for (const ModeSetup& m : kSetups) {
            for (int trial = 0; trial < 12; ++trial) {
                const int32_t sw = rng.Range(1, 300), sh = rng.Range(1, 12);
                const int32_t dw = rng.Range(1, 120), dh = rng.Range(1, 12);
                DRefPtr<DSpriteImage> src = screen.Make(sw, sh);
                DRefPtr<DSpriteImage> dst = screen.Make(dw, dh);
                FillRandom(*src, rng, kKey, 40);
                FillRandom(*dst, rng, 0xFFFF, 0);
                Prepare(*src, m);
                if (m.plane)
                    FillAlphaRandom(*src, rng);
                // Origins may be negative, and w or h may be 0 or exceed both images, so every
                // edge is clipped and empty rectangles occur.
                const int32_t x = rng.Range(-20, dw), y = rng.Range(-3, dh);
                const int32_t w = rng.Range(0, 200), h = rng.Range(0, 14);
                const int32_t sx = rng.Range(-10, sw), sy = rng.Range(-3, sh);
                std::vector<uint16_t> want = Pixels(*dst);
                RefBlit(want, dw, dh, *src, m, x, y, w, h, sx, sy);
                // Bit 1 (blending) is always passed; bit 0 (key) is passed for every mode but 0.
                const uint32_t flags = m.mode == 0 ? 2 : 3;
                // Odd trials use the one-call Blt and even trials a BeginBlt/BltRect/EndBlt
                // series. The series also checks that the chosen mode is the setup's.
                if (trial % 2) {
                    dst->Blt(x, y, w, h, src.Get(), sx, sy, flags);
                } else {
                    dst->BeginBlt(src.Get(), flags);
                    EXPECT_EQ(dst->GetBltMode(), m.mode);
                    dst->BltRect(x, y, w, h, sx, sy);
                    dst->EndBlt();
                }
                ASSERT_EQ(Pixels(*dst), want) << "mode " << m.mode << " format " << format
                                              << " trial " << trial;
            }
        }
    }
}

// Each pair does the same drawing, one with a key scan and one with the run table, so on the same
// images and rectangle both must leave identical pixels. 14 and 15 reach halving through blend 4
// and through blend 1 at level 16.
TEST(SpriteBlt, KeyScanAndRunTableTwinsAgree) {
    Screen screen;
    Rng rng(2024);
    const int32_t twins[][2] = {{1, 2}, {4, 5}, {6, 7}, {8, 9}, {14, 15}, {17, 18}, {20, 21}};
    for (const auto& pair : twins) {
        const ModeSetup* scan = nullptr;
        const ModeSetup* run = nullptr;
        for (const ModeSetup& m : kSetups) {
            if (m.mode == pair[0])
                scan = &m;
            if (m.mode == pair[1])
                run = &m;
        }
        ASSERT_TRUE(scan && run);
        for (int trial = 0; trial < 40; ++trial) {
            const int32_t sw = rng.Range(1, 400), sh = rng.Range(1, 8);
            DRefPtr<DSpriteImage> src = screen.Make(sw, sh);
            FillRandom(*src, rng, kKey, rng.Range(0, 100));
            // Every source gets a random plane, so the plane modes read real data.
            src->EnableAlpha(true);
            FillAlphaRandom(*src, rng);
            const int32_t dw = rng.Range(1, 300), dh = rng.Range(1, 8);
            DRefPtr<DSpriteImage> a = screen.Make(dw, dh);
            FillRandom(*a, rng, 0xFFFF, 0);
            // b starts as a copy of a, so any difference between them comes from the two blits.
            DRefPtr<DSpriteImage> b = screen.list.CopyImage(a);
            const int32_t x = rng.Range(-30, dw), y = rng.Range(-2, dh);
            const int32_t w = rng.Range(1, 420), h = rng.Range(1, 9);
            const int32_t sx = rng.Range(-5, sw), sy = rng.Range(-2, sh);
            // The same source is prepared again between the two blits; Prepare sets all five
            // settings each time.
            Prepare(*src, *scan);
            a->Blt(x, y, w, h, src.Get(), sx, sy, 3);
            Prepare(*src, *run);
            b->Blt(x, y, w, h, src.Get(), sx, sy, 3);
            ASSERT_EQ(Pixels(*a), Pixels(*b)) << "modes " << pair[0] << "/" << pair[1];
        }
    }
}

// With flags 0 the key is ignored and keyed pixels are copied. Level 31 with the blending bit
// draws nothing, and the same source with flags 0 copies again.
TEST(SpriteBlt, KeyIgnoredWithFlagsZeroAndLevel31DrawsNothing) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(4, 1);
    DRefPtr<DSpriteImage> dst = screen.Make(4, 1);
    src->Fill16(kKey);
    src->PutPixel(1, 0, 5);
    src->SetTrans16(true, kKey);
    dst->Fill16(9);
    dst->Blt(0, 0, 4, 1, src.Get(), 0, 0, 0);
    EXPECT_EQ(Pixels(*dst), (std::vector<uint16_t>{kKey, 5, kKey, kKey}));
    dst->Fill16(9);
    src->SetBlend(1);
    src->SetAlphaLevel(31);
    dst->Blt(0, 0, 4, 1, src.Get(), 0, 0, 2);
    EXPECT_EQ(Pixels(*dst), (std::vector<uint16_t>{9, 9, 9, 9}));
    dst->Blt(0, 0, 4, 1, src.Get(), 0, 0, 0);
    EXPECT_EQ(Pixels(*dst), (std::vector<uint16_t>{kKey, 5, kKey, kKey}));
}

// The row holds 100 key pixels, then 30 of 0x1234, so the run-table entry at x = 40 is 60: the key
// pixels left up to x = 99. A blit starting at source x 40 must skip those 60 and draw the last
// 30, leaving destination 0..59 at 1.
TEST(SpriteBlt, RowStartingInsideAKeyRun) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(130, 1);
    src->Fill16(kKey);
    src->FillRect16(100, 0, 30, 1, 0x1234);
    src->SetTrans16(true, kKey);
    ASSERT_TRUE(src->SetFastTrans(true));
    EXPECT_EQ(src->GetRunTable().Get()[40], 60);
    DRefPtr<DSpriteImage> dst = screen.Make(90, 1);
    dst->Fill16(1);
    dst->Blt(0, 0, 90, 1, src.Get(), 40, 0, 1);
    for (int32_t x = 0; x < 90; ++x)
        ASSERT_EQ(dst->GetPixel(x, 0), x < 60 ? 1u : 0x1234u) << x;
}

// Zero width, zero height, a BltRect with no series begun, a null source and a plain DSprite
// source all leave the destination as filled.
TEST(SpriteBlt, EmptySizesAndStraySeriesDrawNothing) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(4, 4);
    DRefPtr<DSpriteImage> dst = screen.Make(4, 4);
    src->Fill16(3);
    dst->Fill16(1);
    dst->Blt(0, 0, 0, 4, src.Get(), 0, 0, 0);
    dst->Blt(0, 0, 4, 0, src.Get(), 0, 0, 0);
    dst->BltRect(0, 0, 4, 4, 0, 0);  // no series begun
    dst->Blt(0, 0, 4, 4, nullptr, 0, 0, 0);
    DSprite plain;
    dst->Blt(0, 0, 4, 4, &plain, 0, 0, 0);
    EXPECT_EQ(Pixels(*dst), std::vector<uint16_t>(16, 1));
}

// A memory image that counts its locks.
class CountingImage : public DMemImage {
public:
    // Counts locks through both overloads. The counters are mutable because the const overloads
    // count too.
    const uint8_t* Lock() const override {
        ++locks;
        return DMemImage::Lock();
    }
    uint8_t* Lock() override {
        ++locks;
        return DMemImage::Lock();
    }
    void Unlock() const override { ++unlocks; }
    mutable int locks = 0;
    mutable int unlocks = 0;
};

// A destination rectangle wholly outside still takes and releases the buffer's lock once per Blt,
// and a series adds exactly one more lock and one more unlock.
TEST(SpriteBlt, RectangleOutsideStillLocksAndUnlocks) {
    Screen screen;
    CountingImage buffer;
    ASSERT_TRUE(buffer.Create(8, 8, DPF_RGB565));
    DScreenImage dst;
    ASSERT_TRUE(dst.Attach(&screen.list, &buffer));
    DRefPtr<DSpriteImage> src = screen.Make(4, 4);
    // Reset after Create and Attach so that only the blits are counted.
    buffer.locks = buffer.unlocks = 0;
    dst.Blt(100, 100, 4, 4, src.Get(), 0, 0, 0);
    EXPECT_EQ(buffer.locks, 1);
    EXPECT_EQ(buffer.unlocks, 1);
    dst.BeginBlt(src.Get(), 3);
    dst.BltRect(-50, 0, 4, 4, 0, 0);
    dst.EndBlt();
    EXPECT_EQ(buffer.locks, 2);
    EXPECT_EQ(buffer.unlocks, 2);
}

// The source comes from CreateDibImage and the destination from Make. The copy must keep row
// order, e.g. (4, 2) holds 2 × 10 + 4 = 24.
TEST(SpriteBlt, BottomUpAndTopDownMix) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.list.CreateDibImage(5, 3);
    DRefPtr<DSpriteImage> dst = screen.Make(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            src->PutPixel(x, y, uint32_t(y * 10 + x));
    dst->Blt(0, 0, 5, 3, src.Get(), 0, 0, 0);
    EXPECT_EQ(Pixels(*dst), Pixels(*src));
    EXPECT_EQ(dst->GetPixel(4, 2), 24u);
}

}  // namespace
