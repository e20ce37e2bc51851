// The blitter's AVX2 row kernels: row copies and the 32-bit to RGB565
// conversion, sixteen pixels at a time. This file alone is compiled for AVX2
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

}  // namespace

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
}  // namespace avx2
}  // namespace dimg
}  // namespace kevra

#endif
