// The 16-bit stretches' row kernels for AVX-512 (F, BW and VL): 32 pixels
// a vector, picked from a 64-pixel window of the source by one word permute.
#include <immintrin.h>

#include "blit/dimgstretchk.h"

// Every function carries the instruction set too, so that the file builds
// wherever it is compiled (some benchmarks compile the blitter's sources
// themselves, without the per-file options).
#define KS_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace kevra {
namespace dimg {
namespace avx512 {
namespace {

// The lowest n bits (n <= 32).
KS_AVX512 inline uint32_t Low(uint32_t n) { return n >= 32 ? ~0u : (1u << n) - 1; }

// The 64 source pixels from p, of which `avail` exist: those past them read
// as 0 and are never touched.
KS_AVX512 inline void Window(const uint8_t* p, uint32_t avail, __m512i& lo, __m512i& hi) {
    if (avail >= 64) {
        lo = _mm512_loadu_si512(p);
        hi = _mm512_loadu_si512(p + 64);
    } else {
        lo = _mm512_maskz_loadu_epi16(Low(avail), p);
        hi = _mm512_maskz_loadu_epi16(avail > 32 ? Low(avail - 32) : 0u, p + 64);
    }
}

}  // namespace

KS_AVX512 void PickRow16(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t sw, uint32_t dw,
                              const uint32_t* base, const uint16_t* idx, uint32_t whole, const uint8_t* next) {
    // Chunks whose window and destination lie wholly inside the rows.
    uint32_t c = 0;
    for (; c < whole; ++c) {
        const size_t at = size_t(base[c]) * 2;
        _mm_prefetch(reinterpret_cast<const char*>(next + at), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(next + at + 64), _MM_HINT_T0);
        const __m512i r = _mm512_permutex2var_epi16(_mm512_loadu_si512(s + at), _mm512_loadu_si512(idx + size_t(c) * 32),
                                                    _mm512_loadu_si512(s + at + 64));
        _mm512_storeu_si512(d + size_t(c) * 64, r);
    }
    for (uint32_t j = 32 * c; j < dw; j += 32, ++c) {
        __m512i lo, hi;
        Window(s + size_t(base[c]) * 2, sw - base[c], lo, hi);
        const __m512i r = _mm512_permutex2var_epi16(lo, _mm512_loadu_si512(idx + size_t(c) * 32), hi);
        if (dw - j >= 32)
            _mm512_storeu_si512(d + size_t(j) * 2, r);
        else
            _mm512_mask_storeu_epi16(d + size_t(j) * 2, Low(dw - j), r);
    }
}

}  // namespace avx512
}  // namespace dimg
}  // namespace kevra
