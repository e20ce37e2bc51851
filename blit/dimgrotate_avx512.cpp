// The AVX-512 row kernel of the rotation of 16-bit images: sixteen source
// positions a step, each pixel fetched by a gather. This file alone is
// compiled for AVX-512 (F, BW, VL) and runs only where the processor has it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__)
#include <immintrin.h>

// GCC 12 takes the undefined upper lanes some of these intrinsics start from
// for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kevra {
namespace dimg {
namespace avx512 {

// n pixels to d; pixel k comes from s at byte offset
// ((py + k·stepY) >> 8) · stride + ((px + k·stepX) >> 8) · 2. Every one of
// those positions lies inside the source, and every offset fits 32 bits.
// A gather reads 4 bytes at each offset; the pixel at lastOff (the one
// highest in memory, after which the source may end) is never read that way:
// its value, lastVal, is put in its place.
void RotateRun(uint8_t* d, size_t n, int32_t px, int32_t py, int32_t stepX, int32_t stepY,
               const uint8_t* s, int32_t stride, int32_t lastOff, uint32_t lastVal) {
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i vx = _mm512_add_epi32(_mm512_set1_epi32(px), _mm512_mullo_epi32(lane, _mm512_set1_epi32(stepX)));
    __m512i vy = _mm512_add_epi32(_mm512_set1_epi32(py), _mm512_mullo_epi32(lane, _mm512_set1_epi32(stepY)));
    const __m512i dx = _mm512_set1_epi32(int32_t(uint32_t(stepX) * 16u));
    const __m512i dy = _mm512_set1_epi32(int32_t(uint32_t(stepY) * 16u));
    const __m512i vStride = _mm512_set1_epi32(stride), vLast = _mm512_set1_epi32(lastOff);
    const __m512i vLastVal = _mm512_set1_epi32(int32_t(lastVal));
    const __m512i even = _mm512_set1_epi32(~1);
    auto offsets = [&] {
        return _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(vy, 8), vStride),
                                _mm512_and_si512(_mm512_srli_epi32(vx, 7), even));
    };
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512i off = offsets();
        const __mmask16 ok = _mm512_cmpneq_epi32_mask(off, vLast);
        const __m512i g = _mm512_mask_i32gather_epi32(vLastVal, ok, off, s, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * k), _mm512_cvtepi32_epi16(g));
        vx = _mm512_add_epi32(vx, dx);
        vy = _mm512_add_epi32(vy, dy);
    }
    if (k < n) {
        const __mmask16 tail = __mmask16((1u << (n - k)) - 1);
        const __m512i off = offsets();
        const __mmask16 ok = _mm512_mask_cmpneq_epi32_mask(tail, off, vLast);
        const __m512i g = _mm512_mask_i32gather_epi32(vLastVal, ok, off, s, 1);
        _mm512_mask_cvtepi32_storeu_epi16(d + 2 * k, tail, g);
    }
}

}  // namespace avx512
}  // namespace dimg
}  // namespace kevra

#endif
