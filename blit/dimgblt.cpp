// The blit frame: dispatch, the cells of the five operations, the unscaled
// path and the nearest-neighbour stretch.
//
// The 320 cells are generated from one template per operation over a reader
// of the source format and a writer of the destination format; the format
// decision is taken once per call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "blit/dimgblt.h"
#include "blit/dimgcopy.h"
#include "blit/dimgkernels.h"
#include "blit/dimgpixel.h"
#include "blit/dimgsimd.h"

namespace kevra {
namespace dimg {
namespace {

template <size_t I>
using Fmt = std::tuple_element_t<I, FormatList>;

// ---- Pixel rules -------------------------------------------------------------
// Each rule: D and S (the formats), kWrites (false where the cell changes
// nothing), kCopy (the pixel moves unchanged) and Apply(d, s, arg).

template <class D, class S>
struct ConvertRule {
    static constexpr int kKind = 0;  // simd::kConvert
    static constexpr bool kWrites = true;
    // Same-format pairs copy the pixel; YCbCr24 into itself goes to RGB and back.
    static constexpr bool kCopy = std::is_same<D, S>::value && D::kCode != DPF_YCbCr24;
    static void Apply(uint8_t* d, const uint8_t* s, uint32_t) {
        if constexpr (kCopy)
            std::memcpy(d, s, D::kBytes);
        else
            D::Write(d, S::Read(s));
    }
};

template <class D, class S>
struct ColorRule {
    static constexpr int kKind = 1;  // simd::kColor
    static constexpr bool kWrites = true;
    static constexpr bool kCopy = ConvertRule<D, S>::kCopy && !D::kAlpha;
    static void Apply(uint8_t* d, const uint8_t* s, uint32_t arg) {
        if constexpr (!D::kAlpha)
            ConvertRule<D, S>::Apply(d, s, arg);
        else
            D::WriteColor(d, S::Read(s));
    }
};

template <class D, class S>
struct ColorConstAlphaRule {
    static constexpr int kKind = 2;  // simd::kColorConstAlpha
    static constexpr bool kWrites = true;
    static constexpr bool kCopy = ConvertRule<D, S>::kCopy && !D::kAlpha;
    static void Apply(uint8_t* d, const uint8_t* s, uint32_t arg) {
        if constexpr (!D::kAlpha) {
            ConvertRule<D, S>::Apply(d, s, arg);
        } else {
            Rgba c = S::Read(s);
            c.a = arg;
            D::Write(d, c);
        }
    }
};

template <class D, class S>
struct AlphaRule {
    static constexpr int kKind = 3;  // simd::kAlpha
    static constexpr bool kWrites = D::kAlpha;
    static constexpr bool kCopy = false;
    static void Apply(uint8_t* d, const uint8_t* s, uint32_t) { D::WriteAlpha(d, S::ReadAlpha(s)); }
};

template <class D, class S>
struct AlphaFromGreenRule {
    static constexpr int kKind = 4;  // simd::kAlphaFromGreen
    static constexpr bool kWrites = D::kAlpha;
    static constexpr bool kCopy = false;
    static void Apply(uint8_t* d, const uint8_t* s, uint32_t) { D::WriteAlpha(d, S::ReadGreen(s)); }
};

// ---- Row loops -----------------------------------------------------------------

#ifdef KS_BLIT_SIMD
template <class F>
constexpr bool kIs24 = F::kCode == DPF_RGB24 || F::kCode == DPF_BGR24;
template <class F>
constexpr bool kIs32 = F::kCode == DPF_RGBA32 || F::kCode == DPF_BGRA32;
template <class F>
constexpr bool kIs16 = F::kCode == DPF_RGB565 || F::kCode == DPF_ARGB1555 || F::kCode == DPF_ARGB4444;
template <class F>
constexpr Dst16 kDst16Of = F::kCode == DPF_ARGB1555 ? kDst1555 : F::kCode == DPF_ARGB4444 ? kDst4444 : kDst565;
// Red in byte 0 of the pixel.
template <class F>
constexpr bool kRedFirst = F::kCode == DPF_RGBA32 || F::kCode == DPF_RGB24;

// The part of a row the AVX-512 and AVX2 kernels do (0 where they have none
// for the pair and operation, or the processor lacks them).
template <class Rule, class D, class S>
size_t WideRow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    constexpr RowKind kKind = RowKind(Rule::kKind);
    // Into a format without alpha the colour and constant-alpha operations
    // are the conversion.
    constexpr RowKind kColorKind = D::kAlpha ? kKind : kKind <= kRowColorConstAlpha ? kRowConvert : kKind;
    if (!g_wide.avx2)
        return 0;
    if constexpr (kIs16<D> && kIs24<S>) {
        if constexpr (kColorKind <= kRowColorConstAlpha) {
            size_t k = 0;
            if (g_wide.avx512vbmi)
                k = avx512::Row24To16Vbmi(d, s, w, S::kCode == DPF_BGR24, kDst16Of<D>, kColorKind, arg);
            return k + avx2::Row24To16(d + 2 * k, s + 3 * k, w - k, S::kCode == DPF_BGR24, kDst16Of<D>,
                                       kColorKind, arg);
        }
    } else if constexpr (kIs24<D> && (S::kCode == DPF_RGB565 || S::kCode == DPF_ARGB1555)) {
        if constexpr (kColorKind == kRowConvert)
            return avx2::Row16To24(d, s, w, D::kCode == DPF_BGR24, S::kCode == DPF_ARGB1555);
    } else if constexpr (kIs32<D> && kIs24<S>) {
        return avx2::Row24To32(d, s, w, kRedFirst<D> != kRedFirst<S>, kKind, arg);
    } else if constexpr (kIs32<D> && kIs32<S>) {
        return avx2::Row32To32(d, s, w, kRedFirst<D> != kRedFirst<S>, kKind, arg);
    } else if constexpr (kIs32<D> && kIs16<S>) {
        if constexpr (kKind <= kRowColorConstAlpha)
            return avx2::Row16To32(d, s, w, kDst16Of<S>, kRedFirst<D>, kKind, arg);
    } else if constexpr ((D::kCode == DPF_ARGB1555 || D::kCode == DPF_ARGB4444) && kIs32<S>) {
        return avx2::Row32To16(d, s, w, kRedFirst<S>, kDst16Of<D>, kKind, arg);
    } else if constexpr (kIs24<D> && S::kCode == DPF_YCbCr24) {
        if constexpr (kColorKind == kRowConvert) {
            size_t k = 0;
            if (g_wide.avx512vbmi)
                k = avx512::RowYccTo24Vbmi(d, s, w, D::kCode == DPF_BGR24);
            else if (g_wide.avx512)
                k = avx512::RowYccTo24(d, s, w, D::kCode == DPF_BGR24);
            return k + avx2::RowYccTo24(d + 3 * k, s + 3 * k, w - k, D::kCode == DPF_BGR24);
        }
    }
    return 0;
}
#endif

template <class Rule, class D, class S>
void Row(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    if constexpr (Rule::kCopy) {
        CopyRow(d, s, w * D::kBytes);
    } else {
        size_t k = 0;
#ifdef KS_BLIT_SIMD
        k = WideRow<Rule, D, S>(d, s, w, arg);
        // Rows with a 24-bit side read or write it by byte shuffles where the
        // processor has them.
        if (kIs24<D> || kIs24<S>) {
            if (g_wide.ssse3)
                k += ssse3::kRows24[Rule::kKind * 64 + D::kCode * 8 + S::kCode](d + k * D::kBytes,
                                                                                s + k * S::kBytes, w - k, arg);
            else
                k += simd::Row<Rule::kKind, D, S>(d + k * D::kBytes, s + k * S::kBytes, w - k, arg);
        } else {
            k += simd::Row<Rule::kKind, D, S>(d + k * D::kBytes, s + k * S::kBytes, w - k, arg);
        }
#endif
        for (; k < w; ++k)
            Rule::Apply(d + k * D::kBytes, s + k * S::kBytes, arg);
    }
}

}  // namespace

// Picks a row of 16-bit pixels unchanged (see dimgcopy.h).
void RowPick16(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w,
                              bool halving) {
    size_t j = 0;
#ifdef KS_BLIT_SIMD
    if (halving) {
        const uint8_t* from = s + size_t(cols[0]) * 2;
        // Sixteen source pixels from pixel 2j, never past the last one picked.
        for (; j + 8 <= w && 2 * j + 16 <= 2 * (w - 1) + 1; j += 8)
            simd::Store(d + 2 * j, simd::LowHalves(simd::Load(from + 4 * j), simd::Load(from + 4 * j + 16)));
    }
#else
    (void)halving;
#endif
    for (; j + 4 <= w; j += 4) {
        const uint64_t v = uint64_t(Load16(s + size_t(cols[j]) * 2)) |
                                              uint64_t(Load16(s + size_t(cols[j + 1]) * 2)) << 16 |
                                              uint64_t(Load16(s + size_t(cols[j + 2]) * 2)) << 32 |
                                              uint64_t(Load16(s + size_t(cols[j + 3]) * 2)) << 48;
        std::memcpy(d + 2 * j, &v, 8);  // little-endian, as every target is
    }
    for (; j < w; ++j)
        std::memcpy(d + 2 * j, s + size_t(cols[j]) * 2, 2);
}

namespace {

// Whether the steps pick every second pixel from the first one.
bool HalvingSteps(const uint32_t* cols, size_t w) {
    for (size_t j = 1; j < w; ++j)
        if (cols[j] != cols[0] + 2 * j)
            return false;
    return w >= 8;
}

// Pixels of kBytes bytes picked from a row of n pixels at the given columns.
template <int kBytes>
void Pick(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w, size_t n) {
    if constexpr (kBytes == 2) {
        RowPick16(d, s, cols, w, false);
    } else if constexpr (kBytes == 4) {
        size_t j = 0;
#ifdef KS_BLIT_SIMD
        if (g_wide.avx512)
            j = avx512::Pick32(d, s, cols, w, n);
        if (g_wide.avx2)
            j += avx2::Pick32(d + 4 * j, s, cols + j, w - j, n);
#endif
        for (; j < w; ++j)
            std::memcpy(d + 4 * j, s + size_t(cols[j]) * 4, 4);
    } else {
        // Four-byte moves whose fourth byte the next pixel rewrites, except
        // where they would read past the row's last pixel or write past w.
        static_assert(kBytes == 3, "pixels of 2, 3 or 4 bytes");
        for (size_t j = 0; j < w; ++j) {
            const size_t c = cols[j];
            std::memcpy(d + 3 * j, s + 3 * c, (c + 1 < n && j + 1 < w) ? 4 : 3);
        }
    }
}

// ---- Source and destination sharing memory ------------------------------------

struct Span {
    uintptr_t lo, hi;
};

// Bytes touched by a rectangle of `rows` rows of `rowBytes` bytes from `first`.
template <class Image, class Ptr>
Span RectSpan(Image& image, Ptr first, uint32_t rows, size_t rowBytes) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(first);
    const uintptr_t b = reinterpret_cast<uintptr_t>(image.OffsetRows(first, int32_t(rows - 1)));
    return a < b ? Span{a, b + rowBytes} : Span{b, a + rowBytes};
}

bool Overlap(Span a, Span b) { return a.lo < b.hi && b.lo < a.hi; }

// A top-down copy of a source rectangle, read before the destination changes.
class SourceCopy {
  public:
    SourceCopy(const DImage& src, const uint8_t* first, uint32_t w, uint32_t h, int bpp)
            : bytes_(size_t(w) * h * bpp) {
        const size_t rowBytes = size_t(w) * bpp;
        const uint8_t* s = first;
        for (uint32_t y = 0; y < h; ++y) {
            std::memcpy(bytes_.data() + y * rowBytes, s, rowBytes);
            if (y + 1 < h)
                s = src.NextRow(s);
        }
        view_.Attach(DRefPtr<uint8_t>::Unowned(bytes_.data()), w, h, uint32_t(rowBytes), uint32_t(src.GetFormat()));
    }
    const DImage& Image() const { return view_; }
    const uint8_t* First() const { return view_.Lock(); }

  private:
    std::vector<uint8_t> bytes_;
    DImageView view_;
};

// ---- Paths ---------------------------------------------------------------------

template <class Rule>
void Unscaled(uint8_t* dRow0, DImage& dst, int32_t dx, int32_t dy, const uint8_t* sRow0,
                            const DImage& src, int32_t sx, int32_t sy, uint32_t w, uint32_t h, uint32_t arg) {
    using D = typename Rule::D;
    using S = typename Rule::S;
    DimgClipCopy(dst.GetWidth(), dst.GetHeight(), dx, dy, w, h, sx, sy, src.GetWidth(),
                              src.GetHeight());
    if (w == 0 || h == 0 || !Rule::kWrites)
        return;
    uint8_t* d = dst.OffsetRows(dRow0, dy) + ptrdiff_t(dx) * D::kBytes;
    const uint8_t* s = src.OffsetRows(sRow0, sy) + ptrdiff_t(sx) * S::kBytes;
    if (Overlap(RectSpan(dst, d, h, size_t(w) * D::kBytes),
                            RectSpan(src, s, h, size_t(w) * S::kBytes))) {
        SourceCopy copy(src, s, w, h, S::kBytes);
        Unscaled<Rule>(d, dst, 0, 0, copy.First(), copy.Image(), 0, 0, w, h, arg);
        return;
    }
    if constexpr (Rule::kCopy) {
        // Rows that follow each other in memory on both sides: one copy.
        const size_t rowBytes = size_t(w) * D::kBytes;
        if (h > 1 && dst.NextRow(d) == d + rowBytes && src.NextRow(s) == s + rowBytes) {
            CopyRow(d, s, rowBytes * h);
            return;
        }
    }
    for (uint32_t y = 0;;) {
        Row<Rule, D, S>(d, s, w, arg);
        if (++y == h)
            break;
        d = dst.NextRow(d);
        s = src.NextRow(s);
    }
}

// Nearest-neighbour stepping: source index for each of n destination pixels
// taken from m source pixels, by the integer error term.
void Steps(uint32_t* out, uint32_t n, uint32_t m) {
    uint32_t i = 0;
    int64_t e = 2 * int64_t(m) - int64_t(n);
    for (uint32_t j = 0; j < n; ++j) {
        out[j] = i;
        while (e > 0) {
            if (i < m - 1)
                ++i;
            e -= 2 * int64_t(n);
        }
        e += 2 * int64_t(m);
    }
}

template <class Rule>
void Stretched(uint8_t* dRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh,
                              const uint8_t* sRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t sw,
                              uint32_t sh, uint32_t arg) {
    using D = typename Rule::D;
    using S = typename Rule::S;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || !Rule::kWrites)
        return;
    uint8_t* d = dst.OffsetRows(dRow0, dy) + ptrdiff_t(dx) * D::kBytes;
    const uint8_t* s = src.OffsetRows(sRow0, sy) + ptrdiff_t(sx) * S::kBytes;
    if (Overlap(RectSpan(dst, d, dh, size_t(dw) * D::kBytes),
                            RectSpan(src, s, sh, size_t(sw) * S::kBytes))) {
        SourceCopy copy(src, s, sw, sh, S::kBytes);
        Stretched<Rule>(d, dst, 0, 0, dw, dh, copy.First(), copy.Image(), 0, 0, sw, sh, arg);
        return;
    }
    // The column stepping is the same for every row: work it out once.
    std::vector<uint32_t> cols(dw);
    Steps(cols.data(), dw, sw);
    const bool halving = Rule::kCopy && D::kBytes == 2 && HalvingSteps(cols.data(), dw);
    // Where the result depends on the source alone, a row that reads the same
    // source row as the one before it is a copy of that destination row.
    constexpr bool kFromSource = Rule::kKind == simd::kConvert || Rule::kKind == simd::kColorConstAlpha;
    // Other rows convert the source row once into a work row of the
    // destination's format and pick its pixels (where the result depends on
    // the source alone and the source row is not much longer than the
    // destination's), or pick the source pixels into a work row and convert
    // that as an unscaled row.
    constexpr bool kCanConvertFirst = !Rule::kCopy && kFromSource && D::kBytes != 3;
    const bool convertFirst = kCanConvertFirst && sw <= 2 * size_t(dw);
#ifdef KS_BLIT_SIMD
    constexpr bool kPicksWidened = kFromSource && kIs32<D> && kIs24<S>;
#else
    constexpr bool kPicksWidened = false;
#endif
    std::vector<uint8_t> work;
    if constexpr (!Rule::kCopy)
        work.resize(convertFirst ? size_t(sw) * D::kBytes : size_t(dw) * S::kBytes);
    uint32_t i = 0;
    int64_t e = 2 * int64_t(sh) - int64_t(dh);
    uint8_t* prev = nullptr;
    uint32_t prevI = 0;
    for (uint32_t y = 0; y < dh; ++y) {
        uint8_t* row = dst.OffsetRows(d, int32_t(y));
        const uint8_t* from = src.OffsetRows(s, int32_t(i));
        if (kFromSource && prev && prevI == i) {
            CopyRow(row, prev, size_t(dw) * D::kBytes);
        } else if constexpr (Rule::kCopy) {
            if constexpr (D::kBytes == 2)
                RowPick16(row, from, cols.data(), dw, halving);
            else
                Pick<D::kBytes>(row, from, cols.data(), dw, sw);
        } else if (kPicksWidened && g_wide.avx512vbmi && dw >= sw) {
            // Three-byte pixels picked and widened in one step; the rest of
            // the row (its end) by the pixel rule.
            size_t j = 0;
#ifdef KS_BLIT_SIMD
            j = avx512::Pick24To32Vbmi(row, from, cols.data(), dw, sw, kRedFirst<D> != kRedFirst<S>,
                                       Rule::kKind == simd::kConvert ? 0xFFu : arg);
#endif
            for (; j < dw; ++j)
                Rule::Apply(row + 4 * j, from + 3 * size_t(cols[j]), arg);
        } else if (convertFirst) {
            Row<Rule, D, S>(work.data(), from, sw, arg);
            Pick<D::kBytes>(row, work.data(), cols.data(), dw, sw);
        } else {
            Pick<S::kBytes>(work.data(), from, cols.data(), dw, sw);
            Row<Rule, D, S>(row, work.data(), dw, arg);
        }
        prev = row;
        prevI = i;
        while (e > 0) {
            if (i < sh - 1)
                ++i;
            e -= 2 * int64_t(dh);
        }
        e += 2 * int64_t(sh);
    }
}

using CellFn = void (*)(uint8_t*, DImage&, int32_t, int32_t, uint32_t, uint32_t, const uint8_t*,
                                                const DImage&, int32_t, int32_t, uint32_t, uint32_t, uint8_t);

template <template <class, class> class R, class DF, class SF>
struct Bound : R<DF, SF> {
    using D = DF;
    using S = SF;
};

template <class Rule>
void Cell(uint8_t* dRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh,
                    const uint8_t* sRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t sw,
                    uint32_t sh, uint8_t arg) {
    DimgClipStretch(dx, dy, dw, dh, dst.GetWidth(), dst.GetHeight(), sx, sy, sw, sh,
                                    src.GetWidth(), src.GetHeight());
    if (dw == sw && dh == sh)
        Unscaled<Rule>(dRow0, dst, dx, dy, sRow0, src, sx, sy, dw, dh, arg);
    else
        Stretched<Rule>(dRow0, dst, dx, dy, dw, dh, sRow0, src, sx, sy, sw, sh, arg);
}

template <template <class, class> class R, size_t... I>
constexpr std::array<CellFn, 64> MakeCells(std::index_sequence<I...>) {
    return {{&Cell<Bound<R, Fmt<I / 8>, Fmt<I % 8>>>...}};
}
template <template <class, class> class R>
constexpr std::array<CellFn, 64> kCells = MakeCells<R>(std::make_index_sequence<64>());

void Dispatch(const std::array<CellFn, 64>& cells, DImage& dst, const DImage& src, int32_t dx,
                            int32_t dy, uint32_t dw, uint32_t dh, int32_t sx, int32_t sy, uint32_t sw,
                            uint32_t sh, uint8_t arg) {
    const uint32_t df = uint32_t(dst.GetFormat());
    if (df > 7)
        return;
    const uint32_t sf = uint32_t(src.GetFormat());
    if (sf > 7)
        return;
    uint8_t* dRow0 = dst.Lock();
    const uint8_t* sRow0 = src.Lock();
    cells[df * 8 + sf](dRow0, dst, dx, dy, dw, dh, sRow0, src, sx, sy, sw, sh, arg);
    src.Unlock();
    dst.Unlock();
}

using Copy16 = Bound<ConvertRule, FmtRGB565, FmtRGB565>;

}  // namespace
}  // namespace dimg

void DimgBltConvert(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                        uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg,
                                        DimgBltOp::Convert) {
    dimg::Dispatch(dimg::kCells<dimg::ConvertRule>, dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg);
}
void DimgBltColor(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                    uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg,
                                    DimgBltOp::Color) {
    dimg::Dispatch(dimg::kCells<dimg::ColorRule>, dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg);
}
void DimgBltColorConstAlpha(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                                        uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                                                        uint8_t alpha, DimgBltOp::ColorConstAlpha) {
    dimg::Dispatch(dimg::kCells<dimg::ColorConstAlphaRule>, dst, src, dx, dy, dw, dh, sx, sy, sw,
                                  sh, alpha);
}
void DimgBltAlpha(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                    uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg,
                                    DimgBltOp::Alpha) {
    dimg::Dispatch(dimg::kCells<dimg::AlphaRule>, dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg);
}
void DimgBltAlphaFromGreen(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                                      uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                                                      uint8_t arg, DimgBltOp::AlphaFromGreen) {
    dimg::Dispatch(dimg::kCells<dimg::AlphaFromGreenRule>, dst, src, dx, dy, dw, dh, sx, sy, sw, sh,
                                  arg);
}

void DimgCopyConvert(DImage& dst, const DImage& src, uint32_t w, uint32_t h, int32_t dx,
                                          int32_t dy, int32_t sx, int32_t sy, uint8_t arg) {
    DimgBltConvert(dst, src, dx, dy, w, h, sx, sy, w, h, arg, DimgBltOp::Convert{});
}
void DimgCopyColor(DImage& dst, const DImage& src, uint32_t w, uint32_t h, int32_t dx,
                                      int32_t dy, int32_t sx, int32_t sy, uint8_t arg) {
    DimgBltColor(dst, src, dx, dy, w, h, sx, sy, w, h, arg, DimgBltOp::Color{});
}
void DimgCopyColorConstAlpha(DImage& dst, const DImage& src, uint32_t w, uint32_t h,
                                                          int32_t dx, int32_t dy, int32_t sx, int32_t sy, uint8_t alpha) {
    DimgBltColorConstAlpha(dst, src, dx, dy, w, h, sx, sy, w, h, alpha,
                                                  DimgBltOp::ColorConstAlpha{});
}
void DimgCopyAlpha(DImage& dst, const DImage& src, uint32_t w, uint32_t h, int32_t dx,
                                      int32_t dy, int32_t sx, int32_t sy, uint8_t arg) {
    DimgBltAlpha(dst, src, dx, dy, w, h, sx, sy, w, h, arg, DimgBltOp::Alpha{});
}

void DimgBltCopy16(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                      uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy,
                                      uint32_t sw, uint32_t sh, uint8_t arg) {
    dimg::Cell<dimg::Copy16>(dstRow0, dst, dx, dy, dw, dh, srcRow0, src, sx, sy, sw, sh, arg);
}

void DimgCopyRows16(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy,
                                        const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t w,
                                        uint32_t h, uint8_t arg) {
    dimg::Unscaled<dimg::Copy16>(dstRow0, dst, dx, dy, srcRow0, src, sx, sy, w, h, arg);
}

}  // namespace kevra
