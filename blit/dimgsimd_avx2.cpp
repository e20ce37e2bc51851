// The blitter's AVX2 row kernels: row copies, 32-bit pixels to the 16-bit
// formats and to 32-bit ones, three-byte pixels to and from 16-bit and 32-bit
// ones, 16-bit pixels to 32-bit ones, and YCbCr24 to three-byte RGB, sixteen
// pixels at a time. This file alone is compiled
// for AVX2 and runs only where the processor has it.
#include "blit/dimgkernels.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

#include <type_traits>

namespace kevra {
namespace dimg {
namespace avx2 {
namespace {

using V = __m256i;

inline V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }

// Eight 32-bit pixels to RGB565 words in the upper half of each lane: one
// multiply-add places red and blue, green is masked in place (as the SSE2
// kernel does).
template <bool kRedLow>
inline V Pack565(V x) {
    const V rb = _mm256_madd_epi16(_mm256_and_si256(x, _mm256_set1_epi32(0x00F800F8)),
                                   kRedLow ? _mm256_set1_epi32(0x00040000 | 0x2000)
                                           : _mm256_set1_epi32(0x20000000 | 0x0004));
    const V t = _mm256_slli_epi32(_mm256_or_si256(rb, _mm256_and_si256(x, _mm256_set1_epi32(0xF800))), 11);
    return _mm256_srai_epi32(t, 16);
}

template <bool kRedLow>
size_t Row32To565(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        // packs works within each 128-bit half; put the quarters back in order.
        const V p = _mm256_packs_epi32(Pack565<kRedLow>(Load(s + 4 * k)), Pack565<kRedLow>(Load(s + 4 * k + 32)));
        Store(d + 2 * k, _mm256_permute4x64_epi64(p, 0xD8));
    }
    return k;
}

// Sixteen three-byte pixels, 48 bytes, as R | G << 8 (l) and B | alpha << 8
// (h) in 16-bit lanes, pixels 0-7 in the low half and 8-15 in the high half.
// Each half is filled from two 16-byte loads (the pixel's bytes 0-15 and
// 8-23), so nothing past the 48 bytes is read. kBgr reads blue first.
template <bool kBgr>
inline void Read24(const uint8_t* s, V alphaHigh, V& l, V& h) {
    const V a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 24), reinterpret_cast<const __m128i*>(s));
    const V b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 32),
                                                                    reinterpret_cast<const __m128i*>(s + 8));
    const char r = kBgr ? 2 : 0, bl = kBgr ? 0 : 2, z = -1;
    // Pixels 0-3 from a (bytes 0-11), pixels 4-7 from b (bytes 12-23 at 4-15).
    const V mLa = _mm256_setr_epi8(r, 1, char(r + 3), 4, char(r + 6), 7, char(r + 9), 10, z, z, z, z, z, z, z, z,
                                                                  r, 1, char(r + 3), 4, char(r + 6), 7, char(r + 9), 10, z, z, z, z, z, z, z, z);
    const V mLb = _mm256_setr_epi8(z, z, z, z, z, z, z, z, char(r + 4), 5, char(r + 7), 8, char(r + 10), 11,
                                                                  char(r + 13), 14, z, z, z, z, z, z, z, z, char(r + 4), 5, char(r + 7), 8,
                                                                  char(r + 10), 11, char(r + 13), 14);
    const V mHa = _mm256_setr_epi8(bl, z, char(bl + 3), z, char(bl + 6), z, char(bl + 9), z, z, z, z, z, z, z, z, z,
                                                                  bl, z, char(bl + 3), z, char(bl + 6), z, char(bl + 9), z, z, z, z, z, z, z, z, z);
    const V mHb = _mm256_setr_epi8(z, z, z, z, z, z, z, z, char(bl + 4), z, char(bl + 7), z, char(bl + 10), z,
                                                                  char(bl + 13), z, z, z, z, z, z, z, z, z, char(bl + 4), z, char(bl + 7), z,
                                                                  char(bl + 10), z, char(bl + 13), z);
    l = _mm256_or_si256(_mm256_shuffle_epi8(a, mLa), _mm256_shuffle_epi8(b, mLb));
    h = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, mHa), _mm256_shuffle_epi8(b, mHb)), alphaHigh);
}

inline V Set16(uint32_t v) { return _mm256_set1_epi16(int16_t(uint16_t(v))); }
inline V Set32(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }

// The alpha bits of a 16-bit destination format.
constexpr uint32_t AlphaBits16(int dst) { return dst == kDst1555 ? 0x8000u : dst == kDst4444 ? 0xF000u : 0u; }

// l and h as above to 16-bit words, as the SSE2 writers pack them.
template <int kDst>
inline V Pack16(V l, V h) {
    if constexpr (kDst == kDst1555) {
        const V a = _mm256_and_si256(h, Set16(0x8000));
        const V r = _mm256_and_si256(_mm256_slli_epi16(l, 7), Set16(0x7C00));
        const V g = _mm256_and_si256(_mm256_srli_epi16(l, 6), Set16(0x03E0));
        const V b = _mm256_and_si256(_mm256_srli_epi16(h, 3), Set16(0x001F));
        return _mm256_or_si256(_mm256_or_si256(a, r), _mm256_or_si256(g, b));
    } else if constexpr (kDst == kDst4444) {
        const V a = _mm256_and_si256(h, Set16(0xF000));
        const V r = _mm256_and_si256(_mm256_slli_epi16(l, 4), Set16(0x0F00));
        const V g = _mm256_and_si256(_mm256_srli_epi16(l, 8), Set16(0x00F0));
        const V b = _mm256_and_si256(_mm256_srli_epi16(h, 4), Set16(0x000F));
        return _mm256_or_si256(_mm256_or_si256(a, r), _mm256_or_si256(g, b));
    } else {
        const V r = _mm256_and_si256(_mm256_slli_epi16(l, 8), Set16(0xF800));
        const V g = _mm256_and_si256(_mm256_srli_epi16(l, 5), Set16(0x07C0));
        const V b = _mm256_and_si256(_mm256_srli_epi16(h, 3), Set16(0x001F));
        return _mm256_or_si256(_mm256_or_si256(r, g), b);
    }
}

// Converting (alpha 255), with the constant alpha `arg`, or the colour alone
// (the destination's alpha bits kept).
template <bool kBgr, int kDst, int kKind>
size_t Row24To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    const V alphaHigh = Set16((kKind == kRowColorConstAlpha ? arg : 0xFFu) << 8);
    const V keep = Set16(AlphaBits16(kDst));
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        V l, h;
        Read24<kBgr>(s + 3 * k, alphaHigh, l, h);
        V p = Pack16<kDst>(l, h);
        if constexpr (kKind == kRowColor && kDst != kDst565)
            p = _mm256_or_si256(_mm256_andnot_si256(keep, p), _mm256_and_si256(keep, Load(d + 2 * k)));
        Store(d + 2 * k, p);
    }
    return k;
}

// Sixteen 32-bit pixels, blue in byte 0, to ARGB1555 or ARGB4444 words in the
// low half of each lane: each field's top bits are shifted to the bottom of
// its byte, then two multiply-adds place them (the 1-bit alpha is the alpha
// byte's top bit, kept as 16 and doubled to bit 5 of the upper pair).
template <int kDst>
inline V Words32To16(V x) {
    if constexpr (kDst == kDst4444) {
        const V t = _mm256_and_si256(_mm256_srli_epi16(x, 4), Set16(0x0F0F));
        return _mm256_madd_epi16(_mm256_maddubs_epi16(t, Set16(0x1001)), Set32(0x01000001));
    } else {
        const V t = _mm256_and_si256(_mm256_srli_epi16(x, 3), Set32(0x101F1F1F));
        return _mm256_madd_epi16(_mm256_maddubs_epi16(t, Set32(0x02012001)), Set32(0x04000001));
    }
}
// Two vectors of 32-bit lanes holding values below 65536 to one of 16-bit
// lanes, in order (the pack works within each 128-bit half).
inline V PackWords(V a, V b) { return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8); }

template <bool kRedLow, int kDst, int kKind>
size_t Row32To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    const V abits = Set16(AlphaBits16(kDst));
    const V swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                    2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const V constA = Set32(arg << 24);
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        V x0 = Load(s + 4 * k), x1 = Load(s + 4 * k + 32);
        V p;
        if constexpr (kKind == kRowAlpha || kKind == kRowAlphaFromGreen) {
            // The alpha (or green) byte to bits 8-15 of each lane's low half.
            if constexpr (kKind == kRowAlpha) {
                x0 = _mm256_srli_epi32(x0, 16);
                x1 = _mm256_srli_epi32(x1, 16);
            } else {
                x0 = _mm256_and_si256(x0, Set32(0xFF00));
                x1 = _mm256_and_si256(x1, Set32(0xFF00));
            }
            p = _mm256_or_si256(_mm256_and_si256(abits, PackWords(x0, x1)),
                                _mm256_andnot_si256(abits, Load(d + 2 * k)));
        } else {
            if constexpr (kRedLow) {
                x0 = _mm256_shuffle_epi8(x0, swap);
                x1 = _mm256_shuffle_epi8(x1, swap);
            }
            if constexpr (kKind == kRowColorConstAlpha) {
                x0 = _mm256_or_si256(_mm256_and_si256(x0, Set32(0x00FFFFFF)), constA);
                x1 = _mm256_or_si256(_mm256_and_si256(x1, Set32(0x00FFFFFF)), constA);
            }
            p = PackWords(Words32To16<kDst>(x0), Words32To16<kDst>(x1));
            if constexpr (kKind == kRowColor)
                p = _mm256_or_si256(_mm256_andnot_si256(abits, p), _mm256_and_si256(abits, Load(d + 2 * k)));
        }
        Store(d + 2 * k, p);
    }
    return k;
}

// The byte shuffle that widens four three-byte pixels, starting at byte `at`
// of a 128-bit half, to four 32-bit ones: red and blue exchanged when kSwap,
// the fourth byte green when kGreenHigh, else 0.
template <bool kSwap, bool kGreenHigh>
inline void Widen24Mask(char* m, int at) {
    for (int i = 0; i < 4; ++i) {
        const int p = at + 3 * i;
        m[4 * i] = char(kSwap ? p + 2 : p);
        m[4 * i + 1] = char(p + 1);
        m[4 * i + 2] = char(kSwap ? p : p + 2);
        m[4 * i + 3] = char(kGreenHigh ? p + 1 : -1);
    }
}

template <bool kSwap, int kKind>
size_t Row24To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    constexpr bool kGreen = kKind == kRowAlphaFromGreen;
    // Pixels 0-3 and 4-7 each sit at byte 0 of their 16-byte load; pixels
    // 8-11 at byte 0 and 12-15 at byte 4 (their load ends at the 48th byte).
    alignas(32) char ma[32], mb[32];
    Widen24Mask<kSwap, kGreen>(ma, 0);
    Widen24Mask<kSwap, kGreen>(ma + 16, 0);
    Widen24Mask<kSwap, kGreen>(mb, 0);
    Widen24Mask<kSwap, kGreen>(mb + 16, 4);
    const V maskA = _mm256_load_si256(reinterpret_cast<const V*>(ma));
    const V maskB = _mm256_load_si256(reinterpret_cast<const V*>(mb));
    const V alpha = Set32(0xFF000000u);
    const V constA = Set32((kKind == kRowColorConstAlpha ? arg : 0xFFu) << 24);
    auto one = [&](uint8_t* o, V x) {
        if constexpr (kKind == kRowConvert || kKind == kRowColorConstAlpha)
            x = _mm256_or_si256(x, constA);
        else if constexpr (kKind == kRowColor)
            x = _mm256_or_si256(x, _mm256_and_si256(alpha, Load(o)));
        else if constexpr (kKind == kRowAlpha)
            x = _mm256_or_si256(alpha, Load(o));
        else
            x = _mm256_or_si256(_mm256_and_si256(x, alpha), _mm256_andnot_si256(alpha, Load(o)));
        Store(o, x);
    };
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        const uint8_t* p = s + 3 * k;
        uint8_t* o = d + 4 * k;
        if constexpr (kKind == kRowAlpha) {
            one(o, alpha);
            one(o + 32, alpha);
        } else {
            const V a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                            reinterpret_cast<const __m128i*>(p));
            const V b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 32),
                                            reinterpret_cast<const __m128i*>(p + 24));
            one(o, _mm256_shuffle_epi8(a, maskA));
            one(o + 32, _mm256_shuffle_epi8(b, maskB));
        }
    }
    return k;
}

// 32-bit pixels to 32-bit ones of the other (kSwap) or the same byte order,
// under the operations that are not a plain copy.
template <bool kSwap, int kKind>
size_t Row32To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    const V swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                    2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const V alpha = Set32(0xFF000000u), constA = Set32(arg << 24);
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        for (int h = 0; h < 2; ++h) {
            const size_t at = 4 * k + 32 * size_t(h);
            V x = Load(s + at);
            if constexpr (kKind == kRowAlpha) {
                x = _mm256_or_si256(_mm256_and_si256(x, alpha), _mm256_andnot_si256(alpha, Load(d + at)));
            } else if constexpr (kKind == kRowAlphaFromGreen) {
                x = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(x, 16), alpha),
                                    _mm256_andnot_si256(alpha, Load(d + at)));
            } else {
                if constexpr (kSwap)
                    x = _mm256_shuffle_epi8(x, swap);
                if constexpr (kKind == kRowColorConstAlpha)
                    x = _mm256_or_si256(_mm256_andnot_si256(alpha, x), constA);
                else if constexpr (kKind == kRowColor)
                    x = _mm256_or_si256(_mm256_andnot_si256(alpha, x), _mm256_and_si256(alpha, Load(d + at)));
            }
            Store(d + at, x);
        }
    }
    return k;
}

// 16-bit pixels to 32-bit ones (red in byte 0 when kRedLow), channels widened
// as the SSE2 readers widen them: converting, with the constant alpha `arg`,
// or the colour alone.
template <int kSrc, bool kRedLow, int kKind>
size_t Row16To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    const V alpha = Set32(0xFF000000u);
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        const V p = Load(s + 2 * k);
        V r, g, b, a;
        if constexpr (kSrc == kDst565) {
            r = _mm256_and_si256(_mm256_srli_epi16(p, 8), Set16(0xF8));
            g = _mm256_and_si256(_mm256_slli_epi16(p, 5), Set16(0xF800));
            b = _mm256_and_si256(_mm256_slli_epi16(p, 3), Set16(0xF8));
            a = Set16(0xFF00);
        } else if constexpr (kSrc == kDst1555) {
            r = _mm256_and_si256(_mm256_srli_epi16(p, 7), Set16(0xF8));
            g = _mm256_and_si256(_mm256_slli_epi16(p, 6), Set16(0xF800));
            b = _mm256_and_si256(_mm256_slli_epi16(p, 3), Set16(0xF8));
            a = _mm256_and_si256(_mm256_srai_epi16(p, 15), Set16(0xFF00));
        } else {
            r = _mm256_and_si256(_mm256_srli_epi16(p, 4), Set16(0xF0));
            g = _mm256_and_si256(_mm256_slli_epi16(p, 8), Set16(0xF000));
            b = _mm256_and_si256(_mm256_slli_epi16(p, 4), Set16(0xF0));
            a = _mm256_and_si256(p, Set16(0xF000));
        }
        if constexpr (kKind == kRowColorConstAlpha)
            a = Set16(arg << 8);
        const V l = _mm256_or_si256(kRedLow ? r : b, g), h = _mm256_or_si256(kRedLow ? b : r, a);
        // Pixels 0-3 and 8-11, then 4-7 and 12-15; put back in order.
        const V lo = _mm256_unpacklo_epi16(l, h), hi = _mm256_unpackhi_epi16(l, h);
        V x[2] = {_mm256_permute2x128_si256(lo, hi, 0x20), _mm256_permute2x128_si256(lo, hi, 0x31)};
        for (int i = 0; i < 2; ++i) {
            uint8_t* o = d + 4 * k + 32 * size_t(i);
            if constexpr (kKind == kRowColor)
                x[i] = _mm256_or_si256(_mm256_andnot_si256(alpha, x[i]), _mm256_and_si256(alpha, Load(o)));
            Store(o, x[i]);
        }
    }
    return k;
}

// YCbCr to RGB: Y plus an offset from Cr, from Cr and Cb, and from Cb, each
// as the tables hold it. Every table entry is a product rounded once, which
// a rounding high multiply reproduces for all 256 inputs (the whole part of
// the large green factors taken by a plain multiply first):
//   red from k = Cr - 128:  (5743 k + 2048) >> 12
//   blue from k = Cb - 128: (29033 k + 8192) >> 14
//   green: (gCr + gCb) >> 7, gCr = -91 k + ((-1679 k + 2048) >> 12) from Cr,
//                            gCb = -44 k + ((-51 k + 512) >> 10) from Cb
// and the sums are clamped to 0..255 by the saturating pack.
template <bool kBgr>
size_t RowYccTo24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    const char z = -1;
    // Output bytes 0-15 and 16-23 of each half's eight pixels, from lo (the
    // first channel in bytes 0-7, green in 8-15) and hi (the last channel).
    const V mLo0 = _mm256_setr_epi8(0, 8, z, 1, 9, z, 2, 10, z, 3, 11, z, 4, 12, z, 5,
                                    0, 8, z, 1, 9, z, 2, 10, z, 3, 11, z, 4, 12, z, 5);
    const V mHi0 = _mm256_setr_epi8(z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z,
                                    z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z);
    const V mLo1 = _mm256_setr_epi8(13, z, 6, 14, z, 7, 15, z, z, z, z, z, z, z, z, z,
                                    13, z, 6, 14, z, 7, 15, z, z, z, z, z, z, z, z, z);
    const V mHi1 = _mm256_setr_epi8(z, 5, z, z, 6, z, z, 7, z, z, z, z, z, z, z, z,
                                    z, 5, z, z, 6, z, z, 7, z, z, z, z, z, z, z, z);
    const V zero = _mm256_setzero_si256(), low = Set16(0x00FF), bias = Set16(128);
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        V l, h;
        Read24<false>(s + 3 * k, zero, l, h);  // l = Y | Cr << 8, h = Cb
        const V y = _mm256_and_si256(l, low);
        const V kr = _mm256_sub_epi16(_mm256_srli_epi16(l, 8), bias);
        const V kb = _mm256_sub_epi16(h, bias);
        const V r = _mm256_add_epi16(y, _mm256_mulhrs_epi16(_mm256_slli_epi16(kr, 3), Set16(5743)));
        const V b = _mm256_add_epi16(y, _mm256_mulhrs_epi16(_mm256_slli_epi16(kb, 1), Set16(29033)));
        const V gCr = _mm256_add_epi16(_mm256_mullo_epi16(kr, Set16(uint32_t(-91))),
                                       _mm256_mulhrs_epi16(kr, Set16(uint32_t(-13432))));
        const V gCb = _mm256_add_epi16(_mm256_mullo_epi16(kb, Set16(uint32_t(-44))),
                                       _mm256_mulhrs_epi16(kb, Set16(uint32_t(-1632))));
        const V g = _mm256_add_epi16(y, _mm256_srai_epi16(_mm256_add_epi16(gCr, gCb), 7));
        const V lo = _mm256_packus_epi16(kBgr ? b : r, g);
        const V hi = _mm256_packus_epi16(kBgr ? r : b, kBgr ? r : b);
        const V o0 = _mm256_or_si256(_mm256_shuffle_epi8(lo, mLo0), _mm256_shuffle_epi8(hi, mHi0));
        const V o1 = _mm256_or_si256(_mm256_shuffle_epi8(lo, mLo1), _mm256_shuffle_epi8(hi, mHi1));
        uint8_t* o = d + 3 * k;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(o0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_castsi256_si128(o1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm256_extracti128_si256(o0, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 40), _mm256_extracti128_si256(o1, 1));
    }
    return k;
}

// Sixteen 16-bit pixels to 48 bytes of three-byte pixels, channels widened as
// the SSE2 readers widen them (the low bits 0); kBgr writes blue first.
template <bool kBgr, bool k1555>
size_t Row16To24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    const char z = -1;
    // Output bytes 0-15 of each half's eight pixels, then bytes 16-23; red and
    // green from l (bytes 2i, 2i + 1), blue from b (byte 2i).
    const V mL0 = kBgr ? _mm256_setr_epi8(z, 1, 0, z, 3, 2, z, 5, 4, z, 7, 6, z, 9, 8, z,
                                                                              z, 1, 0, z, 3, 2, z, 5, 4, z, 7, 6, z, 9, 8, z)
                                         : _mm256_setr_epi8(0, 1, z, 2, 3, z, 4, 5, z, 6, 7, z, 8, 9, z, 10,
                                                                              0, 1, z, 2, 3, z, 4, 5, z, 6, 7, z, 8, 9, z, 10);
    const V mB0 = kBgr ? _mm256_setr_epi8(0, z, z, 2, z, z, 4, z, z, 6, z, z, 8, z, z, 10,
                                                                              0, z, z, 2, z, z, 4, z, z, 6, z, z, 8, z, z, 10)
                                         : _mm256_setr_epi8(z, z, 0, z, z, 2, z, z, 4, z, z, 6, z, z, 8, z,
                                                                              z, z, 0, z, z, 2, z, z, 4, z, z, 6, z, z, 8, z);
    const V mL1 = kBgr ? _mm256_setr_epi8(11, 10, z, 13, 12, z, 15, 14, z, z, z, z, z, z, z, z,
                                                                              11, 10, z, 13, 12, z, 15, 14, z, z, z, z, z, z, z, z)
                                         : _mm256_setr_epi8(11, z, 12, 13, z, 14, 15, z, z, z, z, z, z, z, z, z,
                                                                              11, z, 12, 13, z, 14, 15, z, z, z, z, z, z, z, z, z);
    const V mB1 = kBgr ? _mm256_setr_epi8(z, z, 12, z, z, 14, z, z, z, z, z, z, z, z, z, z,
                                                                              z, z, 12, z, z, 14, z, z, z, z, z, z, z, z, z, z)
                                         : _mm256_setr_epi8(z, 10, z, z, 12, z, z, 14, z, z, z, z, z, z, z, z,
                                                                              z, 10, z, z, 12, z, z, 14, z, z, z, z, z, z, z, z);
    const V f8 = _mm256_set1_epi16(0xF8), f800 = _mm256_set1_epi16(int16_t(0xF800));
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        const V p = Load(s + 2 * k);
        V l, b;
        if constexpr (k1555) {
            l = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 7), f8),
                                                    _mm256_and_si256(_mm256_slli_epi16(p, 6), f800));
        } else {
            l = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 8), f8),
                                                    _mm256_and_si256(_mm256_slli_epi16(p, 5), f800));
        }
        b = _mm256_and_si256(_mm256_slli_epi16(p, 3), f8);
        const V lo = _mm256_or_si256(_mm256_shuffle_epi8(l, mL0), _mm256_shuffle_epi8(b, mB0));
        const V hi = _mm256_or_si256(_mm256_shuffle_epi8(l, mL1), _mm256_shuffle_epi8(b, mB1));
        uint8_t* o = d + 3 * k;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_castsi256_si128(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm256_extracti128_si256(lo, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 40), _mm256_extracti128_si256(hi, 1));
    }
    return k;
}

// Runs f with the operation kind as a compile-time constant.
template <class F>
size_t ByKind(RowKind kind, F f) {
    switch (kind) {
        case kRowConvert: return f(std::integral_constant<int, kRowConvert>());
        case kRowColor: return f(std::integral_constant<int, kRowColor>());
        case kRowColorConstAlpha: return f(std::integral_constant<int, kRowColorConstAlpha>());
        case kRowAlpha: return f(std::integral_constant<int, kRowAlpha>());
        case kRowAlphaFromGreen: return f(std::integral_constant<int, kRowAlphaFromGreen>());
    }
    return 0;
}

}  // namespace

size_t Row24To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, Dst16 dst,
                 RowKind kind, uint32_t arg) {
    if (kind != kRowConvert && kind != kRowColor && kind != kRowColorConstAlpha)
        return 0;
    return ByKind(kind, [&](auto kk) -> size_t {
        constexpr int kK = decltype(kk)::value;
        if constexpr (kK == kRowAlpha || kK == kRowAlphaFromGreen) {
            return 0;
        } else {
            switch (dst) {
                case kDst565:
                    return bgr ? Row24To16<true, kDst565, kK>(d, s, w, arg) : Row24To16<false, kDst565, kK>(d, s, w, arg);
                case kDst1555:
                    return bgr ? Row24To16<true, kDst1555, kK>(d, s, w, arg)
                               : Row24To16<false, kDst1555, kK>(d, s, w, arg);
                case kDst4444:
                    return bgr ? Row24To16<true, kDst4444, kK>(d, s, w, arg)
                               : Row24To16<false, kDst4444, kK>(d, s, w, arg);
            }
            return 0;
        }
    });
}

size_t Row16To24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, bool argb1555) {
    if (bgr)
        return argb1555 ? Row16To24<true, true>(d, s, w) : Row16To24<true, false>(d, s, w);
    return argb1555 ? Row16To24<false, true>(d, s, w) : Row16To24<false, false>(d, s, w);
}

size_t Row32To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool redLow, Dst16 dst,
                 RowKind kind, uint32_t arg) {
    return ByKind(kind, [&](auto kk) -> size_t {
        constexpr int kK = decltype(kk)::value;
        switch (dst) {
            case kDst565: return 0;
            case kDst1555:
                return redLow ? Row32To16<true, kDst1555, kK>(d, s, w, arg) : Row32To16<false, kDst1555, kK>(d, s, w, arg);
            case kDst4444:
                return redLow ? Row32To16<true, kDst4444, kK>(d, s, w, arg) : Row32To16<false, kDst4444, kK>(d, s, w, arg);
        }
        return 0;
    });
}

size_t Row24To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool swap, RowKind kind,
                 uint32_t arg) {
    return ByKind(kind, [&](auto kk) -> size_t {
        constexpr int kK = decltype(kk)::value;
        return swap ? Row24To32<true, kK>(d, s, w, arg) : Row24To32<false, kK>(d, s, w, arg);
    });
}

size_t Row32To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool swap, RowKind kind,
                 uint32_t arg) {
    return ByKind(kind, [&](auto kk) -> size_t {
        constexpr int kK = decltype(kk)::value;
        return swap ? Row32To32<true, kK>(d, s, w, arg) : Row32To32<false, kK>(d, s, w, arg);
    });
}

size_t Row16To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, Dst16 src, bool redLow,
                 RowKind kind, uint32_t arg) {
    return ByKind(kind, [&](auto kk) -> size_t {
        constexpr int kK = decltype(kk)::value;
        if constexpr (kK == kRowAlpha || kK == kRowAlphaFromGreen) {
            return 0;
        } else {
            switch (src) {
                case kDst565:
                    return redLow ? Row16To32<kDst565, true, kK>(d, s, w, arg) : Row16To32<kDst565, false, kK>(d, s, w, arg);
                case kDst1555:
                    return redLow ? Row16To32<kDst1555, true, kK>(d, s, w, arg)
                                  : Row16To32<kDst1555, false, kK>(d, s, w, arg);
                case kDst4444:
                    return redLow ? Row16To32<kDst4444, true, kK>(d, s, w, arg)
                                  : Row16To32<kDst4444, false, kK>(d, s, w, arg);
            }
            return 0;
        }
    });
}

size_t RowYccTo24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr) {
    return bgr ? RowYccTo24<true>(d, s, w) : RowYccTo24<false>(d, s, w);
}

size_t Pick32(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w, size_t n) {
    // Eight at a time: where they lie within eight pixels from the first (an
    // enlargement), one load and a permutation; elsewhere a gather.
    size_t j = 0;
    for (; j + 8 <= w; j += 8) {
        const V c = Load(reinterpret_cast<const uint8_t*>(cols + j));
        const uint32_t first = cols[j];
        V x;
        if (cols[j + 7] - first < 8 && first + 8 <= n)
            x = _mm256_permutevar8x32_epi32(Load(s + 4 * size_t(first)), _mm256_sub_epi32(c, Set32(first)));
        else
            x = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s), c, 4);
        Store(d + 4 * j, x);
    }
    return j;
}

void CopyBytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
    // The first 32 bytes, then stores aligned to 32 bytes from the first
    // boundary after d (their speed then does not depend on how the rows lie),
    // then the last 32 bytes, which may cover some again.
    Store(d, Load(s));
    size_t i = (32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31;
    for (; i + 128 <= n; i += 128) {
        const V a = Load(s + i), b = Load(s + i + 32), c = Load(s + i + 64), e = Load(s + i + 96);
        _mm256_store_si256(reinterpret_cast<V*>(d + i), a);
        _mm256_store_si256(reinterpret_cast<V*>(d + i + 32), b);
        _mm256_store_si256(reinterpret_cast<V*>(d + i + 64), c);
        _mm256_store_si256(reinterpret_cast<V*>(d + i + 96), e);
    }
    for (; i + 32 <= n; i += 32)
        _mm256_store_si256(reinterpret_cast<V*>(d + i), Load(s + i));
    Store(d + n - 32, Load(s + n - 32));
}

size_t Row32To565RedLow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    return Row32To565<true>(d, s, w);
}
size_t Row32To565RedHigh(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    return Row32To565<false>(d, s, w);
}

}  // namespace avx2
}  // namespace dimg
}  // namespace kevra

#else
#include <cstring>

namespace kevra {
namespace dimg {
namespace avx2 {
// Built without AVX2: plain forms with the same results.
void CopyBytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) { std::memcpy(d, s, n); }
size_t Row32To565RedLow(uint8_t* __restrict, const uint8_t* __restrict, size_t) { return 0; }
size_t Row32To565RedHigh(uint8_t* __restrict, const uint8_t* __restrict, size_t) { return 0; }
size_t Row24To16(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, Dst16, RowKind, uint32_t) {
    return 0;
}
size_t Row32To16(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, Dst16, RowKind, uint32_t) {
    return 0;
}
size_t Row24To32(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, RowKind, uint32_t) { return 0; }
size_t RowYccTo24(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool) { return 0; }
size_t Row32To32(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, RowKind, uint32_t) { return 0; }
size_t Row16To32(uint8_t* __restrict, const uint8_t* __restrict, size_t, Dst16, bool, RowKind, uint32_t) {
    return 0;
}
size_t Pick32(uint8_t* __restrict, const uint8_t* __restrict, const uint32_t*, size_t, size_t) { return 0; }
size_t Row16To24(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, bool) { return 0; }
}  // namespace avx2
}  // namespace dimg
}  // namespace kevra

#endif
