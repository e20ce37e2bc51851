// The HAL's AVX2 routine set: sixteen 16-bit pixels per operation. This file
// alone is compiled for AVX2; it runs only where the processor has it.
#include "blit/dhalvec.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

#include "blit/dhalv128.h"

namespace kevra {
namespace hal {
namespace {

struct V256 {
    using T = __m256i;
    static constexpr uint32_t kLanes16 = 16;
    KS_VEC_INLINE T Load(const void* p) { return _mm256_loadu_si256(static_cast<const T*>(p)); }
    KS_VEC_INLINE void Store(void* p, T v) { _mm256_storeu_si256(static_cast<T*>(p), v); }
    KS_VEC_INLINE T Zero() { return _mm256_setzero_si256(); }
    KS_VEC_INLINE T Set16(uint16_t v) { return _mm256_set1_epi16(int16_t(v)); }
    KS_VEC_INLINE T Set32(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
    KS_VEC_INLINE T Set8(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    KS_VEC_INLINE T And(T a, T b) { return _mm256_and_si256(a, b); }
    KS_VEC_INLINE T Or(T a, T b) { return _mm256_or_si256(a, b); }
    KS_VEC_INLINE T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    // m ? a : b; every mask here is whole bytes of 0 or all ones.
    KS_VEC_INLINE T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    KS_VEC_INLINE T CmpEq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    KS_VEC_INLINE T CmpEq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    KS_VEC_INLINE T CmpGt16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    KS_VEC_INLINE T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    KS_VEC_INLINE T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    KS_VEC_INLINE T AddsU16(T a, T b) { return _mm256_adds_epu16(a, b); }
    KS_VEC_INLINE T SubsU16(T a, T b) { return _mm256_subs_epu16(a, b); }
    KS_VEC_INLINE T Mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    KS_VEC_INLINE T Mulhi16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    KS_VEC_INLINE T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
    template <int kN>
    KS_VEC_INLINE T Srli16(T a) { return _mm256_srli_epi16(a, kN); }
    template <int kN>
    KS_VEC_INLINE T Slli16(T a) { return _mm256_slli_epi16(a, kN); }
    KS_VEC_INLINE T LoadLevels(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // packs works within each 128-bit half; put the quarters back in order.
    KS_VEC_INLINE T PackMasks(T a, T b) {
        return _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
    }
    KS_VEC_INLINE T Reverse16(T v) {
        const T m = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                                                                  14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, m), 0x4E);
    }
};

}  // namespace

void GetAvx2Routines(int32_t format, DhalRoutines* out) {
    if (format == 6)
        Fast<V256, V128, L565>::Routines(out);
    else
        Fast<V256, V128, L555>::Routines(out);
}

}  // namespace hal
}  // namespace kevra

#else

namespace kevra {
namespace hal {
// Built without AVX2: the SSE2 set stands in.
void GetAvx2Routines(int32_t format, DhalRoutines* out) { GetSse2Routines(format, out); }
}  // namespace hal
}  // namespace kevra

#endif
