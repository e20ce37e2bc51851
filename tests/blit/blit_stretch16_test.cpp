// Tests of the 16-bit stretches: the documented interpolation and averaging
// results, uniform images staying uniform, the last sample of a long column,
// equal sizes, green bit 5, the 1555 alpha threshold, the vector paths
// against the plain loops, the memory a tall-to-wide stretch asks for, and
// the nearest form against the blit frame's 16-bit copy.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "blit/dimg16.h"
#include "blit/dimgblt.h"
#include "blit_support.h"

using namespace blittest;

// The largest single allocation made while g_watchAllocations is on.
static std::atomic<bool> g_watchAllocations{false};
static std::atomic<size_t> g_largestAllocation{0};

void* operator new(size_t n) {
    if (g_watchAllocations && n > g_largestAllocation)
        g_largestAllocation = n;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The replaced new allocates with malloc, so free is its match; GCC sees only
// the free under a delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

uint16_t Px(const TestImage& im, int x, int y) {
    const uint8_t* p = im.Pixel(x, y);
    return uint16_t(p[0] | p[1] << 8);
}
void SetPx(TestImage& im, int x, int y, uint16_t v) {
    uint8_t* p = im.Pixel(x, y);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void FillPx(TestImage& im, uint16_t v) {
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x)
            SetPx(im, x, y, v);
}

using StretchFn = void (*)(uint8_t*, DImage&, int32_t, int32_t, uint32_t, uint32_t,
                                                      const uint8_t*, const DImage&, int32_t, int32_t, uint32_t, uint32_t,
                                                      uint8_t);

void Stretch(StretchFn fn, TestImage& dst, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh,
                          const TestImage& src, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh) {
    uint8_t* d = dst.Image().Lock();
    const uint8_t* s = src.Image().Lock();
    fn(d, dst.Image(), dx, dy, dw, dh, s, src.Image(), sx, sy, sw, sh, 0);
    src.Image().Unlock();
    dst.Image().Unlock();
}

TEST(Stretch16, EnlargingInterpolatesAndClampsTheRightNeighbour) {
    TestImage src(DPF_RGB565, 2, 1, 0, false), dst(DPF_RGB565, 4, 1, 0, false);
    SetPx(src, 0, 0, 0x0000);
    SetPx(src, 1, 0, 0xF800);
    Stretch(DimgSmoothStretch565, dst, 0, 0, 4, 1, src, 0, 0, 2, 1);
    const int reds[4] = {0, 15, 31, 31};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Px(dst, x, 0), reds[x] << 11) << x;
}

TEST(Stretch16, ReducingAveragesTheAlphaBit) {
    TestImage src(DPF_ARGB1555, 4, 1, 0, false), dst(DPF_ARGB1555, 2, 1, 0, false);
    const uint16_t row[4] = {0x8000, 0x8000, 0x0000, 0x0000};
    for (int x = 0; x < 4; ++x)
        SetPx(src, x, 0, row[x]);
    Stretch(DimgSmoothStretch1555, dst, 0, 0, 2, 1, src, 0, 0, 4, 1);
    EXPECT_EQ(Px(dst, 0, 0), 0x8000);
    EXPECT_EQ(Px(dst, 1, 0), 0x0000);
}

TEST(Stretch16, AlphaBitWhereTheFilteredAlphaReaches128) {
    // Alpha set, clear enlarged to 4: the filtered alphas are 255, 127, 0, 0.
    TestImage src(DPF_ARGB1555, 2, 1, 0, false), dst(DPF_ARGB1555, 4, 1, 0, false);
    SetPx(src, 0, 0, 0x8000);
    SetPx(src, 1, 0, 0x0000);
    Stretch(DimgSmoothStretch1555, dst, 0, 0, 4, 1, src, 0, 0, 2, 1);
    EXPECT_EQ(Px(dst, 0, 0), 0x8000);
    EXPECT_EQ(Px(dst, 1, 0), 0x0000);
    // Three set, one clear reduced to 1 column of 2 rows... and a 3 → 2 row
    // whose middle sample is shared: 255·1 + 255·0.5 over 1.5 is 255.
    TestImage s3(DPF_ARGB1555, 3, 1, 0, false), d2(DPF_ARGB1555, 2, 1, 0, false);
    SetPx(s3, 0, 0, 0x8000);
    SetPx(s3, 1, 0, 0x8000);
    SetPx(s3, 2, 0, 0x0000);
    Stretch(DimgSmoothStretch1555, d2, 0, 0, 2, 1, s3, 0, 0, 3, 1);
    EXPECT_EQ(Px(d2, 0, 0), 0x8000);
    EXPECT_EQ(Px(d2, 1, 0), 0x0000);  // 255·0.5 over 1.5 is 85
}

TEST(Stretch16, EqualSizesCopyUnchanged) {
    Rng rng(9);
    for (StretchFn fn : {DimgSmoothStretch565, DimgSmoothStretch1555, DimgStretch16}) {
        TestImage src(DPF_RGB565, 17, 9, 2, false), dst(DPF_RGB565, 20, 12, 0, true);
        src.Randomize(rng);
        Stretch(fn, dst, 2, 3, 17, 9, src, 0, 0, 17, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(Px(dst, x + 2, y + 3), Px(src, x, y));  // bit 5 kept
    }
}

TEST(Stretch16, GreenBitFiveIsAlwaysClear) {
    Rng rng(4);
    TestImage src(DPF_RGB565, 23, 17, 0, false);
    src.Randomize(rng);
    for (auto size : {std::pair<int, int>{40, 30}, {11, 8}, {40, 8}, {11, 30}}) {
        TestImage dst(DPF_RGB565, size.first, size.second, 0, false);
        Stretch(DimgSmoothStretch565, dst, 0, 0, size.first, size.second, src, 0, 0, 23, 17);
        for (int y = 0; y < size.second; ++y)
            for (int x = 0; x < size.first; ++x)
                ASSERT_EQ(Px(dst, x, y) & 0x20, 0);
    }
}

// A uniform image stays uniform, the last row and column included.
TEST(Stretch16, UniformImagesStayUniform) {
    struct Case {
        int s, d;
    };
    const Case cases[] = {{5, 2}, {640, 480}, {255, 254}, {7, 3}, {2, 5}, {480, 640}};
    for (const Case& c : cases) {
        for (uint16_t colour : {uint16_t(0xFFFF), uint16_t(0xF800), uint16_t(0x7C1F)}) {
            for (int format : {DPF_RGB565, DPF_ARGB1555}) {
                // Across (rows pass) and down (columns pass).
                for (bool down : {false, true}) {
                    const int sw = down ? 3 : c.s, sh = down ? c.s : 3;
                    const int dw = down ? 3 : c.d, dh = down ? c.d : 3;
                    TestImage src(format, sw, sh, 0, false), dst(format, dw, dh, 0, false);
                    FillPx(src, colour);
                    Stretch(format == DPF_RGB565 ? DimgSmoothStretch565 : DimgSmoothStretch1555, dst, 0, 0,
                                    dw, dh, src, 0, 0, sw, sh);
                    std::set<uint16_t> seen;
                    for (int y = 0; y < dh; ++y)
                        for (int x = 0; x < dw; ++x)
                            seen.insert(Px(dst, x, y));
                    EXPECT_EQ(seen.size(), 1u) << c.s << " -> " << c.d << (down ? " down" : " across")
                                                                            << " colour " << colour << " format " << format
                                                                            << ": first " << *seen.begin() << " last "
                                                                            << *seen.rbegin();
                }
            }
        }
    }
}

// 4000 rows grown to 8745: the running single-precision position passes the
// last row; the sanitizer build shows that nothing past the source is read.
TEST(Stretch16, LongColumnReadsNothingPastTheSource) {
    TestImage src(DPF_RGB565, 2, 4000, 0, false), dst(DPF_RGB565, 3, 8745, 0, false);
    for (int y = 0; y < 4000; ++y) {
        SetPx(src, 0, y, uint16_t(y < 3999 ? 0x0000 : 0xF800));
        SetPx(src, 1, y, 0xF800);
    }
    Stretch(DimgSmoothStretch565, dst, 0, 0, 3, 8745, src, 0, 0, 2, 4000);
    // The last rows come from the last source row.
    EXPECT_EQ(Px(dst, 0, 8744), 0xF800);
    EXPECT_EQ(Px(dst, 2, 8744), 0xF800);
    // And across: a row of 4000 grown to 8745.
    TestImage wide(DPF_RGB565, 4000, 1, 0, false), wider(DPF_RGB565, 8745, 1, 0, false);
    FillPx(wide, 0x001F);
    Stretch(DimgSmoothStretch565, wider, 0, 0, 8745, 1, wide, 0, 0, 4000, 1);
    EXPECT_EQ(Px(wider, 8744, 0), 0x001F);
}

// The vector paths against the plain loops: random images of odd sizes with
// rows at odd addresses, growing and shrinking by small and large ratios.
TEST(Stretch16, VectorPathsEqualThePlainLoops) {
    Rng rng(77);
    struct Size {
        int sw, sh, dw, dh;
    };
    std::vector<Size> sizes = {{640, 480, 320, 240}, {641, 479, 319, 241}, {37, 301, 5, 7},
                               {300, 9, 7, 3},       {23, 17, 61, 45},     {9, 9, 8, 8}};
    for (int k = 0; k < 40; ++k)
        sizes.push_back({rng.Range(1, 90), rng.Range(1, 90), rng.Range(1, 90), rng.Range(1, 90)});
    for (const Size& z : sizes) {
        for (int format : {DPF_RGB565, DPF_ARGB1555}) {
            const StretchFn fn = format == DPF_RGB565 ? DimgSmoothStretch565 : DimgSmoothStretch1555;
            TestImage src(format, z.sw, z.sh, 1 + 2 * rng.Range(0, 3), rng.Below(2) == 1);
            src.Randomize(rng);
            TestImage plain(format, z.dw, z.dh, 1 + 2 * rng.Range(0, 3), rng.Below(2) == 1);
            plain.Randomize(rng);
            TestImage fast(plain);
            DimgSetSmoothVectors(false);
            Stretch(fn, plain, 0, 0, uint32_t(z.dw), uint32_t(z.dh), src, 0, 0, uint32_t(z.sw),
                    uint32_t(z.sh));
            DimgSetSmoothVectors(true);
            Stretch(fn, fast, 0, 0, uint32_t(z.dw), uint32_t(z.dh), src, 0, 0, uint32_t(z.sw),
                    uint32_t(z.sh));
            ASSERT_EQ(fast.Buffer(), plain.Buffer())
                    << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh << " format " << format;
        }
    }
}

// ---- The smooth stretches' reference -------------------------------------------
// The first, straightforward form of the smooth stretches: both passes over a
// whole work image of 8-bit R, G, B, A per pixel, one pixel and one channel
// at a time, averages divided through a double reciprocal. The stretches
// must give its bytes for every input.
namespace ref {

struct Fmt565 {
    static void Unpack(uint32_t p, uint8_t* c) {
        c[0] = uint8_t((p >> 8) & 0xF8);
        c[1] = uint8_t((p >> 3) & 0xF8);
        c[2] = uint8_t((p << 3) & 0xF8);
        c[3] = 255;
    }
    static uint16_t Pack(const uint8_t* c) {
        return uint16_t((c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3));
    }
};
struct Fmt1555 {
    static void Unpack(uint32_t p, uint8_t* c) {
        c[0] = uint8_t((p >> 7) & 0xF8);
        c[1] = uint8_t((p >> 2) & 0xF8);
        c[2] = uint8_t((p << 3) & 0xF8);
        c[3] = (p & 0x8000) ? 255 : 0;
    }
    static uint16_t Pack(const uint8_t* c) {
        return uint16_t((c[3] >> 7) << 15 | (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
    }
};

// Linear interpolation along one direction of source length L to N samples:
// for sample n the two neighbours k, k1 and the 16-bit weight w.
struct Linear {
    std::vector<uint32_t> k, k1, w;
    // kDouble: the running position is kept in double precision (rows) or
    // rounded to single precision after every addition (columns).
    Linear(uint32_t L, uint32_t N, bool kDouble) : k(N), k1(N), w(N) {
        const float step = float(double(L) / double(N));
        double ud = 0;
        float uf = 0;
        for (uint32_t n = 0; n < N; ++n) {
            const double u = kDouble ? ud : double(uf);
            uint64_t ki = uint64_t(u);
            double f = (u - double(ki)) * 65536.0;
            if (ki > L - 1) {  // the running sum drifted past the end
                ki = L - 1;
                f = 65535.0;
            }
            k[n] = uint32_t(ki);
            k1[n] = ki + 1 < L ? uint32_t(ki + 1) : uint32_t(ki);
            w[n] = f >= 65535.0 ? 65535u : uint32_t(f);
            ud += double(step);
            uf = float(uf + step);
        }
    }
    static uint8_t Mix(uint32_t a, uint32_t b, uint32_t w) {
        // a + floor((b − a)·w / 65536): the shift of a negative product rounds
        // towards minus infinity.
        return uint8_t(int32_t(a) + ((int32_t(b) - int32_t(a)) * int32_t(w) >> 16));
    }
};

// Area averaging along one direction of source length L to N < L samples.
// Sample n covers the source from start[n] + frac[n]/256 to start[n + 1] +
// frac[n + 1]/256; the sample at each end is weighted by the part of it that
// is covered, and the sum is divided by the total weight covered, so the
// average of equal values is that value (a uniform image stays uniform).
struct Area {
    std::vector<uint32_t> start, frac;
    Area(uint32_t L, uint32_t N) : start(N + 1), frac(N + 1) {
        const float step = float(double(L) / double(N));
        double u = 0;
        uint32_t last = 0;
        for (uint32_t n = 0; n < N; ++n) {
            uint64_t s = uint64_t(u);
            uint32_t f = uint32_t((u - double(s)) * 256.0);
            if (s > L - 1) {
                s = L - 1;
                f = 0;
            }
            if (s < last)  // positions never move backwards
                s = last;
            start[n] = last = uint32_t(s);
            frac[n] = f;
            u += double(step);
        }
        // The last sample runs through the end of the source.
        start[N] = L - 1;
        frac[N] = 256;
    }
    // The weight sample n covers, in 1/256 of a source sample; 0 when the
    // sample lies within one source sample.
    uint64_t Weight(uint32_t n) const {
        const uint32_t s = start[n], e = start[n + 1];
        return s >= e ? 0 : (256 - frac[n]) + uint64_t(e - s - 1) * 256 + frac[n + 1];
    }
};

// floor(sum / weight) for sums of at most 255 · weight and weights below 2^40,
// through a double reciprocal: its error stays far below the smallest
// distance 1/weight between a quotient and the next integer, and the small
// bias lifts exact quotients that the reciprocal leaves a hair short.
struct Divider {
    double inv;
    explicit Divider(uint64_t weight) : inv(weight ? 1.0 / double(weight) : 0.0) {}
    uint8_t operator()(uint64_t sum) const {
        const uint64_t q = uint64_t(double(sum) * inv + 0x1p-41);
        return uint8_t(q > 255 ? 255 : q);
    }
};

template <class F>
void Smooth(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh,
                        const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t sw,
                        uint32_t sh) {
    if (dst.GetBytesPerPixel() != 2 || src.GetBytesPerPixel() != 2)
        return;
    DimgClipStretch(dx, dy, dw, dh, dst.GetWidth(), dst.GetHeight(), sx, sy, sw, sh,
                                    src.GetWidth(), src.GetHeight());
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return;
    if (dw == sw && dh == sh) {
        DimgCopyRows16(dstRow0, dst, dx, dy, srcRow0, src, sx, sy, dw, dh);
        return;
    }

    // Pass 1: each source row into a work row of dw pixels.
    const size_t workRow = size_t(dw) * 4;
    std::vector<uint8_t> work(workRow * sh);
    std::vector<uint8_t> line(size_t(sw) * 4);
    const uint8_t* s = src.OffsetRows(srcRow0, sy) + ptrdiff_t(sx) * 2;
    auto unpackRow = [&](const uint8_t* row) {
        for (uint32_t i = 0; i < sw; ++i)
            F::Unpack(uint32_t(row[2 * i]) | uint32_t(row[2 * i + 1]) << 8, &line[size_t(i) * 4]);
    };
    if (dw >= sw) {
        const Linear lin(sw, dw, true);
        for (uint32_t y = 0; y < sh; ++y, s = y < sh ? src.NextRow(s) : s) {
            unpackRow(s);
            uint8_t* w = work.data() + workRow * y;
            for (uint32_t n = 0; n < dw; ++n) {
                const uint8_t* a = &line[size_t(lin.k[n]) * 4];
                const uint8_t* b = &line[size_t(lin.k1[n]) * 4];
                for (int c = 0; c < 4; ++c)
                    w[4 * n + c] = Linear::Mix(a[c], b[c], lin.w[n]);
            }
        }
    } else {
        const Area area(sw, dw);
        std::vector<Divider> div;
        for (uint32_t n = 0; n < dw; ++n)
            div.emplace_back(area.Weight(n));
        for (uint32_t y = 0; y < sh; ++y, s = y < sh ? src.NextRow(s) : s) {
            unpackRow(s);
            uint8_t* w = work.data() + workRow * y;
            for (uint32_t n = 0; n < dw; ++n) {
                const uint32_t first = area.start[n], last = area.start[n + 1];
                const uint8_t* a = &line[size_t(first) * 4];
                if (first >= last) {
                    std::memcpy(w + 4 * n, a, 4);
                    continue;
                }
                const uint32_t f0 = 256 - area.frac[n], f1 = area.frac[n + 1];
                uint64_t inner[4] = {0, 0, 0, 0};
                for (uint32_t i = first + 1; i < last; ++i)
                    for (int c = 0; c < 4; ++c)
                        inner[c] += line[size_t(i) * 4 + c];
                const uint8_t* b = &line[size_t(last) * 4];
                for (int c = 0; c < 4; ++c)
                    w[4 * n + c] = div[n](uint64_t(a[c]) * f0 + inner[c] * 256 + uint64_t(b[c]) * f1);
            }
        }
    }

    // Pass 2: the work columns into the destination rows.
    uint8_t* d = dst.OffsetRows(dstRow0, dy) + ptrdiff_t(dx) * 2;
    std::vector<uint8_t> mixed(workRow);
    auto packRow = [&](const uint8_t* m) {
        for (uint32_t x = 0; x < dw; ++x) {
            const uint16_t p = F::Pack(m + 4 * x);
            d[2 * x] = uint8_t(p);
            d[2 * x + 1] = uint8_t(p >> 8);
        }
    };
    if (dh >= sh) {
        const Linear lin(sh, dh, false);
        for (uint32_t y = 0; y < dh; ++y, d = y < dh ? dst.NextRow(d) : d) {
            const uint8_t* a = work.data() + workRow * lin.k[y];
            const uint8_t* b = work.data() + workRow * lin.k1[y];
            const int32_t wt = int32_t(lin.w[y]);
            if (wt == 0 || a == b) {
                packRow(a);
                continue;
            }
            for (size_t i = 0; i < workRow; ++i)
                mixed[i] = uint8_t(int32_t(a[i]) + ((int32_t(b[i]) - int32_t(a[i])) * wt >> 16));
            packRow(mixed.data());
        }
    } else {
        const Area area(sh, dh);
        std::vector<uint64_t> acc(workRow);
        for (uint32_t y = 0; y < dh; ++y, d = y < dh ? dst.NextRow(d) : d) {
            const uint32_t first = area.start[y], last = area.start[y + 1];
            const uint8_t* a = work.data() + workRow * first;
            if (first >= last) {
                packRow(a);
                continue;
            }
            const uint32_t f0 = 256 - area.frac[y], f1 = area.frac[y + 1];
            const uint8_t* b = work.data() + workRow * last;
            const Divider div(area.Weight(y));
            for (size_t i = 0; i < workRow; ++i)
                acc[i] = uint64_t(a[i]) * f0 + uint64_t(b[i]) * f1;
            for (uint32_t r = first + 1; r < last; ++r) {
                const uint8_t* row = work.data() + workRow * r;
                for (size_t i = 0; i < workRow; ++i)
                    acc[i] += uint64_t(row[i]) << 8;
            }
            for (size_t i = 0; i < workRow; ++i)
                mixed[i] = div(acc[i]);
            packRow(mixed.data());
        }
    }
}

void Smooth565(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh,
               const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
               uint8_t) {
    Smooth<Fmt565>(dstRow0, dst, dx, dy, dw, dh, srcRow0, src, sx, sy, sw, sh);
}
void Smooth1555(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh,
                const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                uint8_t) {
    Smooth<Fmt1555>(dstRow0, dst, dx, dy, dw, dh, srcRow0, src, sx, sy, sw, sh);
}

}  // namespace ref

// The smooth stretches against the reference over shrinking, growing and
// mixed sizes (one-pixel edges, 5 -> 2, 255 -> 254, 4000 -> 8745, ratios
// around 2 and far beyond, weights past 32-bit sums), random images of both
// layouts, rows at odd addresses, both orientations, clipped, in plain
// loops, with SSE2 and with the widest kernels.
TEST(Stretch16, SmoothEqualsTheReference) {
    Rng rng(31);
    struct Size {
        int sw, sh, dw, dh;
    };
    std::vector<Size> sizes = {{640, 48, 800, 60},  {640, 48, 320, 24},  {48, 480, 60, 600}, {48, 480, 24, 240},
                               {5, 3, 2, 3},        {3, 5, 3, 2},        {255, 4, 254, 5},   {4, 255, 5, 254},
                               {1, 1, 7, 5},        {7, 5, 1, 1},        {1, 9, 40, 1},      {40, 1, 1, 9},
                               {2, 4000, 3, 8745},  {4000, 1, 8745, 2},  {8745, 2, 4000, 1}, {2, 8745, 3, 4000},
                               {129, 9, 64, 9},     {127, 9, 64, 9},     {200, 3, 61, 4},    {300, 5, 7, 3},
                               {1000, 2, 9, 2},     {40000, 1, 1, 1},    {2, 40000, 1, 1},   {64, 64, 63, 65},
                               {33, 17, 100, 8},    {100, 8, 33, 17},    {97, 31, 65, 33},   {31, 97, 33, 65},
                               {5, 300, 4, 7},      {3, 100, 2, 9},      {70, 20, 9, 2},     {9, 70, 2, 8}};
    for (int k = 0; k < 60; ++k)
        sizes.push_back({rng.Range(1, 150), rng.Range(1, 40), rng.Range(1, 150), rng.Range(1, 40)});
    for (const Size& z : sizes)
        for (int format : {DPF_RGB565, DPF_ARGB1555}) {
            const StretchFn fn = format == DPF_RGB565 ? DimgSmoothStretch565 : DimgSmoothStretch1555;
            const StretchFn want = format == DPF_RGB565 ? ref::Smooth565 : ref::Smooth1555;
            TestImage src(format, z.sw + 2, z.sh, 1 + 2 * rng.Range(0, 3), rng.Below(2) == 1);
            src.Randomize(rng);
            TestImage dst(format, z.dw + 1, z.dh + 1, 1 + 2 * rng.Range(0, 3), rng.Below(2) == 1);
            dst.Randomize(rng);
            // Clipped by the destination's left edge now and then.
            const int32_t dx = rng.Below(4) == 0 ? -1 : 1, sx = int32_t(rng.Below(3));
            TestImage expected(dst);
            Stretch(want, expected, dx, 1, uint32_t(z.dw), uint32_t(z.dh), src, sx, 0, uint32_t(z.sw),
                    uint32_t(z.sh));
            // The plain loops, the SSE2 vectors, and the widest kernels the
            // processor has.
            for (int way = 0; way < 3; ++way) {
                TestImage out(dst);
                DimgSetSmoothVectors(way > 0);
                DimgSetWideKernels(way == 2);
                Stretch(fn, out, dx, 1, uint32_t(z.dw), uint32_t(z.dh), src, sx, 0, uint32_t(z.sw),
                        uint32_t(z.sh));
                DimgSetSmoothVectors(true);
                DimgSetWideKernels(true);
                ASSERT_EQ(out.Buffer(), expected.Buffer())
                        << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh << " format " << format << " from "
                        << sx << " to " << dx << (way == 0 ? " plain" : way == 1 ? " SSE2" : " widest");
            }
        }
}

// A tall source stretched into a wide destination: the work rows are made
// as they are needed, so memory stays a few destination rows (the whole
// work image of 4096 x 4096 pixels was 64 MiB; of 32768 x 32768, 4 GiB),
// with the reference's bytes, in plain loops, with SSE2 and the widest.
TEST(Stretch16, TallToWideAsksForAFewRows) {
    Rng rng(5);
    for (int format : {DPF_RGB565, DPF_ARGB1555}) {
        const StretchFn fn = format == DPF_RGB565 ? DimgSmoothStretch565 : DimgSmoothStretch1555;
        const StretchFn want = format == DPF_RGB565 ? ref::Smooth565 : ref::Smooth1555;
        for (uint32_t dh : {1u, 3u}) {
            TestImage src(format, 1, 4096, 0, false), dst(format, 4096, int(dh), 0, false);
            src.Randomize(rng);
            TestImage expected(dst);
            Stretch(want, expected, 0, 0, 4096, dh, src, 0, 0, 1, 4096);
            for (int way = 0; way < 3; ++way) {
                TestImage out(dst);
                DimgSetSmoothVectors(way > 0);
                DimgSetWideKernels(way == 2);
                g_largestAllocation = 0;
                g_watchAllocations = true;
                Stretch(fn, out, 0, 0, 4096, dh, src, 0, 0, 1, 4096);
                g_watchAllocations = false;
                DimgSetSmoothVectors(true);
                DimgSetWideKernels(true);
                EXPECT_LE(g_largestAllocation.load(), size_t(4096) * 8 * 4) << "way " << way << " rows " << dh;
                ASSERT_EQ(out.Buffer(), expected.Buffer()) << "way " << way << " rows " << dh;
            }
        }
    }
}

TEST(Stretch16, NearestEqualsTheBlitFramesCopy) {
    Rng rng(21);
    for (int round = 0; round < 30; ++round) {
        TestImage src(DPF_ARGB1555, rng.Range(1, 30), rng.Range(1, 30), rng.Range(0, 3), false);
        TestImage dst(DPF_ARGB1555, rng.Range(1, 40), rng.Range(1, 40), rng.Range(0, 3), true);
        src.Randomize(rng);
        dst.Randomize(rng);
        TestImage want(dst);
        const int32_t dx = rng.Range(-5, 20), dy = rng.Range(-5, 20);
        const uint32_t dw = uint32_t(rng.Range(1, 45)), dh = uint32_t(rng.Range(1, 45));
        const uint32_t sw = uint32_t(rng.Range(1, 35)), sh = uint32_t(rng.Range(1, 35));
        Stretch(DimgStretch16, dst, dx, dy, dw, dh, src, 0, 0, sw, sh);
        Stretch(DimgBltCopy16, want, dx, dy, dw, dh, src, 0, 0, sw, sh);
        ASSERT_EQ(dst.Buffer(), want.Buffer()) << round;
    }
}

// The nearest stretch at the ratios and widths where its row kernels change
// (32-pixel chunks, 64-pixel windows, the end of the source row), top-down
// and bottom-up, with the wider kernels and without, against the blit
// frame's 16-bit copy.
TEST(Stretch16, NearestAtManyRatiosEqualsTheBlitFramesCopy) {
    Rng rng(23);
    struct Case {
        uint32_t sw, dw, sh, dh;
    };
    const Case cases[] = {{640, 320, 48, 24},  {640, 960, 48, 72},  {64, 32, 3, 2},    {63, 32, 2, 5},
                          {65, 32, 5, 2},      {66, 33, 4, 4},      {127, 64, 2, 3},   {129, 64, 3, 2},
                          {100, 31, 2, 2},     {100, 97, 2, 2},     {33, 1, 2, 1},     {1, 70, 1, 9},
                          {2, 65, 9, 1},       {300, 7, 1, 2},      {4000, 8745, 1, 2}, {8745, 4000, 2, 1},
                          {96, 64, 7, 11},     {200, 150, 2, 2},    {45, 200, 3, 8},   {5, 2, 5, 2}};
    for (bool wide : {false, true}) {
        DimgSetWideKernels(wide);
        for (const Case& c : cases)
            for (bool bottomUp : {false, true})
                for (int32_t sx : {0, 3}) {
                    TestImage src(DPF_RGB565, int(c.sw) + sx, int(c.sh), 2 * rng.Range(0, 3), bottomUp);
                    TestImage dst(DPF_RGB565, int(c.dw) + 1, int(c.dh), 2 * rng.Range(0, 3), !bottomUp);
                    src.Randomize(rng);
                    dst.Randomize(rng);
                    TestImage want(dst);
                    Stretch(DimgStretch16, dst, 1, 0, c.dw, c.dh, src, sx, 0, c.sw, c.sh);
                    Stretch(DimgBltCopy16, want, 1, 0, c.dw, c.dh, src, sx, 0, c.sw, c.sh);
                    ASSERT_EQ(dst.Buffer(), want.Buffer()) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                                                           << " from " << sx << (wide ? " wide" : " plain");
                }
    }
    DimgSetWideKernels(true);
    // The same image as source and destination, overlapping.
    TestImage same(DPF_RGB565, 90, 40, 0, false);
    same.Randomize(rng);
    TestImage snapshot(same), want(same);
    Stretch(DimgStretch16, same, 10, 5, 70, 30, same, 0, 0, 35, 20);
    Stretch(DimgStretch16, want, 10, 5, 70, 30, snapshot, 0, 0, 35, 20);
    EXPECT_EQ(same.Buffer(), want.Buffer());
}

// The nearest stretch's row kernels (four pixels gathered per store, and the
// packed halving) against the literal stepping, for every destination width
// up to 64 and every source alignment within 16 bytes, halving exactly and
// just off it.
TEST(Stretch16, NearestRowsAtEveryWidthAgainstTheReference) {
    Rng rng(22);
    for (int format : {int(DPF_RGB565), int(DPF_ARGB1555)}) {
        TestImage src(format, 140, 3, 3, false), dst(format, 70, 2, 1, false);
        src.Randomize(rng);
        dst.Randomize(rng);
        for (uint32_t dw = 1; dw <= 64; ++dw)
            for (int sx = 0; sx < 8; ++sx)
                for (uint32_t sw : {2 * dw, 2 * dw - 1, 2 * dw + 1, dw + dw / 2 + 1, 3 * dw}) {
                    if (sw == 0 || sx + sw > 140)
                        continue;
                    TestImage out(dst), want(dst);
                    Stretch(DimgStretch16, out, 3, 0, dw, 2, src, sx, 1, sw, 2);
                    RefBlit(kConvert, want, src, 3, 0, dw, 2, sx, 1, sw, 2, 0);
                    ASSERT_EQ(out.Buffer(), want.Buffer()) << sw << " -> " << dw << " from " << sx;
                }
    }
}

// Bottom-up images, clipping, and the same image as source and destination
// give what top-down copies give.
TEST(Stretch16, OrientationAndSharedMemory) {
    Rng rng(8);
    TestImage src(DPF_RGB565, 37, 23, 2, false);
    src.Randomize(rng);
    TestImage srcUp(DPF_RGB565, 37, 23, 2, true);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            SetPx(srcUp, x, y, Px(src, x, y));
    TestImage a(DPF_RGB565, 50, 40, 0, false), b(DPF_RGB565, 50, 40, 0, true);
    Stretch(DimgSmoothStretch565, a, -3, 5, 55, 31, src, 2, 1, 30, 20);
    Stretch(DimgSmoothStretch565, b, -3, 5, 55, 31, srcUp, 2, 1, 30, 20);
    EXPECT_EQ(a.PixelBytes(), b.PixelBytes());
    // In place: a region shrunk onto an overlapping region of the same image.
    TestImage same(src), snapshot(src), want(src);
    Stretch(DimgSmoothStretch565, same, 5, 3, 20, 11, same, 0, 0, 30, 20);
    Stretch(DimgSmoothStretch565, want, 5, 3, 20, 11, snapshot, 0, 0, 30, 20);
    EXPECT_EQ(same.Buffer(), want.Buffer());
}

}  // namespace
