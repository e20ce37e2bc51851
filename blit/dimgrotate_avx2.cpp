// The AVX2 row kernel of the rotation of 16-bit images, for processors
// without AVX-512: eight source positions a step, each pixel fetched by a
// gather. This file alone is compiled for AVX2 and runs only where the
// processor has it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

namespace kevra {
namespace dimg {
namespace avx2 {

// As avx512::RotateRun: n pixels to d; pixel k comes from s at byte offset
// ((py + k·stepY) >> 8) · stride + ((px + k·stepX) >> 8) · 2, every one
// inside the source with its offset in 32 bits. A gather reads 4 bytes at each
// offset; the pixel at lastOff (highest in memory) is not read that way: its
// value, lastVal, is put in its place.
void RotateRun(uint8_t* d, size_t n, int32_t px, int32_t py, int32_t stepX, int32_t stepY, const uint8_t* s,
               int32_t stride, int32_t lastOff, uint32_t lastVal) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(px), _mm256_mullo_epi32(lane, _mm256_set1_epi32(stepX)));
    __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(py), _mm256_mullo_epi32(lane, _mm256_set1_epi32(stepY)));
    const __m256i dx = _mm256_set1_epi32(int32_t(uint32_t(stepX) * 8u));
    const __m256i dy = _mm256_set1_epi32(int32_t(uint32_t(stepY) * 8u));
    const __m256i vStride = _mm256_set1_epi32(stride), vLast = _mm256_set1_epi32(lastOff);
    const __m256i vLastVal = _mm256_set1_epi32(int32_t(lastVal));
    const __m256i even = _mm256_set1_epi32(~1);
    // The low word of each 32-bit lane to the low half of each 128-bit half.
    const __m256i words = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5,
                                           8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const int* base = reinterpret_cast<const int*>(s);
    for (size_t k = 0; k < n; k += 8) {
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vy, 8), vStride),
                                             _mm256_and_si256(_mm256_srli_epi32(vx, 7), even));
        // Lanes to read: not the last pixel, and not past the run's end.
        __m256i read = _mm256_andnot_si256(_mm256_cmpeq_epi32(off, vLast), _mm256_set1_epi32(-1));
        if (n - k < 8)
            read = _mm256_and_si256(read, _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(n - k)), lane));
        const __m256i g = _mm256_mask_i32gather_epi32(vLastVal, base, off, read, 1);
        const __m256i p = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(g, words), 0x08);
        const __m128i w = _mm256_castsi256_si128(p);
        if (n - k >= 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * k), w);
        } else {
            alignas(16) uint8_t tail[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(tail), w);
            std::memcpy(d + 2 * k, tail, 2 * (n - k));
        }
        vx = _mm256_add_epi32(vx, dx);
        vy = _mm256_add_epi32(vy, dy);
    }
}

}  // namespace avx2
}  // namespace dimg
}  // namespace kevra

#endif
