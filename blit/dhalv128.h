// SSE2 vector operations on 16-bit lanes for the HAL's fast sets (internal).
// Internal linkage: the AVX2 file compiles its own copy.
#ifndef KS_BLIT_DHALV128_H
#define KS_BLIT_DHALV128_H

#include <emmintrin.h>

#include <cstdint>

namespace kevra {
namespace hal {
namespace {


struct V128 {
    using T = __m128i;
    static constexpr uint32_t kLanes16 = 8;
    KS_VEC_INLINE T Load(const void* p) { return _mm_loadu_si128(static_cast<const T*>(p)); }
    KS_VEC_INLINE void Store(void* p, T v) { _mm_storeu_si128(static_cast<T*>(p), v); }
    KS_VEC_INLINE T Zero() { return _mm_setzero_si128(); }
    KS_VEC_INLINE T Set16(uint16_t v) { return _mm_set1_epi16(int16_t(v)); }
    KS_VEC_INLINE T Set32(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
    KS_VEC_INLINE T Set8(uint8_t v) { return _mm_set1_epi8(char(v)); }
    KS_VEC_INLINE T And(T a, T b) { return _mm_and_si128(a, b); }
    KS_VEC_INLINE T Or(T a, T b) { return _mm_or_si128(a, b); }
    KS_VEC_INLINE T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    // m ? a : b, bit by bit.
    KS_VEC_INLINE T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    KS_VEC_INLINE T CmpEq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    KS_VEC_INLINE T CmpEq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    KS_VEC_INLINE T CmpGt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    KS_VEC_INLINE T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    KS_VEC_INLINE T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    KS_VEC_INLINE T AddsU16(T a, T b) { return _mm_adds_epu16(a, b); }
    KS_VEC_INLINE T SubsU16(T a, T b) { return _mm_subs_epu16(a, b); }
    KS_VEC_INLINE T Mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    KS_VEC_INLINE T Mulhi16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    KS_VEC_INLINE T Min16(T a, T b) { return _mm_min_epi16(a, b); }
    template <int kN>
    KS_VEC_INLINE T Srli16(T a) { return _mm_srli_epi16(a, kN); }
    template <int kN>
    KS_VEC_INLINE T Slli16(T a) { return _mm_slli_epi16(a, kN); }
    // Eight level bytes widened to 16-bit lanes.
    KS_VEC_INLINE T LoadLevels(const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const T*>(p)), _mm_setzero_si128());
    }
    // Two vectors of 16-bit masks (0 or all ones) to one of byte masks.
    KS_VEC_INLINE T PackMasks(T a, T b) { return _mm_packs_epi16(a, b); }
    KS_VEC_INLINE T Reverse16(T v) {
        v = _mm_shufflelo_epi16(v, 0x1B);
        v = _mm_shufflehi_epi16(v, 0x1B);
        return _mm_shuffle_epi32(v, 0x4E);
    }
};

}  // namespace
}  // namespace hal
}  // namespace kevra

#endif
