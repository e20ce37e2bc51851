// Tests of drawing on 2D sprite images: pixels, lines (the documented cases,
// the clip's zero divisor and extreme coordinates), fills, the mirror blit,
// wipe blits and fills, the alpha conversions, and the wipe masks themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/dsync.h"
#include "graphics/dscreenimages.h"
#include "graphics/dspriteimage.h"
#include "graphics/dwipe.h"
#include "sprite_support.h"

using namespace kevra;
using namespace spritetest;

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// The pixels set to 1 in an image cleared to 0.
Points SetPixels(const DSpriteImage& image) {
    // Any non-zero pixel counts, so tests draw with 1 on an image filled with 0.
    Points out;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            if (image.GetPixel(x, y))
                out.insert({x, y});
    return out;
}

// Each line is drawn on a fresh image of the given size, so the cases never see each other's
// pixels.
Points Line(Screen& screen, int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2) {
    DRefPtr<DSpriteImage> image = screen.Make(w, h);
    image->Fill16(0);
    image->DrawLine(x1, y1, x2, y2, 1);
    return SetPixels(*image);
}

// Writes outside the image are dropped and reads outside return 0, including at the int32_t
// extremes.
TEST(SpriteDraw, PixelsOutsideAreIgnored) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(4, 3);
    image->Fill16(0);
    image->PutPixel(3, 2, 0xABCD);
    EXPECT_EQ(image->GetPixel(3, 2), 0xABCDu);
    const int32_t outside[][2] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {INT32_MIN, INT32_MAX}};
    for (const auto& p : outside) {
        image->PutPixel(p[0], p[1], 0xFFFF);
        EXPECT_EQ(image->GetPixel(p[0], p[1]), 0u);
    }
    EXPECT_EQ(SetPixels(*image), (Points{{3, 2}}));
    // PutColor with red 31 and no green or blue packs to 0xF800 in RGB565.
    image->PutColor(0, 0, 31, 0, 0);
    EXPECT_EQ(image->GetPixel(0, 0), 0xF800u);
}

TEST(SpriteDraw, LineTable) {
    Screen screen;
    struct Case {
        int32_t w, h, x1, y1, x2, y2;
        Points want;
    };
    // The first two cases give the same pixels whichever end comes first. A vertical line wholly
    // above or below the image still sets one pixel on row 0 or row 7, while a vertical line right
    // of it or a horizontal one below it sets none. A line with both ends left of the image is
    // extended: (-10, 0)-(-5, 10) rises 2 per column and meets x = 0 at y = 20.
    const std::vector<Case> cases = {
        {10, 10, 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {10, 10, 4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {10, 10, 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {10, 10, 0, 3, 1, 0, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
        {8, 8, -10, 5, 10, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {8, 8, 5, -10, 5, -3, {{5, 0}}},
        {8, 8, 5, 20, 5, 30, {{5, 7}}},
        {8, 8, 9, 0, 9, 5, {}},
        {8, 8, 0, 8, 5, 8, {}},
        {100, 100, -10, 0, -5, 10, {{0, 20}}},  // both ends on the extension
        {100, 100, -10, 0, -5, -10, {}},        // the extension misses
        // The clip moves y1 onto y2's row: a zero divisor, nothing drawn.
        {20, 20, -30, -2, 10, -1, {}},
        // Rounding through a float with halves to even: y = 0 + R(0.5) = 0.
        {10, 10, -5, 0, 5, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Line(screen, c.w, c.h, c.x1, c.y1, c.x2, c.y2), c.want)
            << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
    }
}

// Lines mix int32_t extremes, whose differences overflow 32 bits, with small coordinates on a 9 ×
// 7 image; any pixels drawn must form a connected run.
TEST(SpriteDraw, ExtremeLinesStayInside) {
    Screen screen;
    Rng rng(31);
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -100000, -1, 0, 1, 7, 100000,
                                INT32_MAX - 1, INT32_MAX};
    DRefPtr<DSpriteImage> image = screen.Make(9, 7);
    for (int i = 0; i < 4000; ++i) {
        auto pick = [&]() { return rng.Chance(40) ? extremes[rng.Below(10)] : rng.Range(-20, 20); };
        const int32_t x1 = pick(), y1 = pick(), x2 = pick(), y2 = pick();
        image->Fill16(0);
        image->DrawLine(x1, y1, x2, y2, 1);
        // A line that passes the clip draws a connected run of pixels.
        const Points p = SetPixels(*image);
        // Each pixel must have an 8-neighbour in the set unless it is the only one; an empty
        // result passes.
        for (const auto& q : p) {
            bool neighbour = p.size() == 1;
            for (const auto& r : p)
                if (r != q && std::abs(r.first - q.first) <= 1 && std::abs(r.second - q.second) <= 1)
                    neighbour = true;
            ASSERT_TRUE(neighbour) << x1 << "," << y1 << " " << x2 << "," << y2;
        }
    }
}

// FillRect at x = -2 with width 4 is cut to columns 0 and 1. FillRect16 off the image or with
// width 0 draws nothing, and INT32_MAX sizes from (4, 3) stop at the image's edge.
TEST(SpriteDraw, Fills) {
    Screen screen;
    DRefPtr<DSpriteImage> image = screen.Make(6, 4);
    image->Fill(0, 0, 0);
    image->FillRect(-2, 1, 4, 2, 0, 31, 0);
    EXPECT_EQ(SetPixels(*image), (Points{{0, 1}, {1, 1}, {0, 2}, {1, 2}}));
    // FillRect's components are packed as DimgPackColor16 packs them for RGB565.
    EXPECT_EQ(image->GetPixel(0, 1), uint32_t(DimgPackColor16(DPF_RGB565, 0, 31, 0)));
    image->Fill16(0);
    image->FillRect16(100, 0, 4, 4, 1);
    image->FillRect16(0, 0, 0, 4, 1);
    EXPECT_EQ(SetPixels(*image), Points());
    image->FillRect16(4, 3, INT32_MAX, INT32_MAX, 1);
    EXPECT_EQ(SetPixels(*image), (Points{{4, 3}, {5, 3}}));
    image->Fill16(0x1234);
    EXPECT_EQ(Pixels(*image), std::vector<uint16_t>(24, 0x1234));
}

// Source rows hold 1 2 3 and 11 12 13. As the expected vectors show, flags bit 0 mirrors left to
// right and bit 1 turns the rows upside down.
TEST(SpriteDraw, MirrorBlits) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            src->PutPixel(x, y, uint32_t(10 * y + x + 1));  // A B C / D E F
    DRefPtr<DSpriteImage> dst = screen.Make(3, 4);
    auto run = [&](uint32_t flags, int32_t x, int32_t y) {
        dst->Fill16(0);
        src->BltMirror(*dst, x, y, 3, 2, 0, 0, flags);
        return Pixels(*dst);
    };
    EXPECT_EQ(run(0, 0, 0), (std::vector<uint16_t>{1, 2, 3, 11, 12, 13, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(run(1, 0, 0), (std::vector<uint16_t>{3, 2, 1, 13, 12, 11, 0, 0, 0, 0, 0, 0}));
    // Upside down, counted from the bottom edge.
    EXPECT_EQ(run(2, 0, 0), (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 11, 12, 13, 1, 2, 3}));
    // Both flips at y = 1: the bottom-up placement puts the two rows on rows 1 and 2 of the 4-row
    // destination, each reversed.
    EXPECT_EQ(run(3, 0, 1), (std::vector<uint16_t>{0, 0, 0, 13, 12, 11, 3, 2, 1, 0, 0, 0}));
    // Clipped at the destination's edge first; the kept part (A B) is mirrored.
    EXPECT_EQ(run(1, 1, 3), (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1}));
    // A destination origin five rows above the image leaves nothing to draw.
    EXPECT_EQ(run(0, 0, 0 - 5), std::vector<uint16_t>(12, 0));
}

// Bit 15 is always set, and for the sizes used (x up to 7) x * 1000 + y stays within 15 bits.
// Levels are stored row by row with the width as the stride.
DWipe Ramp(int32_t w, int32_t h) {
    // Level x * 1000 + y at (x, y), biased.
    DWipe wipe;
    wipe.levels.Create(size_t(w) * size_t(h));
    wipe.width = w;
    wipe.height = h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            wipe.levels[size_t(y) * size_t(w) + size_t(x)] = uint16_t(0x8000 | (x * 1000 + y));
    return wipe;
}

// Sizes are unsigned: a negative width or height reads as a very large one
// and is cut at the image's edge, for fills, blits, mirrored, wiped and
// alpha-converting calls alike; 0 draws nothing.
TEST(SpriteDraw, NegativeSizesRunToTheEdge) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(4, 3);
    src->Fill16(1);
    DWipe wipe = Ramp(4, 3);
    using Call = std::function<void(DSpriteImage&, int32_t w, int32_t h)>;
    const std::pair<const char*, Call> calls[] = {
        {"FillRect16", [&](DSpriteImage& d, int32_t w, int32_t h) { d.FillRect16(1, 1, w, h, 1); }},
        {"Blt", [&](DSpriteImage& d, int32_t w, int32_t h) { d.Blt(1, 1, w, h, src.Get(), 0, 0, 0); }},
        {"BltMirror", [&](DSpriteImage& d, int32_t w, int32_t h) { src->BltMirror(d, 1, 1, w, h, 0, 0, 1); }},
        {"BltWipe", [&](DSpriteImage& d, int32_t w, int32_t h) { d.BltWipe(1, 1, w, h, *src, 0, 0, wipe, 0, 0); }},
    };
    // From (1, 1) to the 4 × 3 image's edge: columns 1 to 3 on rows 1 and 2.
    const Points corner = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}};
    for (const auto& call : calls) {
        DRefPtr<DSpriteImage> dst = screen.Make(4, 3);
        // Each size has a negative component. INT32_MIN, and a width of 7 running past the edge,
        // are cut as well.
        for (auto size : {std::pair<int32_t, int32_t>{-1, -1}, {INT32_MIN, 5}, {7, -3}}) {
            dst->Fill16(0);
            call.second(*dst, size.first, size.second);
            EXPECT_EQ(SetPixels(*dst), corner) << call.first << " " << size.first << " x " << size.second;
        }
        dst->Fill16(0);
        // A zero width draws nothing even with a negative height.
        call.second(*dst, 0, -1);
        EXPECT_EQ(SetPixels(*dst), Points()) << call.first;
    }
    // The alpha conversion fills the plane's corner the same way.
    src->Fill16(0x0011);
    DRefPtr<DSpriteImage> dst = screen.Make(4, 3);
    ASSERT_TRUE(dst->EnableAlpha(true));
    dst->ConvAlpha(1, 1, -1, -1, *src, 0, 0);
    const uint8_t* a = dst->GetAlphaPlaneRef().Get();
    EXPECT_EQ(std::vector<uint8_t>(a, a + 12), (std::vector<uint8_t>{0, 0, 0, 0, 0, 17, 17, 17, 0, 17, 17, 17}));
}

TEST(SpriteDraw, WipeBlits) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(8, 4);
    src->Fill16(5);
    DRefPtr<DSpriteImage> dst = screen.Make(8, 4);
    DWipe wipe = Ramp(8, 4);
    // Direction 1 draws where the level without bit 15 is at most the threshold, and direction 0
    // where it is at least the threshold, so a level equal to it is drawn both ways. The
    // destination starts at 0 and the source is 5, so drawn pixels count as set.
    auto run = [&](uint32_t threshold, int32_t direction, int32_t x = 0, int32_t w = 8) {
        dst->Fill16(0);
        dst->BltWipe(x, 0, w, 4, *src, 0, 0, wipe, threshold, direction);
        return SetPixels(*dst).size();
    };
    EXPECT_EQ(run(32767, 1), 32u);
    EXPECT_EQ(run(0, 0), 32u);
    EXPECT_EQ(run(0, 1), 1u);          // only level 0
    EXPECT_EQ(run(3001, 0), 19u);      // column 3 rows 1..3, columns 4..7: 3 + 4 * 4
    EXPECT_EQ(run(3001, 1), 14u);      // columns 0..2, column 3 rows 0..1
    EXPECT_EQ(run(0, 2), 0u);          // no such direction
    // A rectangle larger than the wipe is cut to the wipe's size.
    DWipe small = Ramp(3, 2);
    dst->Fill16(0);
    dst->BltWipe(0, 0, 8, 4, *src, 0, 0, small, 32767, 1);
    EXPECT_EQ(SetPixels(*dst).size(), 6u);
    // An empty wipe draws nothing.
    dst->Fill16(0);
    dst->BltWipe(0, 0, 8, 4, *src, 0, 0, DWipe(), 32767, 1);
    EXPECT_EQ(SetPixels(*dst).size(), 0u);
}

// FillAlphaWipe writes its first value where the wipe selects a pixel and its second elsewhere.
// Ramp(4, 2) has levels 0, 1000, 2000, 3000 on row 0 and 1, 1001, 2001, 3001 on row 1.
TEST(SpriteDraw, AlphaWipes) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(4, 2);
    DRefPtr<DSpriteImage> dst = screen.Make(4, 2);
    DWipe wipe = Ramp(4, 2);
    // Without planes in use nothing happens.
    dst->BltAlphaWipe(0, 0, 4, 2, *src, 0, 0, wipe, 32767, 1);
    dst->FillAlphaWipe(0, 0, 4, 2, 9, 3, wipe, 2000, 1);
    EXPECT_FALSE(dst->GetAlphaPlaneRef());
    ASSERT_TRUE(dst->EnableAlpha(true));
    dst->FillAlphaWipe(0, 0, 4, 2, 9, 3, wipe, 1000, 1);  // L <= 1000: columns 0 and (1, 0)
    const uint8_t* a = dst->GetAlphaPlaneRef().Get();
    EXPECT_EQ(std::vector<uint8_t>(a, a + 8), (std::vector<uint8_t>{9, 9, 3, 3, 9, 3, 3, 3}));
    // The rectangle starts two columns left and is clipped to destination columns 0 and 1. The
    // levels used there are 0 and 1000 on row 0, so column 0 gets 21 and column 1, at least 1000,
    // gets 20.
    dst->FillAlphaWipe(-2, 0, 4, 2, 20, 21, wipe, 1000, 0);  // clipped to columns 0-1
    EXPECT_EQ(std::vector<uint8_t>(a, a + 8), (std::vector<uint8_t>{21, 20, 3, 3, 21, 20, 3, 3}));
    dst->BltAlphaWipe(0, 0, 4, 2, *src, 0, 0, wipe, 32767, 1);  // source plane off
    EXPECT_EQ(a[0], 21);
    ASSERT_TRUE(src->EnableAlpha(true));
    uint8_t* s = src->GetAlphaPlaneRef().Get();
    for (int i = 0; i < 8; ++i)
        s[i] = uint8_t(i + 1);
    // The source plane bytes are 1 to 8 row by row. The levels of at least 2000 are in columns 2
    // and 3, which take 3, 4, 7 and 8 from the source plane.
    dst->BltAlphaWipe(0, 0, 4, 2, *src, 0, 0, wipe, 2000, 0);  // L >= 2000: columns 2, 3
    EXPECT_EQ(std::vector<uint8_t>(a, a + 8), (std::vector<uint8_t>{21, 20, 3, 4, 21, 20, 7, 8}));
    // Threshold 32767 with direction 1 selects every level, copying the whole source plane.
    dst->BltAlphaWipe(0, 0, 4, 2, *src, 0, 0, wipe, 32767, 1);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// ConvAlpha writes each source pixel's low five bits: 0xFFFF gives 31, 0x0011 gives 17 and 0xFFE0
// gives 0.
TEST(SpriteDraw, ConvAlphaTakesTheLowFiveBits) {
    Screen screen;
    DRefPtr<DSpriteImage> src = screen.Make(3, 1);
    src->PutPixel(0, 0, 0xFFFF);
    src->PutPixel(1, 0, 0x0011);
    src->PutPixel(2, 0, 0xFFE0);
    DRefPtr<DSpriteImage> dst = screen.Make(3, 1);
    // With no plane on the destination the call does nothing.
    dst->ConvAlpha(0, 0, 3, 1, *src, 0, 0);  // plane off: nothing
    ASSERT_TRUE(dst->EnableAlpha(true));
    dst->ConvAlpha(0, 0, 3, 1, *src, 0, 0);
    const uint8_t* a = dst->GetAlphaPlaneRef().Get();
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), (std::vector<uint8_t>{31, 17, 0}));
}

// ConvTransAlpha must give the same plane whether the source scans for its key or uses its run
// table, and every pixel must match a reference.
TEST(SpriteDraw, ConvTransAlphaWithAndWithoutRunTable) {
    Screen screen;
    Rng rng(8);
    const uint16_t key = 0x001F;
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t w = rng.Range(1, 400), h = rng.Range(1, 6);
        DRefPtr<DSpriteImage> src = screen.Make(w, h);
        FillRandom(*src, rng, key, 50);
        DRefPtr<DSpriteImage> a = screen.Make(w, h), b = screen.Make(w, h);
        a->EnableAlpha(true);
        b->EnableAlpha(true);
        std::memset(a->GetAlphaPlaneRef().Get(), 7, size_t(w) * size_t(h));
        std::memset(b->GetAlphaPlaneRef().Get(), 7, size_t(w) * size_t(h));
        // Origins may be negative and sizes may be 0 or larger than the image, so clipping on all
        // sides is covered.
        const int32_t x = rng.Range(-10, w), y = rng.Range(-2, h);
        const int32_t cw = rng.Range(0, w + 10), ch = rng.Range(0, h + 2);
        const int32_t sx = rng.Range(-10, w), sy = rng.Range(-2, h);
        src->SetTrans16(true, key);
        a->ConvTransAlpha(x, y, cw, ch, *src, sx, sy);
        // The second conversion uses the run table built for the same key and pixels.
        ASSERT_TRUE(src->SetFastTrans(true));
        b->ConvTransAlpha(x, y, cw, ch, *src, sx, sy);
        const uint8_t* pa = a->GetAlphaPlaneRef().Get();
        const uint8_t* pb = b->GetAlphaPlaneRef().Get();
        ASSERT_EQ(std::vector<uint8_t>(pa, pa + w * h), std::vector<uint8_t>(pb, pb + w * h));
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                // Destination (i, j) reads source (i - x + sx, j - y + sy). Inside both the
                // rectangle and the source, a key pixel gives 31 and any other pixel 0; everything
                // else keeps the 7 the plane was filled with.
                const int32_t u = i - x + sx, v = j - y + sy;
                const bool inside = i >= x && j >= y && i < x + cw && j < y + ch && u >= 0 &&
                                    v >= 0 && u < w && v < h;
                const uint8_t want = !inside ? 7 : src->GetPixel(u, v) == key ? 31 : 0;
                ASSERT_EQ(pa[j * w + i], want) << i << "," << j;
            }
    }
    // Without a colour key the rectangle's alpha becomes 0.
    DRefPtr<DSpriteImage> src = screen.Make(2, 1);
    src->Fill16(key);
    DRefPtr<DSpriteImage> dst = screen.Make(2, 1);
    dst->EnableAlpha(true);
    dst->GetAlphaPlaneRef()[0] = 5;
    dst->GetAlphaPlaneRef()[1] = 5;
    // No key was set on this source, so even pixels equal to key give 0. Column 0 lies outside the
    // rectangle and keeps its 5.
    dst->ConvTransAlpha(1, 0, 1, 1, *src, 0, 0);
    EXPECT_EQ(dst->GetAlphaPlaneRef()[0], 5);
    EXPECT_EQ(dst->GetAlphaPlaneRef()[1], 0);
}

// ---- Wipe masks ----------------------------------------------------------------
TEST(Wipe, LevelsFromBlueOrRedAndGreen) {
    HalScope hal(DPF_RGB565);
    DMemImage rgb;
    ASSERT_TRUE(rgb.Create(4, 1, DPF_RGB24));
    const uint8_t px[4][3] = {{0, 0, 255}, {0, 0, 128}, {0, 0, 0}, {1, 0, 7}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(rgb.GetPixelAddress(i, 0), px[i], 3);
    DWipe wipe;
    // Kind 0 takes the level from byte 2, scaled to 0..32767. Kind 1 takes byte 0 times 128 plus
    // byte 1 halved. Bit 15 is set on every level.
    ASSERT_TRUE(DWipe::Build(wipe, rgb, 0, 4, 1));
    EXPECT_EQ(wipe.levels[0], 0x8000 | 32767);
    // 128 × 32767 / 255 = 16447.75, truncated to 16447.
    EXPECT_EQ(wipe.levels[1], 0x8000 | 16447);
    EXPECT_EQ(wipe.levels[2], 0x8000);
    ASSERT_TRUE(DWipe::Build(wipe, rgb, 1, 4, 1));
    EXPECT_EQ(wipe.levels[3], 0x8000 | 128);
    // 255 × 128 + 255 / 2 = 32640 + 127 = 32767, the largest 15-bit level.
    std::memcpy(rgb.GetPixelAddress(0, 0), "\xFF\xFF\x00", 3);
    ASSERT_TRUE(DWipe::Build(wipe, rgb, 1, 4, 1));
    EXPECT_EQ(wipe.levels[0], 0x8000 | 32767);
    // Only kinds 0 and 1 are accepted.
    EXPECT_FALSE(DWipe::Build(wipe, rgb, 2, 4, 1));
    EXPECT_FALSE(DWipe::Build(wipe, rgb, -1, 4, 1));
    // An empty image or size is refused and the wipe kept.
    DMemImage empty;
    EXPECT_FALSE(DWipe::Build(wipe, empty, 0, 4, 1));
    EXPECT_FALSE(DWipe::Build(wipe, rgb, 0, 0, 1));
    // The refused builds left the earlier 4-wide wipe in place.
    EXPECT_EQ(wipe.width, 4);
    wipe.Free();
    EXPECT_FALSE(wipe.levels);
}

// A 100 × 100 RGBA image built to 640 × 480 repeats every 100 pixels in both directions. The same
// two formulas apply after the conversion to RGB.
TEST(Wipe, SmallerImagesTileLargerOnesAreCut) {
    HalScope hal(DPF_RGB565);
    Rng rng(4);
    DMemImage rgba;  // converted to RGB on the way
    ASSERT_TRUE(rgba.Create(100, 100, DPF_RGBA32));
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            uint8_t* p = rgba.GetPixelAddress(x, y);
            p[0] = uint8_t(rng.Next());
            p[1] = uint8_t(rng.Next());
            p[2] = uint8_t(rng.Next());
            p[3] = 255;
        }
    for (int32_t kind : {0, 1}) {
        DWipe wipe;
        ASSERT_TRUE(DWipe::Build(wipe, rgba, kind, 640, 480));
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                const uint8_t* p = rgba.GetPixelAddress(x % 100, y % 100);
                const uint32_t l = kind == 0 ? p[2] * 32767u / 255u : p[0] * 128u + p[1] / 2u;
                ASSERT_EQ(wipe.Row(y)[x], 0x8000 | l) << x << "," << y;
            }
        // Built to 30 × 20 the image is cut, and the kept levels equal the tiled wipe's at the
        // same positions.
        DWipe cut;
        ASSERT_TRUE(DWipe::Build(cut, rgba, kind, 30, 20));
        EXPECT_EQ(cut.width, 30);
        EXPECT_EQ(cut.Row(19)[29], wipe.Row(19)[29]);
    }
}

// CreateWipe builds over the size of the list's screen image. It fails while there is no screen
// image, or when the kind is unknown.
TEST(Wipe, ScreenBuildsOverItsImageSize) {
    Screen screen;
    DMemImage rgb;
    ASSERT_TRUE(rgb.Create(3, 3, DPF_RGB24));
    EXPECT_FALSE(screen.list.CreateWipe(rgb, 0));  // no screen image yet
    DRefPtr<DSpriteImage> back = screen.Make(64, 48);
    screen.list.SetScreenImage(back.Get());
    DRefPtr<DWipe> wipe = screen.list.CreateWipe(rgb, 1);
    ASSERT_TRUE(wipe);
    EXPECT_EQ(wipe->width, 64);
    EXPECT_EQ(wipe->height, 48);
    EXPECT_FALSE(screen.list.CreateWipe(rgb, 3));
    // A wipe keeps its size when the screen changes.
    DRefPtr<DSpriteImage> bigger = screen.Make(80, 60);
    screen.list.SetScreenImage(bigger.Get());
    EXPECT_EQ(wipe->width, 64);
    // Leaves the list without a screen image before the test's images are released.
    screen.list.SetScreenImage(nullptr);
}

}  // namespace

namespace {

// Every reader or writer of an image that another thread writes (a movie's
// frame image) takes its frame lock: while this thread holds the lock, each
// operation run on a second thread waits, and finishes once it is let go.
TEST(SpriteDraw, EveryPixelOperationWaitsForTheFrameLock) {
    Screen screen;
    DCriticalSection frame;
    DRefPtr<DSpriteImage> movie = screen.Make(8, 4);
    DRefPtr<DSpriteImage> other = screen.Make(8, 4);
    // Only movie's surface gets the lock, so each case waits only because it touches movie.
    movie->GetSurface()->frameLock = &frame;
    // A key on movie, used by the keyed blit and by ConvTransAlpha.
    movie->SetTrans16(true, 5);
    // A plane on other, so that the alpha conversions have somewhere to write.
    ASSERT_TRUE(other->EnableAlpha(true));
    const DWipe wipe = Ramp(8, 4);
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"blit from", [&] { other->Blt(0, 0, 8, 4, movie.Get(), 0, 0, kBltUseKey); }},
        {"blit into", [&] { movie->Blt(0, 0, 8, 4, other.Get(), 0, 0, 0); }},
        {"blit series from", [&] {
             other->BeginBlt(movie.Get(), 0);
             other->BltRect(0, 0, 8, 4, 0, 0);
             other->EndBlt();
         }},
        {"copy", [&] { screen.list.CopyImage(movie); }},
        {"mirror from", [&] { movie->BltMirror(*other, 0, 0, 8, 4, 0, 0, 1); }},
        {"mirror into", [&] { other->BltMirror(*movie, 0, 0, 8, 4, 0, 0, 2); }},
        {"wipe from", [&] { other->BltWipe(0, 0, 8, 4, *movie, 0, 0, wipe, 0x8000, 1); }},
        {"wipe into", [&] { movie->BltWipe(0, 0, 8, 4, *other, 0, 0, wipe, 0x8000, 1); }},
        {"alpha from pixels", [&] { other->ConvAlpha(0, 0, 8, 4, *movie, 0, 0); }},
        {"alpha from key", [&] { other->ConvTransAlpha(0, 0, 8, 4, *movie, 0, 0); }},
        {"fill", [&] { movie->Fill16(3); }},
        {"line", [&] { movie->DrawLine(0, 0, 7, 3, 3); }},
        {"put pixel", [&] { movie->PutPixel(1, 1, 3); }},
        {"get pixel", [&] { movie->GetPixel(1, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Atomic because the worker writes it while this thread reads it.
        std::atomic<bool> done{false};
        frame.Enter();
        std::thread worker([&] {
            c.run();
            done = true;
        });
        // 20 ms only shows that the operation had not finished by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(done);
        // Releasing the lock must let the worker finish; join waits for it before done is checked.
        frame.Leave();
        worker.join();
        EXPECT_TRUE(done);
    }
    movie->GetSurface()->frameLock = nullptr;
}

}  // namespace
