// The three clippers: the worked examples, agreement with the plain 32-bit
// algorithm wherever that cannot wrap, and the inside-both-images guarantee
// for hostile rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "blit_support.h"

using namespace blittest;

namespace {

struct StretchCase {
    int32_t dx, dy;
    uint32_t dw, dh;
    int32_t DW, DH;
    int32_t sx, sy;
    uint32_t sw, sh;
    int32_t SW, SH;
    // expected
    int32_t edx, edy;
    uint32_t edw, edh;
    int32_t esx, esy;
    uint32_t esw, esh;
};

// Each case is run through DimgClipStretch and all eight outputs are checked. For the first case
// the ratio is 50 / 100 = 0.5, so cutting the 3 destination columns left of 0 also cuts round(3 /
// 0.5) = 6 source columns: dw 50 → 47, sw 100 → 94, sx 0 → 6. In the fourth case the ratio is 1.5.
// The source overruns its image, so sw becomes 100 − 90 = 10, and dw becomes round(10 × 1.5) = 15
// because 30 ≥ 15.
TEST(BlitClip, StretchExamples) {
    const StretchCase cases[] = {
            // destination (−3, 0, 50, 10) from source (0, 0, 100, 10), both 200 × 200
            {-3, 0, 50, 10, 200, 200, 0, 0, 100, 10, 200, 200, 0, 0, 47, 10, 6, 0, 94, 10},
            // destination 200 wide in an image 150 wide, source 100 wide in 200
            {0, 0, 200, 10, 150, 200, 0, 0, 100, 10, 200, 200, 0, 0, 150, 10, 0, 0, 75, 10},
            // source (−5, 0, 50, 10)
            {0, 0, 100, 10, 200, 200, -5, 0, 50, 10, 200, 200, 10, 0, 90, 10, 0, 0, 45, 10},
            // destination 30 wide in 200, source (90, 0, 20, 10) in a 100-wide image
            {0, 0, 30, 10, 200, 200, 90, 0, 20, 10, 100, 200, 0, 0, 15, 10, 90, 0, 10, 10},
            // ratio 1.5, source cut round(1 / 1.5) = 1
            {-1, 0, 3, 3, 100, 100, 0, 0, 2, 2, 100, 100, 0, 0, 2, 3, 1, 0, 1, 2},
            // destination (5, 5, 10, 10) in 8 × 8 from (0, 0, 10, 10) in 100 × 100
            {5, 5, 10, 10, 8, 8, 0, 0, 10, 10, 100, 100, 5, 5, 3, 3, 0, 0, 3, 3},
            // a source of width 0 changes nothing
            {-4, -4, 10, 10, 8, 8, 0, 0, 0, 10, 100, 100, -4, -4, 10, 10, 0, 0, 0, 10},
    };
    // The clipper rewrites its arguments in place, so each case starts from fresh local copies.
    for (const StretchCase& c : cases) {
        int32_t dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy;
        uint32_t dw = c.dw, dh = c.dh, sw = c.sw, sh = c.sh;
        DimgClipStretch(dx, dy, dw, dh, c.DW, c.DH, sx, sy, sw, sh, c.SW, c.SH);
        EXPECT_EQ(dx, c.edx);
        EXPECT_EQ(dy, c.edy);
        EXPECT_EQ(dw, c.edw);
        EXPECT_EQ(dh, c.edh);
        EXPECT_EQ(sx, c.esx);
        EXPECT_EQ(sy, c.esy);
        EXPECT_EQ(sw, c.esw);
        EXPECT_EQ(sh, c.esh);
    }
}

// Clipping the destination at (−3, −2) shifts the source by the same amounts: w = 10 − 3 = 7, h =
// 10 − 2 = 8, and the source starts at (3, 2).
TEST(BlitClip, CopyAndRectExamples) {
    // 10 × 10 at destination (−3, −2) from (0, 0), both images 20 × 20.
    int32_t dx = -3, dy = -2, sx = 0, sy = 0;
    uint32_t w = 10, h = 10;
    DimgClipCopy(20, 20, dx, dy, w, h, sx, sy, 20, 20);
    EXPECT_EQ(std::make_tuple(dx, dy, sx, sy, w, h), std::make_tuple(0, 0, 3, 2, 7u, 8u));

    // A negative width runs to the image's edge.
    int32_t x = 10, y = -5;
    // Read as a signed value this width is −5. The expected width 100 − 10 = 90 reaches the right
    // edge, and the height 20 − 5 = 15 loses the rows above y = 0.
    uint32_t rw = uint32_t(-5), rh = 20;
    DimgClipRect(100, 50, x, y, rw, rh);
    EXPECT_EQ(std::make_tuple(x, y, rw, rh), std::make_tuple(10, 0, 90u, 15u));

    // The same for a copy: w = −5 from x = 10 on both sides.
    dx = 10, dy = 0, sx = 10, sy = 0, w = uint32_t(-5), h = 3;
    // The destination edge alone would allow 100 − 10 = 90 columns, and the source edge allows 60
    // − 10 = 50. The smaller of the two is kept.
    DimgClipCopy(100, 50, dx, dy, w, h, sx, sy, 60, 50);
    EXPECT_EQ(w, 50u);
    EXPECT_EQ(h, 3u);
}

// The signed clippers return whether anything is left to draw; the rectangle is only compared when
// they return true. For (−5, −5, 20, 10) the result is (0, 0, 15, 5), and for (90, 45, 20, 10)
// only 10 × 5 fits. A rectangle starting at x = 200 lies wholly outside.
TEST(BlitClip, SignedSizesDrawNothingWhenNotPositive) {
    struct Case {
        int32_t x, y, w, h;
        bool drawn;
        int32_t ex, ey, ew, eh;
    };
    // Image 100 × 50; a size of 0 or less draws nothing, where the unsigned
    // clip would run a negative size to the image's edge.
    const Case cases[] = {
        {10, 5, 20, 10, true, 10, 5, 20, 10},  {-5, -5, 20, 10, true, 0, 0, 15, 5},
        {90, 45, 20, 10, true, 90, 45, 10, 5}, {10, 5, -5, 10, false, 0, 0, 0, 0},
        {10, 5, 20, 0, false, 0, 0, 0, 0},     {200, 5, 20, 10, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(DimgClipRectSigned(100, 50, x, y, w, h), c.drawn) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(std::make_tuple(x, y, w, h), std::make_tuple(c.ex, c.ey, c.ew, c.eh));
        }
        // A copy from an image as large as the target clips the same way.
        int32_t dx = c.x, dy = c.y, sx = c.x, sy = c.y;
        // DimgClipRectSigned has already overwritten w and h, so they are reset from the case
        // before the copy clip.
        w = c.w, h = c.h;
        // The source sits at the same position in an image of the same size, so it clips exactly
        // like the destination. The expected source position therefore equals the expected
        // destination position.
        EXPECT_EQ(DimgClipCopySigned(100, 50, dx, dy, w, h, sx, sy, 100, 50), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(std::make_tuple(dx, dy, sx, sy, w, h),
                      std::make_tuple(c.ex, c.ey, c.ex, c.ey, c.ew, c.eh));
        }
    }
}

// ---- The plain algorithm, with unsigned 32-bit sums, for inputs that cannot wrap.

uint32_t PlainCut(uint32_t v, uint32_t m) { return v >= m ? v - m : 0; }
// PlainCut subtracts but stops at 0 instead of wrapping. PlainMax0 turns a negative remaining
// extent into 0.
uint32_t PlainMax0(int32_t v) { return v > 0 ? uint32_t(v) : 0; }

// The left and top overshoot is taken off the size first, then the size is clamped to what remains
// to the right and bottom. With x = −3, w = 10, W = 5: w becomes 7, x becomes 0, and 0 + 7 > 5
// gives w = 5. The unsigned sums wrap for very large sizes, so this is only a reference for small
// inputs.
void PlainClipRect(int32_t W, int32_t H, int32_t& x, int32_t& y, uint32_t& w, uint32_t& h) {
    if (x < 0) w = PlainCut(w, uint32_t(-x)), x = 0;
    if (y < 0) h = PlainCut(h, uint32_t(-y)), y = 0;
    if (uint32_t(x) + w > uint32_t(W)) w = PlainMax0(W - x);
    if (uint32_t(y) + h > uint32_t(H)) h = PlainMax0(H - y);
}

// Cutting the destination's left edge moves the source right by the same amount, and the reverse.
// Neither cut can make the other position negative. The four far-edge clamps then run in turn,
// each on the width left by the one before, so w and h only ever shrink.
void PlainClipCopy(int32_t DW, int32_t DH, int32_t& dx, int32_t& dy, uint32_t& w, uint32_t& h,
                                    int32_t& sx, int32_t& sy, int32_t SW, int32_t SH) {
    if (dx < 0) w = PlainCut(w, uint32_t(-dx)), sx -= dx, dx = 0;
    if (sx < 0) w = PlainCut(w, uint32_t(-sx)), dx -= sx, sx = 0;
    if (dy < 0) h = PlainCut(h, uint32_t(-dy)), sy -= dy, dy = 0;
    if (sy < 0) h = PlainCut(h, uint32_t(-sy)), dy -= sy, sy = 0;
    if (uint32_t(dx) + w > uint32_t(DW)) w = PlainMax0(DW - dx);
    if (uint32_t(dy) + h > uint32_t(DH)) h = PlainMax0(DH - dy);
    if (uint32_t(sx) + w > uint32_t(SW)) w = PlainMax0(SW - sx);
    if (uint32_t(sy) + h > uint32_t(SH)) h = PlainMax0(SH - sy);
}

// std::nearbyint uses the current rounding mode; in the default mode halves go to the even
// neighbour.
int32_t PlainRound(float v) { return int32_t(std::nearbyint(v)); }

// The ratios rx and ry are fixed before any cut, so every later cut converts with the original
// scale. A cut of m destination pixels removes round(m / rx) source pixels, and a cut of m source
// pixels removes round(m × rx) destination pixels.
void PlainClipStretch(int32_t& dx, int32_t& dy, uint32_t& dw, uint32_t& dh, int32_t DW, int32_t DH,
                                          int32_t& sx, int32_t& sy, uint32_t& sw, uint32_t& sh, int32_t SW,
                                          int32_t SH) {
    // A zero source size would make the ratios infinite. The rectangles are returned untouched,
    // which matches the last worked example.
    if (sw == 0 || sh == 0) return;
    const float rx = float(dw) / float(sw), ry = float(dh) / float(sh);
    if (dx < 0) {
        uint32_t m = uint32_t(-dx), k = uint32_t(PlainRound(float(m) / rx));
        dw = PlainCut(dw, m), dx = 0, sw = PlainCut(sw, k), sx += int32_t(k);
    }
    if (sx < 0) {
        uint32_t m = uint32_t(-sx), k = uint32_t(PlainRound(float(m) * rx));
        sw = PlainCut(sw, m), sx = 0, dw = PlainCut(dw, k), dx += int32_t(k);
    }
    if (dy < 0) {
        uint32_t m = uint32_t(-dy), k = uint32_t(PlainRound(float(m) / ry));
        dh = PlainCut(dh, m), dy = 0, sh = PlainCut(sh, k), sy += int32_t(k);
    }
    if (sy < 0) {
        uint32_t m = uint32_t(-sy), k = uint32_t(PlainRound(float(m) * ry));
        sh = PlainCut(sh, m), sy = 0, dh = PlainCut(dh, k), dy += int32_t(k);
    }
    // After the destination width is clamped, it is converted back to the n source columns it
    // needs. If the source has fewer than n, the destination is shrunk to match the source
    // instead. Second example: rx = 2, dw = 150, n = 75, and sw 100 ≥ 75 gives sw = 75.
    if (uint32_t(dx) + dw > uint32_t(DW)) {
        dw = PlainMax0(DW - dx);
        uint32_t n = uint32_t(PlainRound(float(dw) / rx));
        if (sw >= n) sw = n; else dw = uint32_t(PlainRound(float(sw) * rx));
    }
    // This mirrors the destination clamp. The source width is trimmed to its image, then the
    // destination follows from round(sw × rx), unless the destination is already narrower, in
    // which case sw is recomputed from dw.
    if (uint32_t(sx) + sw > uint32_t(SW)) {
        sw = PlainMax0(SW - sx);
        uint32_t n = uint32_t(PlainRound(float(sw) * rx));
        if (dw >= n) dw = n; else sw = uint32_t(PlainRound(float(dw) / rx));
    }
    if (uint32_t(dy) + dh > uint32_t(DH)) {
        dh = PlainMax0(DH - dy);
        uint32_t n = uint32_t(PlainRound(float(dh) / ry));
        if (sh >= n) sh = n; else dh = uint32_t(PlainRound(float(sh) * ry));
    }
    if (uint32_t(sy) + sh > uint32_t(SH)) {
        sh = PlainMax0(SH - sy);
        uint32_t n = uint32_t(PlainRound(float(sh) * ry));
        if (dh >= n) dh = n; else sh = uint32_t(PlainRound(float(dh) / ry));
    }
}

// Every position and size stays within a few hundred. No unsigned sum in the plain algorithms can
// wrap, so they are exact references here.
TEST(BlitClip, AgreesWithPlainAlgorithmInRange) {
    Rng rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Image sizes can be 0, which covers rectangles that can never fit.
        const int32_t DW = rng.Range(0, 300), DH = rng.Range(0, 300);
        const int32_t SW = rng.Range(0, 300), SH = rng.Range(0, 300);
        const int32_t dx0 = rng.Range(-320, 620), dy0 = rng.Range(-320, 620);
        const int32_t sx0 = rng.Range(-320, 620), sy0 = rng.Range(-320, 620);
        // Destination sizes from 1: a zero destination gives a zero ratio, which the
        // plain algorithm would divide by.
        const uint32_t dw0 = uint32_t(rng.Range(1, 640)), dh0 = uint32_t(rng.Range(1, 640));
        // Source sizes can be 0, which exercises the early return of the stretch clip.
        const uint32_t sw0 = uint32_t(rng.Range(0, 640)), sh0 = uint32_t(rng.Range(0, 640));
        {
            int32_t x = dx0, y = dy0, ex = dx0, ey = dy0;
            uint32_t w = dw0, h = dh0, ew = dw0, eh = dh0;
            DimgClipRect(DW, DH, x, y, w, h);
            PlainClipRect(DW, DH, ex, ey, ew, eh);
            ASSERT_EQ(std::make_tuple(x, y, w, h), std::make_tuple(ex, ey, ew, eh));
        }
        {
            int32_t dx = dx0, dy = dy0, sx = sx0, sy = sy0, edx = dx0, edy = dy0, esx = sx0, esy = sy0;
            uint32_t w = dw0, h = dh0, ew = dw0, eh = dh0;
            DimgClipCopy(DW, DH, dx, dy, w, h, sx, sy, SW, SH);
            PlainClipCopy(DW, DH, edx, edy, ew, eh, esx, esy, SW, SH);
            // The guard may only ever empty a result the plain algorithm left outside.
            if (ew > 0 && eh > 0) {
                // A non-empty plain result must be matched exactly.
                ASSERT_EQ(std::make_tuple(dx, dy, sx, sy, w, h),
                                    std::make_tuple(edx, edy, esx, esy, ew, eh));
            } else {
                // When the plain result is empty, the tested clipper only has to be empty too; its
                // positions may differ.
                ASSERT_TRUE(w == 0 || h == 0);
            }
        }
        {
            int32_t dx = dx0, dy = dy0, sx = sx0, sy = sy0, edx = dx0, edy = dy0, esx = sx0, esy = sy0;
            uint32_t dw = dw0, dh = dh0, sw = sw0, sh = sh0, edw = dw0, edh = dh0, esw = sw0,
                              esh = sh0;
            // The stretch clip must agree exactly, including every float rounding step.
            DimgClipStretch(dx, dy, dw, dh, DW, DH, sx, sy, sw, sh, SW, SH);
            PlainClipStretch(edx, edy, edw, edh, DW, DH, esx, esy, esw, esh, SW, SH);
            ASSERT_EQ(std::make_tuple(dx, dy, dw, dh, sx, sy, sw, sh),
                                std::make_tuple(edx, edy, edw, edh, esx, esy, esw, esh))
                    << "case " << i;
        }
    }
}

// Hostile values: extremes of both signed and unsigned ranges.
int32_t HostilePos(Rng& rng) {
    // The values lie at both ends of the 32-bit signed range, with a few around 0 and ±65536. When
    // Below(3) is 0, an ordinary value near the images is drawn instead.
    static const int32_t k[] = {INT_MIN, INT_MIN + 1, -2000000000, -65536, -1, 0, 1,
                                                            65535,   2000000000,  INT_MAX - 1, INT_MAX};
    return rng.Below(3) == 0 ? rng.Range(-600, 600) : k[rng.Below(sizeof k / sizeof k[0])];
}
uint32_t HostileSize(Rng& rng) {
    // Several of these sizes are negative when read as int32_t; 0xFFFFFFFB is −5. The value
    // 16777217 is 2^24 + 1, which a float cannot hold exactly.
    static const uint32_t k[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE,
                                                              0xFFFFFFFF, 0xFFFFFFFB, 65536, 16777217};
    return rng.Below(3) == 0 ? uint32_t(rng.Range(0, 1200)) : k[rng.Below(sizeof k / sizeof k[0])];
}
int32_t ImageSize(Rng& rng) {
    // The sizes reach up to INT_MAX, so position plus size can exceed the 32-bit range.
    static const int32_t k[] = {0, 1, 7, 640, 65536, 0x7FFFFFFF};
    return rng.Below(2) == 0 ? rng.Range(0, 1000) : k[rng.Below(sizeof k / sizeof k[0])];
}

// 64-bit arithmetic keeps x + w exact even for an int32_t position plus a uint32_t size.
bool InsideImage(int64_t x, int64_t y, int64_t w, int64_t h, int64_t W, int64_t H) {
    return x >= 0 && y >= 0 && x + w <= W && y + h <= H;
}

// No reference is compared here. Each clipper only has to leave any non-empty result inside every
// image it touches.
TEST(BlitClip, HostileRectanglesStayInside) {
    Rng rng(11);
    for (int i = 0; i < 300000; ++i) {
        const int32_t DW = ImageSize(rng), DH = ImageSize(rng), SW = ImageSize(rng),
                                    SH = ImageSize(rng);
        int32_t dx = HostilePos(rng), dy = HostilePos(rng), sx = HostilePos(rng), sy = HostilePos(rng);
        uint32_t dw = HostileSize(rng), dh = HostileSize(rng), sw = HostileSize(rng),
                          sh = HostileSize(rng);
        {
            int32_t x = dx, y = dy;
            uint32_t w = dw, h = dh;
            DimgClipRect(DW, DH, x, y, w, h);
            if (w > 0 && h > 0) {
                ASSERT_TRUE(InsideImage(x, y, w, h, DW, DH));
            }
        }
        {
            int32_t cdx = dx, cdy = dy, csx = sx, csy = sy;
            uint32_t w = dw, h = dh;
            DimgClipCopy(DW, DH, cdx, cdy, w, h, csx, csy, SW, SH);
            if (w > 0 && h > 0) {
                ASSERT_TRUE(InsideImage(cdx, cdy, w, h, DW, DH));
                ASSERT_TRUE(InsideImage(csx, csy, w, h, SW, SH));
            }
        }
        {
            // The stretch clip works on the generated values directly. The rect and copy blocks
            // above used their own copies, so nothing later needs the originals.
            DimgClipStretch(dx, dy, dw, dh, DW, DH, sx, sy, sw, sh, SW, SH);
            if (dw > 0 && dh > 0 && sw > 0 && sh > 0) {
                ASSERT_TRUE(InsideImage(dx, dy, dw, dh, DW, DH)) << "case " << i;
                ASSERT_TRUE(InsideImage(sx, sy, sw, sh, SW, SH)) << "case " << i;
            }
            // Equal sizes take the unscaled path, which clips once more.
            if (dw == sw && dh == sh) {
                // The copy clip runs on the already clipped stretch output. Its result must also
                // stay inside both images.
                uint32_t w = dw, h = dh;
                DimgClipCopy(DW, DH, dx, dy, w, h, sx, sy, SW, SH);
                if (w > 0 && h > 0) {
                    ASSERT_TRUE(InsideImage(dx, dy, w, h, DW, DH));
                    ASSERT_TRUE(InsideImage(sx, sy, w, h, SW, SH));
                }
            }
        }
    }
}

// The stepping sequences, read back from one-row stretches.
TEST(BlitClip, NearestNeighbourStepping) {
    // picks lists, for each destination pixel, the index of the source pixel it takes. For 7 → 3
    // that is 0, 2 and 5.
    struct Case {
        uint32_t from, to;
        std::vector<uint32_t> picks;
    };
    const Case cases[] = {{2, 4, {0, 0, 1, 1}},          {4, 2, {0, 2}},
                                                {3, 7, {0, 0, 1, 1, 2, 2, 2}}, {7, 3, {0, 2, 5}},
                                                {5, 8, {0, 1, 1, 2, 2, 3, 4, 4}}, {1, 4, {0, 0, 0, 0}},
                                                {6, 6, {0, 1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        // The reference stepping must produce the listed sequence before the real stretch is
        // compared with it.
        EXPECT_EQ(RefSteps(c.to, c.from), c.picks);
        for (bool vertical : {false, true}) {
            // Each image is one pixel thick across the stepping direction, so the same sizes test
            // columns and rows.
            TestImage src(DPF_RGB24, vertical ? 1 : int(c.from), vertical ? int(c.from) : 1, 0, false);
            TestImage dst(DPF_RGB24, vertical ? 1 : int(c.to), vertical ? int(c.to) : 1, 0, true);
            // The first byte of each source pixel holds its own index. Reading the destination
            // back therefore gives the source index chosen for each pixel.
            for (uint32_t i = 0; i < c.from; ++i)
                src.Pixel(vertical ? 0 : int(i), vertical ? int(i) : 0)[0] = uint8_t(i);
            DimgBltConvert(dst.Image(), src.Image(), 0, 0, dst.Width(), dst.Height(), 0, 0,
                                          src.Width(), src.Height());
            std::vector<uint32_t> got;
            for (uint32_t j = 0; j < c.to; ++j)
                got.push_back(dst.Pixel(vertical ? 0 : int(j), vertical ? int(j) : 0)[0]);
            EXPECT_EQ(got, c.picks) << c.from << " -> " << c.to << (vertical ? " rows" : " columns");
        }
    }
}

}  // namespace
