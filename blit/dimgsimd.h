// SSE2 row kernels of the blit cells: eight pixels at a time (internal).
//
// A reader turns eight source pixels into two vectors of 16-bit lanes,
// L = R | G << 8 and H = B | A << 8, with every channel already widened or
// read as the scalar readers of dimgpixel.h do; an operation sets the alpha
// it writes; a writer narrows and stores, keeping the destination's bits the
// operation keeps. Every step is a shift, mask or move, so the results are
// the scalar cells' bit for bit. YCbCr24 stays scalar (it needs table
// look-ups). Pixels left over at the end of a row go through the scalar
// cell, and so does the last pixel of any row with a 24-bit format, whose
// four-byte loads and stores would reach one byte past it.
//
// Compiled for SSSE3 (dimgsimd_ssse3.cpp, chosen at run time), the 24-bit
// formats are read and written with byte shuffles, exactly 24 bytes for eight
// pixels. Everything here sits in a namespace named after the instruction
// set it is compiled for, so no code built for one set stands in for
// another's.
#ifndef KS_BLIT_DIMGSIMD_H
#define KS_BLIT_DIMGSIMD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KS_BLIT_SIMD 1
#endif
#ifdef __SSSE3__
#include <tmmintrin.h>
#endif

#include "blit/dimgkernels.h"
#include "blit/dimgpixel.h"

// The namespace of the instruction set this file is compiled for.
#if defined(__AVX2__)
#define KS_BLIT_SIMD_SET avx2
#elif defined(__SSSE3__)
#define KS_BLIT_SIMD_SET ssse3
#else
#define KS_BLIT_SIMD_SET sse2
#endif

namespace kevra {
namespace dimg {
namespace simd {
inline namespace KS_BLIT_SIMD_SET {

// Operation kinds, as the rules of dimgblt.cpp name them.
enum Kind { kConvert, kColor, kColorConstAlpha, kAlpha, kAlphaFromGreen };

#ifdef KS_BLIT_SIMD

using V = __m128i;

struct LH {
    V l, h;  // R | G << 8 and B | A << 8 of eight pixels
};

inline V Set16(int v) { return _mm_set1_epi16(int16_t(v)); }
inline V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Four 32-bit lanes each of two vectors to their low and high halves as
// eight 16-bit lanes (sign-extended first, so the saturating pack is exact).
inline V LowHalves(V a, V b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                                  _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}
inline V HighHalves(V a, V b) { return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)); }

// Swaps the low bytes of L and H: R | G << 8, B | A << 8 <-> B | G << 8, R | A << 8.
inline LH SwapRB(LH p) {
    const V hi = Set16(0xFF00), lo = Set16(0x00FF);
    return {_mm_or_si128(_mm_and_si128(p.l, hi), _mm_and_si128(p.h, lo)),
                    _mm_or_si128(_mm_and_si128(p.h, hi), _mm_and_si128(p.l, lo))};
}

// ---- Readers: the format's kCode selects one ----
template <int kCode>
struct Reader;

template <>
struct Reader<DPF_RGBA32> {
    static constexpr bool kOverreads = false;
    static LH Read(const uint8_t* s) {
        const V a = Load(s), b = Load(s + 16);
        return {LowHalves(a, b), HighHalves(a, b)};
    }
};
template <>
struct Reader<DPF_BGRA32> {
    static constexpr bool kOverreads = false;
    static LH Read(const uint8_t* s) { return SwapRB(Reader<DPF_RGBA32>::Read(s)); }
};
// Three-byte pixels: eight four-byte loads, alpha 255.
inline LH Read24(const uint8_t* s) {
    const V mask = _mm_set1_epi32(0x00FFFFFF), alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    const V a = _mm_or_si128(_mm_and_si128(_mm_setr_epi32(int32_t(Load32(s)), int32_t(Load32(s + 3)),
                                                                                                                int32_t(Load32(s + 6)), int32_t(Load32(s + 9))),
                                                                                  mask),
                                                      alpha);
    const V b = _mm_or_si128(_mm_and_si128(_mm_setr_epi32(int32_t(Load32(s + 12)), int32_t(Load32(s + 15)),
                                                                                                                int32_t(Load32(s + 18)), int32_t(Load32(s + 21))),
                                                                                  mask),
                                                      alpha);
    return {LowHalves(a, b), HighHalves(a, b)};
}
#ifdef __SSSE3__
// Eight three-byte pixels, 24 bytes, shuffled straight into L and H; kSwap
// reads blue in byte 0.
template <bool kSwap>
inline LH Shuffle24(const uint8_t* s) {
    const V lo = Load(s);
    const V hi = _mm_alignr_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(s + 16)), lo, 12);
    const int r = kSwap ? 2 : 0, b = kSwap ? 0 : 2;
    const V mL = _mm_setr_epi8(char(r), 1, char(r + 3), 4, char(r + 6), 7, char(r + 9), 10,
                               -1, -1, -1, -1, -1, -1, -1, -1);
    const V mH = _mm_setr_epi8(char(b), -1, char(b + 3), -1, char(b + 6), -1, char(b + 9), -1,
                               -1, -1, -1, -1, -1, -1, -1, -1);
    const V l = _mm_unpacklo_epi64(_mm_shuffle_epi8(lo, mL), _mm_shuffle_epi8(hi, mL));
    const V h = _mm_unpacklo_epi64(_mm_shuffle_epi8(lo, mH), _mm_shuffle_epi8(hi, mH));
    return {l, _mm_or_si128(h, Set16(0xFF00))};
}
template <>
struct Reader<DPF_RGB24> {
    static constexpr bool kOverreads = false;
    static LH Read(const uint8_t* s) { return Shuffle24<false>(s); }
};
template <>
struct Reader<DPF_BGR24> {
    static constexpr bool kOverreads = false;
    static LH Read(const uint8_t* s) { return Shuffle24<true>(s); }
};
#else
template <>
struct Reader<DPF_RGB24> {
    static constexpr bool kOverreads = true;
    static LH Read(const uint8_t* s) { return Read24(s); }
};
template <>
struct Reader<DPF_BGR24> {
    static constexpr bool kOverreads = true;
    static LH Read(const uint8_t* s) { return SwapRB(Read24(s)); }
};
#endif
template <>
struct Reader<DPF_RGB565> {
    static constexpr bool kOverreads = false;
    static LH Read(const uint8_t* s) {
        const V w = Load(s);
        const V r = _mm_and_si128(_mm_srli_epi16(w, 8), Set16(0xF8));
        const V g = _mm_and_si128(_mm_slli_epi16(w, 5), Set16(0xF800));  // bits 6-10 to 11-15
        const V b = _mm_and_si128(_mm_slli_epi16(w, 3), Set16(0xF8));
        return {_mm_or_si128(r, g), _mm_or_si128(b, Set16(0xFF00))};
    }
};
template <>
struct Reader<DPF_ARGB1555> {
    static constexpr bool kOverreads = false;
    static LH Read(const uint8_t* s) {
        const V w = Load(s);
        const V r = _mm_and_si128(_mm_srli_epi16(w, 7), Set16(0xF8));
        const V g = _mm_and_si128(_mm_slli_epi16(w, 6), Set16(0xF800));
        const V b = _mm_and_si128(_mm_slli_epi16(w, 3), Set16(0xF8));
        const V a = _mm_and_si128(_mm_srai_epi16(w, 15), Set16(0xFF00));
        return {_mm_or_si128(r, g), _mm_or_si128(b, a)};
    }
};
template <>
struct Reader<DPF_ARGB4444> {
    static constexpr bool kOverreads = false;
    static LH Read(const uint8_t* s) {
        const V w = Load(s);
        const V r = _mm_and_si128(_mm_srli_epi16(w, 4), Set16(0xF0));
        const V g = _mm_and_si128(_mm_slli_epi16(w, 8), Set16(0xF000));
        const V b = _mm_and_si128(_mm_slli_epi16(w, 4), Set16(0xF0));
        const V a = _mm_and_si128(w, Set16(0xF000));
        return {_mm_or_si128(r, g), _mm_or_si128(b, a)};
    }
};

// ---- Writers: Pack gives the destination's pixels; Keep, the bits of the old
// pixels kept by an operation that writes only the colour or only the alpha.
template <int kCode>
struct Writer;

// Stores 32-bit pixels, keeping the bits of `keep` from the old ones.
inline void Store32(uint8_t* d, V a, V b, uint32_t keep) {
    if (keep != 0) {
        const V k = _mm_set1_epi32(int32_t(keep));
        a = _mm_or_si128(_mm_andnot_si128(k, a), _mm_and_si128(k, Load(d)));
        b = _mm_or_si128(_mm_andnot_si128(k, b), _mm_and_si128(k, Load(d + 16)));
    }
    Store(d, a);
    Store(d + 16, b);
}
inline void Store16(uint8_t* d, V w, uint16_t keep) {
    if (keep != 0) {
        const V k = Set16(keep);
        w = _mm_or_si128(_mm_andnot_si128(k, w), _mm_and_si128(k, Load(d)));
    }
    Store(d, w);
}

template <>
struct Writer<DPF_RGBA32> {
    static constexpr bool kOverwrites = false;
    static constexpr uint32_t kAlphaBits = 0xFF000000u;
    static void Write(uint8_t* d, LH p, uint32_t keep) {
        Store32(d, _mm_unpacklo_epi16(p.l, p.h), _mm_unpackhi_epi16(p.l, p.h), keep);
    }
};
template <>
struct Writer<DPF_BGRA32> {
    static constexpr bool kOverwrites = false;
    static constexpr uint32_t kAlphaBits = 0xFF000000u;
    static void Write(uint8_t* d, LH p, uint32_t keep) {
        Writer<DPF_RGBA32>::Write(d, SwapRB(p), keep);
    }
};
// Three-byte pixels: eight four-byte stores, each one's fourth byte
// rewritten by the next.
inline void Write24(uint8_t* d, LH p) {
    alignas(16) uint32_t px[8];
    _mm_store_si128(reinterpret_cast<V*>(px), _mm_unpacklo_epi16(p.l, p.h));
    _mm_store_si128(reinterpret_cast<V*>(px + 4), _mm_unpackhi_epi16(p.l, p.h));
    for (int k = 0; k < 8; ++k)
        std::memcpy(d + 3 * k, &px[k], 4);
}
#ifdef __SSSE3__
// Eight pixels to 24 bytes by shuffles of L and H; kSwap writes blue first.
// Byte k of the output is channel k % 3 of pixel k / 3: red and green from L
// (bytes 2i, 2i + 1), blue from H (byte 2i).
template <bool kSwap>
inline void Unshuffle24(uint8_t* d, LH p) {
    const char z = -1;
    const V mL0 = kSwap ? _mm_setr_epi8(z, 1, 0, z, 3, 2, z, 5, 4, z, 7, 6, z, 9, 8, z)
                        : _mm_setr_epi8(0, 1, z, 2, 3, z, 4, 5, z, 6, 7, z, 8, 9, z, 10);
    const V mH0 = kSwap ? _mm_setr_epi8(0, z, z, 2, z, z, 4, z, z, 6, z, z, 8, z, z, 10)
                        : _mm_setr_epi8(z, z, 0, z, z, 2, z, z, 4, z, z, 6, z, z, 8, z);
    const V mL1 = kSwap ? _mm_setr_epi8(11, 10, z, 13, 12, z, 15, 14, z, z, z, z, z, z, z, z)
                        : _mm_setr_epi8(11, z, 12, 13, z, 14, 15, z, z, z, z, z, z, z, z, z);
    const V mH1 = kSwap ? _mm_setr_epi8(z, z, 12, z, z, 14, z, z, z, z, z, z, z, z, z, z)
                        : _mm_setr_epi8(z, 10, z, z, 12, z, z, 14, z, z, z, z, z, z, z, z);
    Store(d, _mm_or_si128(_mm_shuffle_epi8(p.l, mL0), _mm_shuffle_epi8(p.h, mH0)));
    _mm_storel_epi64(reinterpret_cast<V*>(d + 16),
                     _mm_or_si128(_mm_shuffle_epi8(p.l, mL1), _mm_shuffle_epi8(p.h, mH1)));
}
template <>
struct Writer<DPF_RGB24> {
    static constexpr bool kOverwrites = false;
    static constexpr uint32_t kAlphaBits = 0;
    static void Write(uint8_t* d, LH p, uint32_t) { Unshuffle24<false>(d, p); }
};
template <>
struct Writer<DPF_BGR24> {
    static constexpr bool kOverwrites = false;
    static constexpr uint32_t kAlphaBits = 0;
    static void Write(uint8_t* d, LH p, uint32_t) { Unshuffle24<true>(d, p); }
};
#else
template <>
struct Writer<DPF_RGB24> {
    static constexpr bool kOverwrites = true;
    static constexpr uint32_t kAlphaBits = 0;
    static void Write(uint8_t* d, LH p, uint32_t) { Write24(d, p); }
};
template <>
struct Writer<DPF_BGR24> {
    static constexpr bool kOverwrites = true;
    static constexpr uint32_t kAlphaBits = 0;
    static void Write(uint8_t* d, LH p, uint32_t) { Write24(d, SwapRB(p)); }
};
#endif
// 16-bit pixels: each channel's top bits moved into place from its byte
// (red up by kRedUp from L's low byte, green down by kGreenDown from L's high
// byte, blue down by kBlueDown from H's low byte) and masked; alpha, where
// the format has it, is the top bits of H's high byte where they stand.
template <uint16_t kAlpha, int kRedUp, uint16_t kRed, int kGreenDown, uint16_t kGreen,
          int kBlueDown, uint16_t kBlue>
struct Writer16 {
    static constexpr bool kOverwrites = false;
    static constexpr uint32_t kAlphaBits = kAlpha;
    static void Write(uint8_t* d, LH p, uint32_t keep) {
        const V r = _mm_and_si128(_mm_slli_epi16(p.l, kRedUp), Set16(kRed));
        const V g = _mm_and_si128(_mm_srli_epi16(p.l, kGreenDown), Set16(kGreen));
        const V b = _mm_and_si128(_mm_srli_epi16(p.h, kBlueDown), Set16(kBlue));
        V w = _mm_or_si128(_mm_or_si128(r, g), b);
        if constexpr (kAlpha != 0)
            w = _mm_or_si128(w, _mm_and_si128(p.h, Set16(kAlpha)));
        Store16(d, w, uint16_t(keep));
    }
};
template <>
struct Writer<DPF_RGB565> : Writer16<0, 8, 0xF800, 5, 0x07C0, 3, 0x001F> {};
template <>
struct Writer<DPF_ARGB1555> : Writer16<0x8000, 7, 0x7C00, 6, 0x03E0, 3, 0x001F> {};
template <>
struct Writer<DPF_ARGB4444> : Writer16<0xF000, 4, 0x0F00, 8, 0x00F0, 4, 0x000F> {};

template <int kCode>
constexpr bool kHasVector = kCode != DPF_YCbCr24;

// 32-bit pixels straight to RGB565, four per 32-bit lane group: one
// multiply-add places red and blue, green is masked in place, and the word is
// built in the upper half of each lane, where an arithmetic shift and the
// saturating pack move it down exactly. kRedLow: red in byte 0 (RGBA32).
template <bool kRedLow>
inline V Pack565(V x) {
    const V rb = _mm_madd_epi16(_mm_and_si128(x, _mm_set1_epi32(0x00F800F8)),
                                                            kRedLow ? _mm_set1_epi32(0x00040000 | 0x2000)
                                                                            : _mm_set1_epi32(0x20000000 | 0x0004));
    const V t = _mm_slli_epi32(_mm_or_si128(rb, _mm_and_si128(x, _mm_set1_epi32(0xF800))), 11);
    return _mm_srai_epi32(t, 16);
}
template <bool kRedLow>
size_t Row32To565(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    size_t k = 0;
    if (g_wide.avx2)
        k = kRedLow ? avx2::Row32To565RedLow(d, s, w) : avx2::Row32To565RedHigh(d, s, w);
    for (; k + 8 <= w; k += 8)
        Store(d + 2 * k,
                    _mm_packs_epi32(Pack565<kRedLow>(Load(s + 4 * k)), Pack565<kRedLow>(Load(s + 4 * k + 16))));
    return k;
}

// Runs the vector part of a row of w pixels; returns the number of pixels
// done (a multiple of 8; the caller finishes the row).
template <int kKind, class D, class S>
size_t Row(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    if constexpr (!kHasVector<D::kCode> || !kHasVector<S::kCode> ||
                                ((kKind == kAlpha || kKind == kAlphaFromGreen) && !D::kAlpha)) {
        return 0;
    } else {
        if constexpr (D::kCode == DPF_RGB565 && S::kBytes == 4 && kKind != kAlpha &&
                                    kKind != kAlphaFromGreen)
            return Row32To565<S::kCode == DPF_RGBA32>(d, s, w);
        using R = Reader<S::kCode>;
        using W = Writer<D::kCode>;
        constexpr bool kOver = R::kOverreads || W::kOverwrites;
        constexpr uint32_t kAlphaBits = W::kAlphaBits;
        const uint32_t keep = kKind == kColor       ? kAlphaBits
                                                    : (kKind == kAlpha || kKind == kAlphaFromGreen)
                                                            ? (D::kBytes == 4 ? 0x00FFFFFFu : 0xFFFFu & ~kAlphaBits)
                                                            : 0u;
        const V lowByte = Set16(0x00FF);
        const V constA = Set16(int(arg << 8));
        size_t k = 0;
        for (; k + 8 < w + (kOver ? 0 : 1); k += 8) {
            LH p = R::Read(s + k * S::kBytes);
            if constexpr (kKind == kColorConstAlpha)
                p.h = _mm_or_si128(_mm_and_si128(p.h, lowByte), constA);
            else if constexpr (kKind == kAlphaFromGreen)
                p.h = _mm_or_si128(_mm_and_si128(p.h, lowByte), _mm_andnot_si128(lowByte, p.l));
            W::Write(d + k * D::kBytes, p, keep);
        }
        return k;
    }
}

#endif  // KS_BLIT_SIMD

}  // namespace KS_BLIT_SIMD_SET
}  // namespace simd
}  // namespace dimg
}  // namespace kevra

#endif
