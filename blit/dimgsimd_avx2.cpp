// The blitter's AVX2 row kernels: row copies, the 32-bit to RGB565
// conversion and the conversions between three-byte and 16-bit pixels,
// sixteen pixels at a time. This file alone is compiled for AVX2
// and runs only where the processor has it.
#include "blit/dimgkernels.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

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

// l and h as above to RGB565 or ARGB1555 words, as the SSE2 writers pack them.
template <bool k1555>
inline V Pack16(V l, V h) {
    if constexpr (k1555) {
        const V a = _mm256_and_si256(h, _mm256_set1_epi16(int16_t(0x8000)));
        const V r = _mm256_and_si256(_mm256_slli_epi16(l, 7), _mm256_set1_epi16(0x7C00));
        const V g = _mm256_and_si256(_mm256_srli_epi16(l, 6), _mm256_set1_epi16(0x03E0));
        const V b = _mm256_and_si256(_mm256_srli_epi16(h, 3), _mm256_set1_epi16(0x001F));
        return _mm256_or_si256(_mm256_or_si256(a, r), _mm256_or_si256(g, b));
    } else {
        const V r = _mm256_and_si256(_mm256_slli_epi16(l, 8), _mm256_set1_epi16(int16_t(0xF800)));
        const V g = _mm256_and_si256(_mm256_srli_epi16(l, 5), _mm256_set1_epi16(0x07C0));
        const V b = _mm256_and_si256(_mm256_srli_epi16(h, 3), _mm256_set1_epi16(0x001F));
        return _mm256_or_si256(_mm256_or_si256(r, g), b);
    }
}

template <bool kBgr, bool k1555>
size_t Row24To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t alpha) {
    const V alphaHigh = _mm256_set1_epi16(int16_t(uint16_t(alpha << 8)));
    size_t k = 0;
    for (; k + 16 <= w; k += 16) {
        V l, h;
        Read24<kBgr>(s + 3 * k, alphaHigh, l, h);
        Store(d + 2 * k, Pack16<k1555>(l, h));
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

}  // namespace

size_t Row24To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, bool argb1555,
                                  uint32_t alpha) {
    if (bgr)
        return argb1555 ? Row24To16<true, true>(d, s, w, alpha) : Row24To16<true, false>(d, s, w, alpha);
    return argb1555 ? Row24To16<false, true>(d, s, w, alpha) : Row24To16<false, false>(d, s, w, alpha);
}
size_t Row16To24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, bool argb1555) {
    if (bgr)
        return argb1555 ? Row16To24<true, true>(d, s, w) : Row16To24<true, false>(d, s, w);
    return argb1555 ? Row16To24<false, true>(d, s, w) : Row16To24<false, false>(d, s, w);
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
size_t Row24To16(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, bool, uint32_t) { return 0; }
size_t Row16To24(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, bool) { return 0; }
}  // namespace avx2
}  // namespace dimg
}  // namespace kevra

#endif
