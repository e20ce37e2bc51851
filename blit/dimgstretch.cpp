// The 16-bit stretches: nearest neighbour, stepped as the blit frame's 16-bit
// copy steps, and the smooth stretches of RGB565 and ARGB1555 in two passes
// (source rows into work rows as wide as the destination, then their
// columns into the destination).
//
// A direction that grows is interpolated linearly with 16-bit weights; one
// that shrinks is averaged over the area each destination sample covers,
// with 8-bit weights. Positions are formed by repeated addition of the
// single-precision step, and every index is held to the last source sample.
// An averaged sample is divided by the weight it really covers (a uniform
// image stays uniform), and the last one covers through the end of the
// source, so it carries its full weight. The smooth stretches run in one of
// two forms with the same results, each making a work row when a destination
// row first needs it: with SSE2 in 8-bit channels, or with AVX-512 in planes
// of 16-bit lanes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "blit/dimg16.h"
#include "blit/dimgblt.h"
#include "blit/dimgcopy.h"
#include "blit/dimgkernels.h"
#include "blit/dimgsimd.h"
#include "blit/dimgstretchk.h"

namespace kevra {
namespace {

// ---- Nearest neighbour ---------------------------------------------------------

// The blit frame's nearest-neighbour stepping, whose error term starts at
// 2m − n, gains 2m a sample and loses 2n a step: destination sample j of n
// takes source sample min(m − 1, floor((2mj + n − 1) / 2n)) of m.
class NearestSteps {
  public:
    NearestSteps(uint32_t n, uint32_t m) : step_(2 * uint64_t(m)), den_(2 * uint64_t(n)), last_(m - 1) {}
    void Fill(uint32_t* out, uint32_t n) const {
        const uint64_t whole = step_ / den_, part = step_ % den_;
        uint64_t q = 0, r = den_ / 2 - 1;
        for (uint32_t j = 0; j < n; ++j) {
            out[j] = q < last_ ? uint32_t(q) : last_;
            q += whole;
            r += part;
            if (r >= den_) {
                r -= den_;
                ++q;
            }
        }
    }

  private:
    uint64_t step_, den_;
    uint32_t last_;
};

// The signed distance from one row of an image to the next, measured at p
// (rows further down lie at p + y × step; 0 for a single row).
ptrdiff_t RowStride(const DImage& image, const uint8_t* p, uint32_t rows) {
    return rows > 1 ? image.OffsetRows(p, 1) - p : 0;
}

// The rows of a source rectangle, read through a copy of it when they share
// memory with the destination rectangle, so that the result is as if the
// whole source were read before anything is written.
class SourceRows {
  public:
    SourceRows(const DImage& src, const uint8_t* first, uint32_t sw, uint32_t sh, const uint8_t* dFirst,
                          ptrdiff_t dStride, uint32_t dw, uint32_t dh)
            : first_(first), stride_(RowStride(src, first, sh)) {
        const size_t rowBytes = size_t(sw) * 2;
        auto span = [](const uint8_t* p, ptrdiff_t stride, uint32_t rows, size_t bytes) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(p);
            const uintptr_t b = reinterpret_cast<uintptr_t>(p + stride * ptrdiff_t(rows - 1));
            return a < b ? std::pair<uintptr_t, uintptr_t>{a, b + bytes} : std::pair<uintptr_t, uintptr_t>{b, a + bytes};
        };
        const auto s = span(first, stride_, sh, rowBytes), d = span(dFirst, dStride, dh, size_t(dw) * 2);
        if (s.first < d.second && d.first < s.second) {
            copy_.resize(rowBytes * sh);
            for (uint32_t y = 0; y < sh; ++y)
                std::memcpy(copy_.data() + rowBytes * y, first + stride_ * ptrdiff_t(y), rowBytes);
            first_ = copy_.data();
            stride_ = ptrdiff_t(rowBytes);
        }
    }
    const uint8_t* Row(uint32_t i) const { return first_ + stride_ * ptrdiff_t(i); }

  private:
    const uint8_t* first_;
    ptrdiff_t stride_;
    std::vector<uint8_t> copy_;
};

// How the destination samples of one direction pick their source samples:
// the indices, and for rows, whether every step is two samples (a halving)
// and, with AVX-512, the chunks of 32 picks that each fit one window of 64
// source samples (empty where some chunk does not). Rebuilt only when the
// sizes change, as a caller stretching the same sizes every frame keeps them.
struct Picks {
    uint32_t n = 0, m = 0;
    bool wide = false;
    std::vector<uint32_t> at;
    bool halving = false;
    std::vector<uint32_t> base;
    std::vector<uint16_t> idx;
    uint32_t whole = 0;

    void Plan(uint32_t dn, uint32_t sm, bool rows) {
        const bool w = !rows && dimg::g_wide.avx512;
        if (dn == n && sm == m && w == wide)
            return;
        n = dn;
        m = sm;
        wide = w;
        at.resize(size_t(n) + 1);
        NearestSteps(n, m).Fill(at.data(), n);
        at[n] = at[n - 1];  // the row after the last reads as the last
        halving = n >= 8;
        for (uint32_t j = 1; j < n && halving; ++j)
            halving = at[j] == at[0] + 2 * j;
        base.clear();
        idx.clear();
        whole = 0;
        if (!wide)
            return;
        const uint32_t chunks = (n + 31) / 32;
        base.resize(chunks);
        idx.assign(size_t(chunks) * 32, 0);
        for (uint32_t c = 0; c < chunks; ++c) {
            base[c] = at[32 * c];
            for (uint32_t k = 0; k < 32 && 32 * c + k < n; ++k) {
                const uint32_t off = at[32 * c + k] - base[c];
                if (off >= 64) {
                    base.clear();
                    idx.clear();
                    whole = 0;
                    return;
                }
                idx[32 * c + k] = uint16_t(off);
            }
            if (whole == c && 32 * c + 32 <= n && base[c] + 64 <= m)
                whole = c + 1;
        }
    }
};

// Nearest neighbour: both rectangles clipped, equal sizes copied unchanged,
// other sizes stepped as the blit frame steps them. A destination row that
// reads the same source row as the one before it is a copy of that row.
void Nearest(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh,
                          const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t sw,
                          uint32_t sh) {
    DimgClipStretch(dx, dy, dw, dh, dst.GetWidth(), dst.GetHeight(), sx, sy, sw, sh,
                                    src.GetWidth(), src.GetHeight());
    if (dw == sw && dh == sh) {
        DimgCopyRows16(dstRow0, dst, dx, dy, srcRow0, src, sx, sy, dw, dh);
        return;
    }
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return;
    uint8_t* d = dst.OffsetRows(dstRow0, dy) + ptrdiff_t(dx) * 2;
    const ptrdiff_t dStride = RowStride(dst, d, dh);
    const SourceRows rows(src, src.OffsetRows(srcRow0, sy) + ptrdiff_t(sx) * 2, sw, sh, d, dStride, dw, dh);
    thread_local Picks cols, rowPicks;
    cols.Plan(dw, sw, false);
    rowPicks.Plan(dh, sh, true);
    const uint32_t* at = rowPicks.at.data();
    for (uint32_t y = 0; y < dh; ++y) {
        uint8_t* row = d + dStride * ptrdiff_t(y);
        if (y > 0 && at[y] == at[y - 1])
            dimg::CopyRow(row, row - dStride, size_t(dw) * 2);
        else if (!cols.base.empty())  // the next row's source is prefetched
            dimg::avx512::PickRow16(row, rows.Row(at[y]), sw, dw, cols.base.data(), cols.idx.data(), cols.whole,
                                    rows.Row(at[y + 1]));
        else
            dimg::RowPick16(row, rows.Row(at[y]), cols.at.data(), dw, cols.halving);
    }
}

// Whether the smooth stretches take their vector paths.
bool g_smoothVectors = true;

// ---- Smooth stretches, work rows on demand (SSE2) ---------------------------------
// The form for processors without AVX-512 (and, with the vectors off, the
// plain loops the tests compare with): source rows into work rows of 8-bit
// R, G, B, A per pixel, then their columns into the destination; SSE2
// unpacks, packs and sums. The rectangles arrive clipped and of different
// sizes. Work rows are made as the destination rows need them, so memory
// stays a few rows whatever the sizes; a source that shares memory with the
// destination is read through a copy, as if read whole before anything is
// written.
namespace whole {

// Channels as 8-bit values with five significant bits, in the work pixel's
// order R, G, B, A.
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

#ifdef KS_BLIT_SIMD
// The same unpacking and packing eight pixels at a time, and the averaging
// passes over four channels (one work pixel) or sixteen bytes per step. Sums
// are held in 32-bit lanes and divided through the same double reciprocal
// as Divider, so the results are the plain loops' bit for bit; the callers
// take these paths only where every sum fits 31 bits.
namespace vec {

using dimg::simd::V;
using dimg::simd::Set16;
namespace simd = dimg::simd;

// Eight pixels to eight work pixels (32 bytes).
template <class F>
void Unpack8(const uint8_t* s, uint8_t* c) {
    const V w = simd::Load(s);
    V r, g, a;
    if constexpr (std::is_same<F, Fmt565>::value) {
        r = _mm_and_si128(_mm_srli_epi16(w, 8), Set16(0xF8));
        g = _mm_and_si128(_mm_slli_epi16(w, 5), Set16(0xF800));  // (p >> 3) & 0xF8, one byte up
        a = Set16(0xFF00);
    } else {
        r = _mm_and_si128(_mm_srli_epi16(w, 7), Set16(0xF8));
        g = _mm_and_si128(_mm_slli_epi16(w, 6), Set16(0xF800));
        a = _mm_and_si128(_mm_srai_epi16(w, 15), Set16(0xFF00));
    }
    const V b = _mm_and_si128(_mm_slli_epi16(w, 3), Set16(0xF8));
    const V rg = _mm_or_si128(r, g), ba = _mm_or_si128(b, a);
    simd::Store(c, _mm_unpacklo_epi16(rg, ba));
    simd::Store(c + 16, _mm_unpackhi_epi16(rg, ba));
}

// Eight work pixels to eight pixels.
template <class F>
void Pack8(const uint8_t* c, uint8_t* d) {
    auto pack = [](V x) {
        const V b = _mm_and_si128(_mm_srli_epi32(x, 19), _mm_set1_epi32(0x1F));
        if constexpr (std::is_same<F, Fmt565>::value) {
            const V r = _mm_slli_epi32(_mm_and_si128(x, _mm_set1_epi32(0xF8)), 8);
            const V g = _mm_and_si128(_mm_srli_epi32(x, 5), _mm_set1_epi32(0x07C0));
            return _mm_or_si128(_mm_or_si128(r, g), b);
        } else {
            const V a = _mm_and_si128(_mm_srli_epi32(x, 16), _mm_set1_epi32(0x8000));
            const V r = _mm_slli_epi32(_mm_and_si128(x, _mm_set1_epi32(0xF8)), 7);
            const V g = _mm_and_si128(_mm_srli_epi32(x, 6), _mm_set1_epi32(0x03E0));
            return _mm_or_si128(_mm_or_si128(a, r), _mm_or_si128(g, b));
        }
    };
    simd::Store(d, simd::LowHalves(pack(simd::Load(c)), pack(simd::Load(c + 16))));
}

// floor(sum × inv + bias) of four 32-bit sums, as Divider does one.
inline V Divide4(V sum, __m128d inv) {
    const __m128d bias = _mm_set1_pd(0x1p-41);
    const __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(sum), inv), bias);
    const __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), inv), bias);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

// Four bytes widened to four 32-bit lanes.
inline V Widen4(const uint8_t* p) {
    const V z = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(simd::Load32(p))), z), z);
}

// One work pixel averaged from line pixels first..last: a·f0 + b·f1 +
// 256·(the pixels between), divided.
inline void AveragePixel(uint8_t* w, const uint8_t* line, uint32_t first, uint32_t last,
                         uint32_t f0, uint32_t f1, double inv) {
    const V z = _mm_setzero_si128();
    const V a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(simd::Load32(line + size_t(first) * 4))), z);
    const V b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(simd::Load32(line + size_t(last) * 4))), z);
    V sum = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_set1_epi32(int32_t(f0 | f1 << 16)));
    V inner = z;
    for (uint32_t i = first + 1; i < last; ++i)
        inner = _mm_add_epi32(inner, Widen4(line + size_t(i) * 4));
    sum = _mm_add_epi32(sum, _mm_slli_epi32(inner, 8));
    const V q = Divide4(sum, _mm_set1_pd(inv));
    const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), z));
    std::memcpy(w, &out, 4);
}

// Sixteen bytes of a work row averaged from rows a, b and the sums of the
// rows between (`inner`, one per byte), into `out`.
inline void AverageColumn16(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint64_t* inner,
                            uint32_t f0, uint32_t f1, __m128d inv) {
    const V z = _mm_setzero_si128();
    const V va = simd::Load(a), vb = simd::Load(b);
    const V w = _mm_set1_epi32(int32_t(f0 | f1 << 16));
    const V alo = _mm_unpacklo_epi8(va, z), ahi = _mm_unpackhi_epi8(va, z);
    const V blo = _mm_unpacklo_epi8(vb, z), bhi = _mm_unpackhi_epi8(vb, z);
    V sum[4] = {_mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w),
                _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w),
                _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w),
                _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w)};
    for (int k = 0; k < 4; ++k) {
        const uint64_t* i = inner + 4 * k;
        const V in = _mm_set_epi32(int32_t(i[3]), int32_t(i[2]), int32_t(i[1]), int32_t(i[0]));
        sum[k] = _mm_add_epi32(sum[k], _mm_slli_epi32(in, 8));
    }
    const V q01 = _mm_packs_epi32(Divide4(sum[0], inv), Divide4(sum[1], inv));
    const V q23 = _mm_packs_epi32(Divide4(sum[2], inv), Divide4(sum[3], inv));
    simd::Store(out, _mm_packus_epi16(q01, q23));
}

}  // namespace vec
#endif

// The largest weight whose sums (at most 255 times it) fit 31 bits.
constexpr uint64_t kVectorWeight = (uint64_t(1) << 31) / 255;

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
    // sample lies within one source sample (it is then that sample).
    uint64_t Weight(uint32_t n) const {
        const uint32_t s = start[n], e = start[n + 1];
        return s >= e ? 0 : (256 - frac[n]) + uint64_t(e - s - 1) * 256 + frac[n + 1];
    }
    // The weight of source sample start[n] + t in sample n: 1 for the one
    // sample of a sample that lies within it (its weight then counts as 1).
    uint32_t Tap(uint32_t n, uint32_t t) const {
        const uint32_t s = start[n], e = start[n + 1];
        if (s >= e)
            return t == 0 ? 1 : 0;
        return t == 0 ? 256 - frac[n] : t < e - s ? 256 : t == e - s ? frac[n + 1] : 0;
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
    uint8_t* d = dst.OffsetRows(dstRow0, dy) + ptrdiff_t(dx) * 2;
    const SourceRows rows(src, src.OffsetRows(srcRow0, sy) + ptrdiff_t(sx) * 2, sw, sh, d,
                          RowStride(dst, d, dh), dw, dh);
    const bool vectors = g_smoothVectors;

    // Pass 1, one source row at a time: the row into a work row of dw pixels.
    const size_t workRow = size_t(dw) * 4;
    std::vector<uint8_t> line(size_t(sw) * 4);
    auto unpackRow = [&](const uint8_t* row) {
        uint32_t i = 0;
#ifdef KS_BLIT_SIMD
        if (vectors)
            for (; i + 8 <= sw; i += 8)
                vec::Unpack8<F>(row + 2 * i, &line[size_t(i) * 4]);
#endif
        for (; i < sw; ++i)
            F::Unpack(uint32_t(row[2 * i]) | uint32_t(row[2 * i + 1]) << 8, &line[size_t(i) * 4]);
    };
    std::unique_ptr<Linear> rowLin;
    std::unique_ptr<Area> rowArea;
    std::vector<Divider> div;
    bool vectorSums = vectors;
    if (dw >= sw) {
        rowLin.reset(new Linear(sw, dw, true));
    } else {
        rowArea.reset(new Area(sw, dw));
        for (uint32_t n = 0; n < dw; ++n) {
            div.emplace_back(rowArea->Weight(n));
            vectorSums = vectorSums && rowArea->Weight(n) <= kVectorWeight;
        }
    }
    auto makeRow = [&](uint32_t y, uint8_t* w) {
        unpackRow(rows.Row(y));
        if (rowLin) {
            const Linear& lin = *rowLin;
            for (uint32_t n = 0; n < dw; ++n) {
                const uint8_t* a = &line[size_t(lin.k[n]) * 4];
                const uint8_t* b = &line[size_t(lin.k1[n]) * 4];
                for (int c = 0; c < 4; ++c)
                    w[4 * n + c] = Linear::Mix(a[c], b[c], lin.w[n]);
            }
            return;
        }
        const Area& area = *rowArea;
        for (uint32_t n = 0; n < dw; ++n) {
            const uint32_t first = area.start[n], last = area.start[n + 1];
            const uint8_t* a = &line[size_t(first) * 4];
            if (first >= last) {
                std::memcpy(w + 4 * n, a, 4);
                continue;
            }
            const uint32_t f0 = 256 - area.frac[n], f1 = area.frac[n + 1];
#ifdef KS_BLIT_SIMD
            if (vectorSums) {
                vec::AveragePixel(w + 4 * n, line.data(), first, last, f0, f1, div[n].inv);
                continue;
            }
#endif
            uint64_t inner[4] = {0, 0, 0, 0};
            for (uint32_t i = first + 1; i < last; ++i)
                for (int c = 0; c < 4; ++c)
                    inner[c] += line[size_t(i) * 4 + c];
            const uint8_t* b = &line[size_t(last) * 4];
            for (int c = 0; c < 4; ++c)
                w[4 * n + c] = div[n](uint64_t(a[c]) * f0 + inner[c] * 256 + uint64_t(b[c]) * f1);
        }
    };
    // The work rows are asked for in order, the two ends of a destination
    // row's span at a time, so two kept rows make each one once; the rows
    // between the ends are summed as they are made. Only a few work rows
    // exist at once, whatever the sizes.
    struct Kept {
        std::vector<uint8_t> row;
        uint32_t y = ~0u;
        uint64_t used = 0;
    } kept[2];
    uint64_t clock = 0;
    for (Kept& k : kept)
        k.row.resize(workRow);
    auto work = [&](uint32_t y) -> const uint8_t* {
        Kept* slot = kept[0].y == y ? &kept[0] : kept[1].y == y ? &kept[1] : nullptr;
        if (!slot) {
            slot = kept[0].used <= kept[1].used ? &kept[0] : &kept[1];
            makeRow(y, slot->row.data());
            slot->y = y;
        }
        slot->used = ++clock;
        return slot->row.data();
    };

    // Pass 2: the work columns into the destination rows.
    std::vector<uint8_t> mixed(workRow);
    auto packRow = [&](const uint8_t* m) {
        uint32_t x = 0;
#ifdef KS_BLIT_SIMD
        if (vectors)
            for (; x + 8 <= dw; x += 8)
                vec::Pack8<F>(m + 4 * x, d + 2 * x);
#endif
        for (; x < dw; ++x) {
            const uint16_t p = F::Pack(m + 4 * x);
            d[2 * x] = uint8_t(p);
            d[2 * x + 1] = uint8_t(p >> 8);
        }
    };
    if (dh >= sh) {
        const Linear lin(sh, dh, false);
        for (uint32_t y = 0; y < dh; ++y, d = y < dh ? dst.NextRow(d) : d) {
            const uint8_t* a = work(lin.k[y]);
            const uint8_t* b = work(lin.k1[y]);
            const int32_t wt = int32_t(lin.w[y]);
            if (wt == 0 || lin.k[y] == lin.k1[y]) {
                packRow(a);
                continue;
            }
            for (size_t i = 0; i < workRow; ++i)
                mixed[i] = uint8_t(int32_t(a[i]) + ((int32_t(b[i]) - int32_t(a[i])) * wt >> 16));
            packRow(mixed.data());
        }
        return;
    }
    const Area area(sh, dh);
    std::vector<uint64_t> inner(workRow);
    std::vector<uint8_t> between(workRow);
    for (uint32_t y = 0; y < dh; ++y, d = y < dh ? dst.NextRow(d) : d) {
        const uint32_t first = area.start[y], last = area.start[y + 1];
        if (first >= last) {
            packRow(work(first));
            continue;
        }
        const uint32_t f0 = 256 - area.frac[y], f1 = area.frac[y + 1];
        const uint8_t* a = work(first);
        const uint8_t* b = work(last);
        std::fill(inner.begin(), inner.end(), 0);
        for (uint32_t r = first + 1; r < last; ++r) {
            makeRow(r, between.data());
            for (size_t i = 0; i < workRow; ++i)
                inner[i] += between[i];
        }
        const Divider div(area.Weight(y));
        size_t done = 0;
#ifdef KS_BLIT_SIMD
        if (vectors && area.Weight(y) <= kVectorWeight) {
            // Every sum fits 31 bits here, and so does each inner sum.
            const __m128d inv = _mm_set1_pd(div.inv);
            for (; done + 16 <= workRow; done += 16)
                vec::AverageColumn16(mixed.data() + done, a + done, b + done, inner.data() + done, f0, f1, inv);
        }
#endif
        for (size_t i = done; i < workRow; ++i)
            mixed[i] = div(uint64_t(a[i]) * f0 + uint64_t(b[i]) * f1 + (inner[i] << 8));
        packRow(mixed.data());
    }
}

}  // namespace whole

// ---- Smooth stretches with AVX-512 -------------------------------------------------
// The same in planes of 16-bit lanes: a work row is made from its source row when
// a destination row first needs it, into planes of 16-bit lanes (one per
// channel), and the few rows in use stay in the nearest cache. The weights
// are those of the SSE2 form, in tables built once; every result is
// that form's bit for bit.

// The layouts: channel planes, and the SSE2 form's layout.
struct Fmt565 {
    using Whole = whole::Fmt565;
    static constexpr int kPlanes = 3;  // R, G, B (the constant alpha is never read)
    static constexpr bool k1555 = false;
};
struct Fmt1555 {
    using Whole = whole::Fmt1555;
    static constexpr int kPlanes = 4;  // R, G, B, A
    static constexpr bool k1555 = true;
};

// The row pass: a source row of sw pixels into one work row of dw pixels,
// its planes `pitch` lanes apart. Ready() says whether the kernels can take
// these sizes (the window of every chunk fits, every sum fits 32 bits).
template <class F>
class RowPass {
  public:
    RowPass(uint32_t sw, uint32_t dw, size_t pitch) : sw_(sw), dw_(dw), pitch_(pitch) {
        if (dw >= sw)
            PlanLinear(whole::Linear(sw, dw, true));
        else
            PlanArea(whole::Area(sw, dw));
    }
    bool Ready() const { return !base_.empty(); }
    void Run(uint16_t* work, const uint8_t* s) const {
        if (linear_)
            dimg::avx512::SmoothRowLinear(work, pitch_, s, sw_, dw_, base_.data(), ia_.data(), ib_.data(),
                                          w16_.data(), F::k1555);
        else
            dimg::avx512::SmoothRowArea(work, pitch_, s, sw_, dw_, base_.data(), pairs_, ia_.data(), wt_.data(),
                                        div32_.data(), rcp_.data(), shift_, F::k1555);
    }

  private:
    // 32 work pixels per chunk, both neighbours inside the chunk's window of
    // 64 source pixels (always so when growing).
    void PlanLinear(const whole::Linear& lin) {
        linear_ = true;
        const uint32_t chunks = (dw_ + 31) / 32;
        base_.resize(chunks);
        ia_.assign(size_t(chunks) * 32, 0);
        ib_.assign(size_t(chunks) * 32, 0);
        w16_.assign(size_t(chunks) * 32, 0);
        for (uint32_t c = 0; c < chunks; ++c) {
            base_[c] = lin.k[32 * c];
            for (uint32_t j = 32 * c; j < dw_ && j < 32 * c + 32; ++j) {
                if (lin.k1[j] - base_[c] >= 64 || lin.k[j] < base_[c]) {
                    base_.clear();
                    return;
                }
                ia_[j] = uint16_t(lin.k[j] - base_[c]);
                ib_[j] = uint16_t(lin.k1[j] - base_[c]);
                w16_[j] = uint16_t(lin.w[j]);
            }
        }
    }
    // 16 work pixels per chunk; for each pair of taps the two source pixels
    // of each work pixel (inside the chunk's window of 64) and their
    // weights. A sample within one source sample is that sample: weight 1,
    // divisor 1.
    void PlanArea(const whole::Area& area) {
        linear_ = false;
        uint32_t taps = 1;
        std::vector<uint64_t> divisor(dw_);
        for (uint32_t n = 0; n < dw_; ++n) {
            divisor[n] = std::max<uint64_t>(area.Weight(n), 1);
            if (divisor[n] > whole::kVectorWeight)
                return;
            // The taps up to the last one that weighs anything.
            const uint32_t span = area.start[n + 1] > area.start[n] ? area.start[n + 1] - area.start[n] : 0;
            taps = std::max(taps, area.Tap(n, span) ? span + 1 : span);
        }
        if (taps > 8)
            return;
        pairs_ = (taps + 1) / 2;
        const uint32_t chunks = (dw_ + 15) / 16;
        base_.resize(chunks);
        ia_.assign(size_t(chunks) * pairs_ * 32, 0);
        wt_.assign(size_t(chunks) * pairs_ * 32, 0);
        div32_.assign(size_t(chunks) * 16, 1);
        rcp_.assign(size_t(chunks) * 16, 1.0f);
        bool same = true;
        for (uint32_t c = 0; c < chunks; ++c) {
            base_[c] = area.start[16 * c];
            for (uint32_t j = 16 * c; j < dw_ && j < 16 * c + 16; ++j) {
                div32_[j] = uint32_t(divisor[j]);
                rcp_[j] = 1.0f / float(divisor[j]);
                same = same && divisor[j] == divisor[0];
                for (uint32_t t = 0; t < 2 * pairs_; ++t) {
                    const uint32_t weight = area.Tap(j, t);
                    if (weight == 0)
                        continue;  // any pixel of the window will do
                    const uint32_t i = area.start[j] + t;
                    if (i - base_[c] >= 64) {
                        base_.clear();
                        return;
                    }
                    const size_t at = (size_t(c) * pairs_ + t / 2) * 32 + 2 * (j - 16 * c) + t % 2;
                    ia_[at] = uint16_t(i - base_[c]);
                    wt_[at] = int16_t(weight);
                }
            }
        }
        // One power-of-two divisor everywhere: a shift.
        shift_ = -1;
        for (int k = 0; k < 32 && same; ++k)
            if (divisor[0] == uint64_t(1) << k)
                shift_ = k;
    }

    uint32_t sw_, dw_;
    size_t pitch_;
    bool linear_ = true;
    std::vector<uint32_t> base_;
    std::vector<uint16_t> ia_, ib_, w16_;
    std::vector<int16_t> wt_;
    std::vector<uint32_t> div32_;
    std::vector<float> rcp_;
    uint32_t pairs_ = 0;
    int shift_ = -1;
};

// The work rows, made from the source rows on demand: the last `slots`
// (2 … kSlots) asked for are kept, and the column passes ask for rows in
// order, so each is made once, and the rows of one averaged destination row
// are all at hand together where they are no more than that. As few are
// kept as the pass needs, so that they stay in the nearest cache.
template <class F>
class WorkRows {
  public:
    static constexpr uint32_t kSlots = 8;
    WorkRows(const RowPass<F>& pass, const SourceRows& src, size_t lanes, uint32_t slots)
            : pass_(pass), src_(src), slots_(std::min(std::max(slots, 2u), kSlots)) {
        for (Slot& s : slots_)
            s.lanes.resize(lanes);
    }
    const uint16_t* Get(uint32_t i) {
        Slot* hit = nullptr;
        Slot* oldest = &slots_[0];
        for (Slot& s : slots_) {
            if (s.row == i)
                hit = &s;
            if (s.used < oldest->used)
                oldest = &s;
        }
        if (!hit) {
            hit = oldest;
            hit->row = i;
            pass_.Run(hit->lanes.data(), src_.Row(i));
        }
        hit->used = ++clock_;
        return hit->lanes.data();
    }

  private:
    struct Slot {
        std::vector<uint16_t> lanes;
        uint64_t row = ~uint64_t(0);
        uint64_t used = 0;
    };
    const RowPass<F>& pass_;
    const SourceRows& src_;
    std::vector<Slot> slots_;
    uint64_t clock_ = 0;
};

// The weight tables of one size, kept between calls of the same sizes (a
// caller stretching the same sizes every frame builds them once).
template <class F>
struct SmoothPlan {
    uint32_t sw = 0, dw = 0, sh = 0, dh = 0;
    std::unique_ptr<RowPass<F>> pass;
    std::unique_ptr<whole::Linear> lin;
    std::unique_ptr<whole::Area> area;
    uint32_t held = 2;  // the rows one destination row weighs (two when growing)
    bool ready = false;

    void For(uint32_t sw_, uint32_t dw_, uint32_t sh_, uint32_t dh_) {
        if (pass && sw == sw_ && dw == dw_ && sh == sh_ && dh == dh_)
            return;
        sw = sw_;
        dw = dw_;
        sh = sh_;
        dh = dh_;
        pass.reset(new RowPass<F>(sw, dw, (size_t(dw) + 31) / 32 * 32));
        lin.reset(dh >= sh ? new whole::Linear(sh, dh, false) : nullptr);
        area.reset(dh >= sh ? nullptr : new whole::Area(sh, dh));
        ready = pass->Ready();
        held = 2;
        for (uint32_t y = 0; area && y < dh; ++y) {
            ready = ready && area->Weight(y) <= whole::kVectorWeight;
            const uint32_t first = area->start[y], last = area->start[y + 1];
            if (last > first)
                held = std::max(held, std::min(last - first + 1, WorkRows<F>::kSlots));
        }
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
    thread_local SmoothPlan<F> plan;
    if (g_smoothVectors && dimg::g_wide.avx512)
        plan.For(sw, dw, sh, dh);
    if (!g_smoothVectors || !dimg::g_wide.avx512 || !plan.ready) {
        whole::Smooth<typename F::Whole>(dstRow0, dst, dx, dy, dw, dh, srcRow0, src, sx, sy, sw, sh);
        return;
    }
    uint8_t* d = dst.OffsetRows(dstRow0, dy) + ptrdiff_t(dx) * 2;
    const ptrdiff_t dStride = RowStride(dst, d, dh);
    // The source is read through a copy where it shares memory with the
    // destination, as rows are made as the destination rows need them.
    const SourceRows rows(src, src.OffsetRows(srcRow0, sy) + ptrdiff_t(sx) * 2, sw, sh, d, dStride, dw, dh);
    const size_t pitch = (size_t(dw) + 31) / 32 * 32;
    const size_t lanes = pitch * F::kPlanes;
    WorkRows<F> work(*plan.pass, rows, lanes, plan.held);
    if (plan.lin) {
        const whole::Linear& lin = *plan.lin;
        for (uint32_t y = 0; y < dh; ++y) {
            const uint16_t* a = work.Get(lin.k[y]);
            const uint16_t* b = work.Get(lin.k1[y]);
            dimg::avx512::SmoothColumnLinear(d + dStride * ptrdiff_t(y), a, b, pitch, dw, lin.w[y], F::k1555);
        }
        return;
    }
    const whole::Area& area = *plan.area;
    std::vector<uint32_t> acc;
    for (uint32_t y = 0; y < dh; ++y) {
        uint8_t* out = d + dStride * ptrdiff_t(y);
        const uint32_t first = area.start[y], last = area.start[y + 1];
        if (first >= last) {
            const uint16_t* a = work.Get(first);
            dimg::avx512::SmoothColumnLinear(out, a, a, pitch, dw, 0, F::k1555);
            continue;
        }
        const uint32_t weight = uint32_t(area.Weight(y));
        if (last - first < WorkRows<F>::kSlots) {
            // All its rows at hand: summed, divided and packed in one go.
            const uint16_t* weighted[WorkRows<F>::kSlots];
            uint32_t taps[WorkRows<F>::kSlots];
            uint32_t count = 0;
            for (uint32_t r = first; r <= last; ++r)
                if ((taps[count] = area.Tap(y, r - first)) != 0)
                    weighted[count++] = work.Get(r);
            dimg::avx512::SmoothColumnArea(out, weighted, taps, count, pitch, dw, weight, F::k1555);
            continue;
        }
        acc.resize(lanes);
        for (uint32_t r = first; r <= last; ++r) {
            const uint32_t t = area.Tap(y, r - first);
            if (t != 0)  // the last row may weigh nothing here
                dimg::avx512::SmoothAccumulate(acc.data(), work.Get(r), lanes, t, r == first);
        }
        dimg::avx512::SmoothColumnDivide(out, acc.data(), pitch, dw, weight, F::k1555);
    }
}

}  // namespace

void DimgSetSmoothVectors(bool on) { g_smoothVectors = on; }

void DimgStretch16(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                      uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy,
                                      uint32_t sw, uint32_t sh, uint8_t) {
    if (dst.GetBytesPerPixel() != 2 || src.GetBytesPerPixel() != 2)
        return;
    Nearest(dstRow0, dst, dx, dy, dw, dh, srcRow0, src, sx, sy, sw, sh);
}

void DimgSmoothStretch565(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                                    uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx,
                                                    int32_t sy, uint32_t sw, uint32_t sh, uint8_t) {
    Smooth<Fmt565>(dstRow0, dst, dx, dy, dw, dh, srcRow0, src, sx, sy, sw, sh);
}

void DimgSmoothStretch1555(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                                      uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx,
                                                      int32_t sy, uint32_t sw, uint32_t sh, uint8_t) {
    Smooth<Fmt1555>(dstRow0, dst, dx, dy, dw, dh, srcRow0, src, sx, sy, sw, sh);
}

}  // namespace kevra
