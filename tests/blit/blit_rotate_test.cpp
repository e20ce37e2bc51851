// Tests of the rotation and zoom of 16-bit images: exact copies, quarter and
// half turns of an asymmetric image, zoomed boxes, clipping, orientation,
// shared memory, odd numeric input, and a literal per-pixel reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "base/dmath.h"
#include "blit/dimg16.h"
#include "blit_kernel_sets.h"
#include "blit_support.h"

using namespace blittest;

namespace {

class Rotate : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { DmathInit(); }
};

uint16_t Px(const TestImage& im, int x, int y) {
    const uint8_t* p = im.Pixel(x, y);
    return uint16_t(p[0] | p[1] << 8);
}
void SetPx(TestImage& im, int x, int y, uint16_t v) {
    uint8_t* p = im.Pixel(x, y);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Numbers every pixel: 0x100·(y + 1) + x + 1.
void Number(TestImage& im) {
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x)
            SetPx(im, x, y, uint16_t(0x100 * (y + 1) + x + 1));
}
void Clear(TestImage& im) {
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x)
            SetPx(im, x, y, 0);
}
bool GuardsIntact(const TestImage& im, uint8_t value) {
    const auto& b = im.Buffer();
    for (size_t i = 0; i < TestImage::kGuard; ++i)
        if (b[i] != value || b[b.size() - 1 - i] != value)
            return false;
    return true;
}

// The rule written literally: step, corners, box, clip, then every box pixel
// tested against the source with 64-bit positions.
void RefRotate(TestImage& dst, int32_t dx, int32_t dy, const TestImage& src, int32_t cx,
                              int32_t cy, float angle, float zoom) {
    if (!std::isfinite(zoom))
        return;
    zoom = zoom < 0.25f ? 0.25f : zoom > 4.0f ? 4.0f : zoom;
    auto step = [](float a) -> uint32_t {
        const double p = double(a) * 651.8986469044033;
        if (!(std::fabs(p) < 9e18))
            return 0;
        return uint32_t(int64_t(p) & 4095);
    };
    auto rnd = [](double v) { return int64_t(std::nearbyint(float(v))); };
    const uint32_t i = step(angle);
    const float c = DSinTable[i + 1024], s = DSinTable[i];
    const int64_t W = src.Width(), H = src.Height();
    int64_t mnx = INT64_MAX, mxx = INT64_MIN, mny = INT64_MAX, mxy = INT64_MIN;
    for (int64_t yy : {int64_t(0), H - 1})
        for (int64_t xx : {int64_t(0), W - 1}) {
            const double x = double(xx - cx), y = double(yy - cy);
            const int64_t tx = rnd(x * c - y * s), ty = rnd(x * s + y * c);
            mnx = std::min(mnx, tx);
            mxx = std::max(mxx, tx);
            mny = std::min(mny, ty);
            mxy = std::max(mxy, ty);
        }
    mnx = rnd(double(mnx) * zoom);
    mxx = rnd(double(mxx) * zoom);
    mny = rnd(double(mny) * zoom);
    mxy = rnd(double(mxy) * zoom);
    const uint32_t j = step(-angle);
    const float ss = 256.0f / zoom;
    const int64_t A = rnd(DSinTable[j] * ss), B = rnd(DSinTable[j + 1024] * ss);
    for (int64_t Y = mny; Y <= mxy; ++Y)
        for (int64_t X = mnx; X <= mxx; ++X) {
            const int64_t x = dx + X, y = dy + Y;
            if (x < 0 || y < 0 || x >= dst.Width() || y >= dst.Height())
                continue;
            const int64_t rx = X - mnx, ry = Y - mny;
            const int64_t px = int64_t(cx) * 256 + (mnx + rx) * B - (mny + ry) * A;
            const int64_t py = int64_t(cy) * 256 + (mnx + rx) * A + (mny + ry) * B;
            const int64_t sx = px >> 8, sy = py >> 8;
            if (sx >= 0 && sy >= 0 && sx < W && sy < H)
                SetPx(dst, int(x), int(y), Px(src, int(sx), int(sy)));
        }
}

TEST_F(Rotate, AngleZeroZoomOneIsAnExactCopy) {
    TestImage src(DPF_RGB565, 13, 7, 6, false), dst(DPF_RGB565, 40, 40, 2, false);
    Number(src);
    Rng rng(3);
    dst.Randomize(rng);
    TestImage before(dst);
    DimgRotate16(dst.Image(), 10, 20, src.Image(), 0, 0, 0.0f, 1.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 10 && x < 23 && y >= 20 && y < 27;
            ASSERT_EQ(Px(dst, x, y), in ? Px(src, x - 10, y - 20) : Px(before, x, y)) << x << "," << y;
        }
    // 2π and a tiny negative angle are angle 0 as well.
    for (float a : {6.2831855f, -0.0001f}) {
        TestImage again(before);
        DimgRotate16(again.Image(), 10, 20, src.Image(), 0, 0, a, 1.0f);
        EXPECT_EQ(again.PixelBytes(), dst.PixelBytes()) << a;
    }
}

TEST_F(Rotate, QuarterAndHalfTurnsOfAnAsymmetricImage) {
    TestImage src(DPF_ARGB1555, 3, 2, 0, false);
    Number(src);  // row 0: 0x101 0x102 0x103; row 1: 0x201 0x202 0x203
    const float deg = 0.017453292f;
    {
        TestImage dst(DPF_ARGB1555, 8, 8, 0, false);
        Clear(dst);
        DimgRotate16(dst.Image(), 4, 4, src.Image(), 0, 0, 90 * deg, 1.0f);
        // Source (x, y) lands on (4 − y, 4 + x).
        const uint16_t want[3][2] = {{0x201, 0x101}, {0x202, 0x102}, {0x203, 0x103}};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= 3 && x < 5 && y >= 4 && y < 7;
                EXPECT_EQ(Px(dst, x, y), in ? want[y - 4][x - 3] : 0) << x << "," << y;
            }
    }
    {
        TestImage dst(DPF_ARGB1555, 8, 8, 0, false);
        Clear(dst);
        DimgRotate16(dst.Image(), 4, 4, src.Image(), 0, 0, 180 * deg, 1.0f);
        // Source (x, y) lands on (4 − x, 4 − y).
        const uint16_t want[2][3] = {{0x203, 0x202, 0x201}, {0x103, 0x102, 0x101}};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= 2 && x < 5 && y >= 3 && y < 5;
                EXPECT_EQ(Px(dst, x, y), in ? want[y - 3][x - 2] : 0) << x << "," << y;
            }
    }
}

TEST_F(Rotate, ZoomTwoUsesEachColumnTwiceAndTheLastOnce) {
    TestImage src(DPF_RGB565, 4, 1, 0, false), dst(DPF_RGB565, 16, 4, 0, false);
    Number(src);
    Clear(dst);
    DimgRotate16(dst.Image(), 0, 0, src.Image(), 0, 0, 0.0f, 2.0f);
    const uint16_t want[7] = {0x101, 0x101, 0x102, 0x102, 0x103, 0x103, 0x104};
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(Px(dst, x, 0), x < 7 ? want[x] : 0) << x;
    // Zoom 10 behaves as 4, zoom 0.1 as 0.25.
    TestImage a(DPF_RGB565, 16, 4, 0, false), b(DPF_RGB565, 16, 4, 0, false);
    Clear(a);
    Clear(b);
    DimgRotate16(a.Image(), 0, 0, src.Image(), 0, 0, 0.0f, 10.0f);
    DimgRotate16(b.Image(), 0, 0, src.Image(), 0, 0, 0.0f, 4.0f);
    EXPECT_EQ(a.PixelBytes(), b.PixelBytes());
    DimgRotate16(a.Image(), 0, 0, src.Image(), 0, 0, 0.0f, 0.1f);
    DimgRotate16(b.Image(), 0, 0, src.Image(), 0, 0, 0.0f, 0.25f);
    EXPECT_EQ(a.PixelBytes(), b.PixelBytes());
}

// Random angles, zooms, centres and destination points on small images, both
// orientations, against the literal rule (which also covers the clipping).
TEST_F(Rotate, MatchesTheLiteralRule) {
    Rng rng(11);
    for (int round = 0; round < 400; ++round) {
        const int sw = rng.Range(1, 23), sh = rng.Range(1, 19);
        TestImage src(DPF_RGB565, sw, sh, rng.Range(0, 5), rng.Below(2) == 0);
        TestImage dst(DPF_RGB565, rng.Range(1, 40), rng.Range(1, 40), rng.Range(0, 5),
                                    rng.Below(2) == 0);
        src.Randomize(rng);
        dst.Randomize(rng);
        TestImage want(dst);
        const float angle = float(rng.Range(-40000, 40000)) / 1000.0f;
        const float zoom = float(rng.Range(100, 4500)) / 1000.0f;
        const int32_t cx = rng.Range(-10, 30), cy = rng.Range(-10, 30);
        const int32_t dx = rng.Range(-20, 60), dy = rng.Range(-20, 60);
        DimgRotate16(dst.Image(), dx, dy, src.Image(), cx, cy, angle, zoom);
        RefRotate(want, dx, dy, src, cx, cy, angle, zoom);
        ASSERT_EQ(dst.Buffer(), want.Buffer())
                << "round " << round << " angle " << angle << " zoom " << zoom;
    }
}

// Whole and half turns (which take the row copies) and quarter turns at
// zooms that give whole steps or nearly, at random places and orientations,
// against the literal rule; also within one image.
TEST_F(Rotate, TurnsByQuartersMatchTheLiteralRule) {
    const float turns[] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f, -1.5707964f, -3.1415927f, 6.2831855f};
    const float zooms[] = {1.0f, 1.0004f, 0.9996f, 2.0f, 0.5f};
    Rng rng(12);
    for (int round = 0; round < 300; ++round) {
        const float angle = turns[rng.Below(7)], zoom = zooms[rng.Below(5)];
        const int sw = rng.Range(1, 40), sh = rng.Range(1, 19);
        TestImage src(DPF_RGB565, sw, sh, rng.Range(0, 5), rng.Below(2) == 0);
        TestImage dst(DPF_RGB565, rng.Range(1, 50), rng.Range(1, 40), rng.Range(0, 5),
                      rng.Below(2) == 0);
        src.Randomize(rng);
        dst.Randomize(rng);
        TestImage want(dst);
        const int32_t cx = rng.Range(-10, 45), cy = rng.Range(-10, 25);
        const int32_t dx = rng.Range(-20, 60), dy = rng.Range(-20, 50);
        DimgRotate16(dst.Image(), dx, dy, src.Image(), cx, cy, angle, zoom);
        RefRotate(want, dx, dy, src, cx, cy, angle, zoom);
        ASSERT_EQ(dst.Buffer(), want.Buffer())
                << "round " << round << " angle " << angle << " zoom " << zoom;
        if (round % 3 == 0) {  // the same image as source and destination
            TestImage im(src), snapshot(src), same(src);
            DimgRotate16(im.Image(), dx / 3, dy / 3, im.Image(), cx, cy, angle, zoom);
            RefRotate(same, dx / 3, dy / 3, snapshot, cx, cy, angle, zoom);
            ASSERT_EQ(im.Buffer(), same.Buffer()) << "shared, round " << round;
        }
    }
}

TEST_F(Rotate, SharedMemoryIsReadFirst) {
    Rng rng(5);
    TestImage im(DPF_RGB565, 30, 20, 2, false);
    im.Randomize(rng);
    TestImage snapshot(im), want(im);
    DimgRotate16(im.Image(), 12, 9, im.Image(), 10, 8, 0.7f, 1.3f);
    RefRotate(want, 12, 9, snapshot, 10, 8, 0.7f, 1.3f);
    EXPECT_EQ(im.Buffer(), want.Buffer());
}

TEST_F(Rotate, OddNumbersNeitherFaultNorOverflow) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float angles[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, 0.5f};
    const float zooms[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f, -1.0f, 1.0f};
    const int32_t points[] = {0, 5, -5, INT32_MIN, INT32_MAX, 8388608, -8388609};
    TestImage src(DPF_RGB565, 9, 7, 0, false);
    Number(src);
    for (float a : angles)
        for (float z : zooms)
            for (int32_t c : points)
                for (int32_t d : points) {
                    TestImage dst(DPF_RGB565, 12, 10, 3, true);
                    Clear(dst);
                    DimgRotate16(dst.Image(), d, 3, src.Image(), c, 2, a, z);
                    DimgRotate16(dst.Image(), 4, d, src.Image(), 1, c, a, z);
                    ASSERT_TRUE(GuardsIntact(dst, 0));
                }
    // A NaN angle is angle 0; a NaN zoom draws nothing.
    TestImage a(DPF_RGB565, 12, 10, 0, false), b(DPF_RGB565, 12, 10, 0, false);
    Clear(a);
    Clear(b);
    DimgRotate16(a.Image(), 1, 1, src.Image(), 0, 0, nan, 1.0f);
    DimgRotate16(b.Image(), 1, 1, src.Image(), 0, 0, 0.0f, 1.0f);
    EXPECT_EQ(a.PixelBytes(), b.PixelBytes());
    TestImage c(DPF_RGB565, 12, 10, 0, false);
    Clear(c);
    const auto empty = c.PixelBytes();
    DimgRotate16(c.Image(), 1, 1, src.Image(), 0, 0, 0.0f, nan);
    EXPECT_EQ(c.PixelBytes(), empty);
    // Images that are not 16-bit draw nothing.
    TestImage wide(DPF_RGBA32, 12, 10, 0, false);
    const auto before = wide.Buffer();
    DimgRotate16(wide.Image(), 1, 1, src.Image(), 0, 0, 0.0f, 1.0f);
    EXPECT_EQ(wide.Buffer(), before);
}

class RotateKernels : public BlitKernelSets {
  protected:
    static void SetUpTestSuite() { DmathInit(); }
};

// Each set of wide kernels (where the processor has it) against the plain path,
// which the tests above hold to the literal rule: the same bytes over a table
// of angles, zooms, centres and image shapes, sides of 1 and odd sizes, both
// orientations and padded rows, with the destination larger and smaller than
// the turned box. Each source pixel is distinct, so any wrong read shows.
TEST_P(RotateKernels, MatchThePlainPath) {
    const float deg = 0.017453292f;
    const float angles[] = {0.0f,       1e-4f,       -1e-4f,      30 * deg,  45 * deg,     89.99f * deg,
                            90 * deg,   180 * deg,   270 * deg,   -30 * deg, -123.4f * deg, 7 * deg,
                            200 * deg,  1e30f,       -12345.678f, 3e9f};
    const float zooms[] = {0.3f, 1.0f, 2.0f, 7.5f, 1.37f, 0.9f};
    struct Shape {
        int w, h;
    };
    const Shape shapes[] = {{1, 1}, {1, 9}, {9, 1}, {16, 8}, {17, 13}, {33, 29}, {64, 3}, {70, 50}};
    Rng rng(21);
    for (const Shape& sh : shapes)
        for (float angle : angles)
            for (float zoom : zooms) {
                const bool bottomUp = rng.Below(2) == 0;
                TestImage src(DPF_RGB565, sh.w, sh.h, rng.Range(0, 3) * 2, bottomUp);
                for (int y = 0; y < sh.h; ++y)
                    for (int x = 0; x < sh.w; ++x)
                        SetPx(src, x, y, uint16_t(y * sh.w + x + 1));
                // The centre in the middle, at a corner, or outside the image.
                const int32_t cxs[] = {sh.w / 2, sh.w - 1, -3}, cys[] = {sh.h / 2, 0, sh.h + 4};
                const int which = rng.Below(3);
                const int dw = rng.Range(20, 140), dh = rng.Range(20, 120);
                TestImage plain(DPF_RGB565, dw, dh, rng.Range(0, 2) * 2, rng.Below(2) == 0);
                plain.Randomize(rng);
                TestImage wide(plain);
                const int32_t dx = rng.Range(-10, dw + 10), dy = rng.Range(-10, dh + 10);
                DimgSetWideKernels(false);
                DimgRotate16(plain.Image(), dx, dy, src.Image(), cxs[which], cys[which], angle, zoom);
                ASSERT_TRUE(DimgLimitWideKernels(GetParam()));
                DimgRotate16(wide.Image(), dx, dy, src.Image(), cxs[which], cys[which], angle, zoom);
                ASSERT_EQ(wide.Buffer(), plain.Buffer()) << sh.w << "x" << sh.h << " angle " << angle
                                                         << " zoom " << zoom << " centre " << which;
            }
}

// Sources whose memory ends with their last pixel (rows of exactly the
// pixels, no guard band): the wide kernels read whole rows of a window or
// four bytes a gather, and must still read nothing outside the source (the
// sanitizer checks the loads), while giving the plain path's bytes. The
// centres put the turned image against each edge of the destination.
TEST_P(RotateKernels, ReadNothingOutsideTheSource) {
    const float deg = 0.017453292f;
    const float angles[] = {30 * deg, -30 * deg, 45 * deg, 150 * deg, 210 * deg, -100 * deg, 5 * deg, 91 * deg};
    const float zooms[] = {1.0f, 2.0f, 1.6f, 0.7f};
    struct Shape {
        int w, h;
    };
    const Shape shapes[] = {{16, 4}, {16, 16}, {18, 9}, {40, 30}, {64, 17}};
    Rng rng(23);
    for (const Shape& sh : shapes)
        for (bool bottomUp : {false, true})
            for (float angle : angles)
                for (float zoom : zooms) {
                    std::vector<uint8_t> mem(size_t(sh.w) * 2 * size_t(sh.h));
                    for (size_t k = 0; k < mem.size(); k += 2) {
                        mem[k] = uint8_t(k / 2 + 1);
                        mem[k + 1] = uint8_t((k / 2 + 1) >> 8);
                    }
                    std::unique_ptr<DImage> src;
                    if (bottomUp)
                        src = std::make_unique<DDibImageView>();
                    else
                        src = std::make_unique<DImageView>();
                    const auto attach = [&](auto& v) {
                        return v.Attach(DRefPtr<uint8_t>::Unowned(mem.data()), uint32_t(sh.w), uint32_t(sh.h),
                                        uint32_t(sh.w * 2), DPF_RGB565);
                    };
                    ASSERT_TRUE(bottomUp ? attach(static_cast<DDibImageView&>(*src))
                                         : attach(static_cast<DImageView&>(*src)));
                    for (int corner = 0; corner < 4; ++corner) {
                        const int32_t cx = (corner & 1) ? sh.w - 1 : 0, cy = (corner & 2) ? sh.h - 1 : 0;
                        TestImage plain(DPF_RGB565, 96, 80, 0, false);
                        plain.Randomize(rng);
                        TestImage wide(plain);
                        DimgSetWideKernels(false);
                        DimgRotate16(plain.Image(), 48, 40, *src, cx, cy, angle, zoom);
                        ASSERT_TRUE(DimgLimitWideKernels(GetParam()));
                        DimgRotate16(wide.Image(), 48, 40, *src, cx, cy, angle, zoom);
                        ASSERT_EQ(wide.Buffer(), plain.Buffer()) << sh.w << "x" << sh.h << " angle " << angle
                                                                 << " zoom " << zoom << " corner " << corner;
                    }
                }
}

KS_BLIT_KERNEL_SETS(RotateKernels);

}  // namespace
