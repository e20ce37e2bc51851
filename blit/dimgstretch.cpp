// The 16-bit stretches: nearest neighbour, stepped as the blit frame's 16-bit
// copy steps, and the smooth stretches of RGB565 and ARGB1555 in two passes
// (source rows into a work image as wide as the destination, then its
// columns into the destination).
//
// A direction that grows is interpolated linearly with 16-bit weights; one
// that shrinks is averaged over the area each destination sample covers,
// with 8-bit weights. Positions are formed by repeated addition of the
// single-precision step, and every index is held to the last source sample.
// An averaged sample is divided by the weight it really covers (a uniform
// image stays uniform), and the last one covers through the end of the
// source, so it carries its full weight. The work image decouples reading from writing, so a source
// that shares memory with the destination is read whole before anything is
// written.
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

// A row of picks in plain code: four pixels gathered into one 8-byte store,
// or, where every step is two pixels (a halving), the even pixels of sixteen
// source pixels packed into eight.
void PickRow(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, uint32_t w,
                          bool halving) {
    uint32_t j = 0;
    auto at = [&](uint32_t k) { return uint64_t(s[size_t(cols[k]) * 2]) | uint64_t(s[size_t(cols[k]) * 2 + 1]) << 8; };
#ifdef KS_BLIT_SIMD
    if (halving) {
        namespace simd = dimg::simd;
        const uint8_t* from = s + size_t(cols[0]) * 2;
        // Sixteen source pixels from pixel 2j, never past the last one picked.
        for (; j + 8 <= w && 2 * j + 16 <= 2 * (w - 1) + 1; j += 8)
            simd::Store(d + 2 * j, simd::LowHalves(simd::Load(from + 4 * j), simd::Load(from + 4 * j + 16)));
    }
#else
    (void)halving;
#endif
    for (; j + 4 <= w; j += 4) {
        const uint64_t v = at(j) | at(j + 1) << 16 | at(j + 2) << 32 | at(j + 3) << 48;
        std::memcpy(d + 2 * j, &v, 8);  // little-endian, as every target is
    }
    for (; j < w; ++j)
        std::memcpy(d + 2 * j, s + size_t(cols[j]) * 2, 2);
}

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
            PickRow(row, rows.Row(at[y]), cols.at.data(), dw, cols.halving);
    }
}

// ---- Smooth stretches ------------------------------------------------------------

bool g_smoothVectors = true;

// Channels as 8-bit values with five significant bits: R, G, B and, for
// ARGB1555, A (255 where the alpha bit is set). The work pixel of RGB565 has
// no alpha: its average over the constant 255 is never read.
struct Fmt565 {
    static constexpr int kPlanes = 3;
    static constexpr bool k1555 = false;
    static void Unpack(uint32_t p, uint32_t* c) {
        c[0] = (p >> 8) & 0xF8;
        c[1] = (p >> 3) & 0xF8;
        c[2] = (p << 3) & 0xF8;
    }
    static uint16_t Pack(const uint32_t* c) { return uint16_t((c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3)); }
};
struct Fmt1555 {
    static constexpr int kPlanes = 4;
    static constexpr bool k1555 = true;
    static void Unpack(uint32_t p, uint32_t* c) {
        c[0] = (p >> 7) & 0xF8;
        c[1] = (p >> 2) & 0xF8;
        c[2] = (p << 3) & 0xF8;
        c[3] = (p & 0x8000) ? 255 : 0;
    }
    static uint16_t Pack(const uint32_t* c) {
        return uint16_t((c[3] >> 7) << 15 | (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
    }
};

inline uint32_t Word(const uint8_t* s, uint32_t i) { return uint32_t(s[2 * size_t(i)]) | uint32_t(s[2 * size_t(i) + 1]) << 8; }

// The largest weight whose sums (at most 255 times it) fit 31 bits: the
// vector kernels sum in 32-bit lanes.
constexpr uint64_t kVectorWeight = (uint64_t(1) << 31) / 255;

// a + floor((b − a)·w / 65536): the shift of a negative product rounds
// towards minus infinity.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
    return uint32_t(int32_t(a) + ((int32_t(b) - int32_t(a)) * int32_t(w) >> 16));
}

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
    // The weight of source sample first + t in sample n (t = 0 … e − s).
    uint32_t Tap(uint32_t n, uint32_t t) const {
        const uint32_t s = start[n], e = start[n + 1];
        if (s >= e)
            return t == 0 ? 1 : 0;
        return t == 0 ? 256 - frac[n] : t < e - s ? 256 : t == e - s ? frac[n + 1] : 0;
    }
};

// The row pass, both forms, plain and with AVX-512: a source row of sw
// pixels into one work row of dw pixels held as planes of 16-bit lanes,
// `pitch` lanes apart.
template <class F>
class RowPass {
  public:
    RowPass(uint32_t sw, uint32_t dw, size_t pitch, bool vectors) : sw_(sw), dw_(dw), pitch_(pitch) {
        if (dw >= sw) {
            lin_.reset(new Linear(sw, dw, true));
            if (vectors)
                PlanLinear();
        } else {
            area_.reset(new Area(sw, dw));
            for (uint32_t n = 0; n < dw; ++n) {
                const uint64_t weight = area_->Weight(n);
                divisor_.push_back(weight ? weight : 1);
            }
            if (vectors)
                PlanArea();
        }
    }
    void Run(uint16_t* work, const uint8_t* s) const {
        if (lin_) {
            if (!base_.empty())
                dimg::avx512::SmoothRowLinear(work, pitch_, s, sw_, dw_, base_.data(), ia_.data(), ib_.data(),
                                              w16_.data(), F::k1555);
            else
                PlainLinear(work, s);
        } else {
            if (!base_.empty())
                dimg::avx512::SmoothRowArea(work, pitch_, s, sw_, dw_, base_.data(), pairs_, ia_.data(), wt_.data(),
                                            div32_.data(), rcp_.data(), shift_, F::k1555);
            else
                PlainArea(work, s);
        }
    }

  private:
    void PlainLinear(uint16_t* work, const uint8_t* s) const {
        const Linear& lin = *lin_;
        for (uint32_t n = 0; n < dw_; ++n) {
            uint32_t a[4], b[4];
            F::Unpack(Word(s, lin.k[n]), a);
            F::Unpack(Word(s, lin.k1[n]), b);
            for (int c = 0; c < F::kPlanes; ++c)
                work[pitch_ * c + n] = uint16_t(Mix(a[c], b[c], lin.w[n]));
        }
    }
    void PlainArea(uint16_t* work, const uint8_t* s) const {
        const Area& area = *area_;
        for (uint32_t n = 0; n < dw_; ++n) {
            const uint32_t first = area.start[n], last = first < area.start[n + 1] ? area.start[n + 1] : first;
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint32_t i = first; i <= last; ++i) {
                uint32_t v[4];
                F::Unpack(Word(s, i), v);
                const uint32_t t = area.Tap(n, i - first);
                for (int c = 0; c < F::kPlanes; ++c)
                    sum[c] += uint64_t(v[c]) * t;
            }
            for (int c = 0; c < F::kPlanes; ++c)
                work[pitch_ * c + n] = uint16_t(sum[c] / divisor_[n]);
        }
    }
    // 32 work pixels per chunk, both neighbours inside the chunk's window of
    // 64 source pixels (always so when growing).
    void PlanLinear() {
        const Linear& lin = *lin_;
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
    // weights, the sums fitting 32 bits.
    void PlanArea() {
        const Area& area = *area_;
        uint32_t taps = 1;
        for (uint32_t n = 0; n < dw_; ++n) {
            if (divisor_[n] > kVectorWeight)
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
                div32_[j] = uint32_t(divisor_[j]);
                rcp_[j] = 1.0f / float(divisor_[j]);
                same = same && divisor_[j] == divisor_[0];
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
        const uint64_t d0 = divisor_[0];
        shift_ = -1;
        if (same && (d0 & (d0 - 1)) == 0)
            for (int k = 0; k < 32; ++k)
                if (d0 == uint64_t(1) << k)
                    shift_ = k;
    }

    uint32_t sw_, dw_;
    size_t pitch_;
    std::unique_ptr<Linear> lin_;
    std::unique_ptr<Area> area_;
    std::vector<uint64_t> divisor_;
    // The vector plan (empty base_: the plain loops run).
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
    const bool vectors = g_smoothVectors && dimg::g_wide.avx512;
    uint8_t* d = dst.OffsetRows(dstRow0, dy) + ptrdiff_t(dx) * 2;
    const ptrdiff_t dStride = RowStride(dst, d, dh);
    // The source is read through a copy where it shares memory with the
    // destination, as rows are made as the destination rows need them.
    const SourceRows rows(src, src.OffsetRows(srcRow0, sy) + ptrdiff_t(sx) * 2, sw, sh, d, dStride, dw, dh);
    const size_t pitch = (size_t(dw) + 31) / 32 * 32;
    const size_t lanes = pitch * F::kPlanes;
    // The weight tables, kept between calls of the same sizes (a caller
    // stretching the same sizes every frame builds them once).
    struct Plan {
        uint32_t sw = 0, dw = 0, sh = 0, dh = 0;
        bool vectors = false;
        std::unique_ptr<RowPass<F>> pass;
        std::unique_ptr<Linear> lin;
        std::unique_ptr<Area> area;
    };
    thread_local Plan plan;
    if (!plan.pass || plan.sw != sw || plan.dw != dw || plan.sh != sh || plan.dh != dh || plan.vectors != vectors) {
        plan.pass.reset(new RowPass<F>(sw, dw, pitch, vectors));
        plan.lin.reset(dh >= sh ? new Linear(sh, dh, false) : nullptr);
        plan.area.reset(dh >= sh ? nullptr : new Area(sh, dh));
        plan.sw = sw;
        plan.dw = dw;
        plan.sh = sh;
        plan.dh = dh;
        plan.vectors = vectors;
    }
    // The rows one destination row weighs: two when growing.
    uint32_t held = 2;
    if (plan.area)
        for (uint32_t y = 0; y < dh; ++y) {
            const uint32_t first = plan.area->start[y], last = plan.area->start[y + 1];
            if (last > first)
                held = std::max(held, std::min(last - first + 1, WorkRows<F>::kSlots));
        }
    WorkRows<F> work(*plan.pass, rows, lanes, held);

    auto mixRow = [&](uint8_t* out, const uint16_t* a, const uint16_t* b, uint32_t w) {
        if (vectors) {
            dimg::avx512::SmoothColumnLinear(out, a, b, pitch, dw, w, F::k1555);
            return;
        }
        for (uint32_t x = 0; x < dw; ++x) {
            uint32_t m[4];
            for (int c = 0; c < F::kPlanes; ++c)
                m[c] = Mix(a[pitch * c + x], b[pitch * c + x], w);
            const uint16_t p = F::Pack(m);
            out[2 * x] = uint8_t(p);
            out[2 * x + 1] = uint8_t(p >> 8);
        }
    };
    if (dh >= sh) {
        const Linear& lin = *plan.lin;
        for (uint32_t y = 0; y < dh; ++y) {
            const uint16_t* a = work.Get(lin.k[y]);
            const uint16_t* b = work.Get(lin.k1[y]);
            mixRow(d + dStride * ptrdiff_t(y), a, b, lin.w[y]);
        }
        return;
    }
    const Area& area = *plan.area;
    bool vectorSums = vectors;
    for (uint32_t y = 0; y < dh && vectorSums; ++y)
        vectorSums = area.Weight(y) <= kVectorWeight;
    std::vector<uint32_t> acc32(vectorSums ? lanes : 0);
    std::vector<uint64_t> acc64(vectorSums ? 0 : lanes);
    for (uint32_t y = 0; y < dh; ++y) {
        uint8_t* out = d + dStride * ptrdiff_t(y);
        const uint32_t first = area.start[y], last = area.start[y + 1];
        if (first >= last) {
            const uint16_t* a = work.Get(first);
            mixRow(out, a, a, 0);
            continue;
        }
        const uint64_t weight = area.Weight(y);
        if (vectorSums && last - first < WorkRows<F>::kSlots) {
            // All its rows at hand: summed, divided and packed in one go.
            const uint16_t* weighted[WorkRows<F>::kSlots];
            uint32_t taps[WorkRows<F>::kSlots];
            uint32_t count = 0;
            for (uint32_t r = first; r <= last; ++r)
                if ((taps[count] = area.Tap(y, r - first)) != 0)
                    weighted[count++] = work.Get(r);
            dimg::avx512::SmoothColumnArea(out, weighted, taps, count, pitch, dw, uint32_t(weight), F::k1555);
            continue;
        }
        for (uint32_t r = first; r <= last; ++r) {
            const uint32_t t = area.Tap(y, r - first);
            if (t == 0)
                continue;  // the last row, when it weighs nothing here
            const uint16_t* row = work.Get(r);
            if (vectorSums) {
                dimg::avx512::SmoothAccumulate(acc32.data(), row, lanes, t, r == first);
            } else {
                for (size_t i = 0; i < lanes; ++i)
                    acc64[i] = (r == first ? 0 : acc64[i]) + uint64_t(row[i]) * t;
            }
        }
        if (vectorSums) {
            dimg::avx512::SmoothColumnDivide(out, acc32.data(), pitch, dw, uint32_t(weight), F::k1555);
        } else {
            for (uint32_t x = 0; x < dw; ++x) {
                uint32_t m[4];
                for (int c = 0; c < F::kPlanes; ++c)
                    m[c] = uint32_t(acc64[pitch * c + x] / weight);
                const uint16_t p = F::Pack(m);
                out[2 * x] = uint8_t(p);
                out[2 * x + 1] = uint8_t(p >> 8);
            }
        }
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
