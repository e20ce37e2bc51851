// The 16-bit stretches' row kernels for AVX-512 (F, BW and VL): source
// pixels picked from a 64-pixel window of the row by word permutes, channels
// and weights in 16-bit lanes, sums in 32-bit lanes.
#include <immintrin.h>

// GCC 12 takes the undefined upper lanes some of these intrinsics start from
// for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "blit/dimgstretchk.h"

// The loops over the three or four channel planes are unrolled, so that the
// channels stay in registers.
//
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


// The channels of 32 pixels in 16-bit lanes, as Unpack gives them: R, G, B
// and, for ARGB1555, A.
template <bool argb1555>
KS_AVX512 inline void Channels(__m512i p, __m512i* c) {
    const __m512i f8 = _mm512_set1_epi16(0xF8);
    if constexpr (!argb1555) {
        c[0] = _mm512_and_si512(_mm512_srli_epi16(p, 8), f8);
        c[1] = _mm512_and_si512(_mm512_srli_epi16(p, 3), f8);
    } else {
        c[0] = _mm512_and_si512(_mm512_srli_epi16(p, 7), f8);
        c[1] = _mm512_and_si512(_mm512_srli_epi16(p, 2), f8);
        c[3] = _mm512_and_si512(_mm512_srai_epi16(p, 15), _mm512_set1_epi16(0xFF));
    }
    c[2] = _mm512_and_si512(_mm512_slli_epi16(p, 3), f8);
}

// 32 pixels from their channels (each 0 … 255), as Pack makes them.
template <bool argb1555>
KS_AVX512 inline __m512i Pack(const __m512i* c) {
    const __m512i f8 = _mm512_set1_epi16(0xF8);
    const __m512i b = _mm512_srli_epi16(c[2], 3);
    if constexpr (!argb1555)
        return _mm512_ternarylogic_epi32(_mm512_slli_epi16(_mm512_and_si512(c[0], f8), 8),
                                         _mm512_slli_epi16(_mm512_and_si512(c[1], f8), 3), b, 0xFE);
    const __m512i a = _mm512_slli_epi16(_mm512_and_si512(c[3], _mm512_set1_epi16(0x80)), 8);
    return _mm512_or_si512(_mm512_ternarylogic_epi32(_mm512_slli_epi16(_mm512_and_si512(c[0], f8), 7),
                                                     _mm512_slli_epi16(_mm512_and_si512(c[1], f8), 2), b, 0xFE),
                           a);
}

// a + floor((b − a)·w / 65536) for 16-bit weights w: the signed high product
// of a weight of 32768 or more (the lanes in `big`) is short by b − a.
KS_AVX512 inline __m512i Mix(__m512i a, __m512i b, __m512i w, __mmask32 big) {
    const __m512i d = _mm512_sub_epi16(b, a);
    const __m512i m = _mm512_mulhi_epi16(d, w);
    return _mm512_add_epi16(a, _mm512_mask_add_epi16(m, big, m, d));
}

// The shift of a divisor that is a power of two, -1 for any other.
inline int ShiftOf(uint32_t divisor) {
    int shift = -1;
    for (int k = 0; k < 32; ++k)
        if (divisor == 1u << k)
            shift = k;
    return shift;
}

// floor(sum / divisor) of 16 sums of at most 255 × divisor < 2^31: by a shift
// where the divisor is 2^shift (shift >= 0), otherwise through a
// single-precision reciprocal, whose quotient is at most one off, mended by
// the remainder.
KS_AVX512 inline __m512i Divide(__m512i sum, __m512i divisor, __m512 rcp, int shift) {
    if (shift >= 0)
        return _mm512_srl_epi32(sum, _mm_cvtsi32_si128(shift));
    __m512i q = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(sum), rcp));
    const __m512i r = _mm512_sub_epi32(sum, _mm512_mullo_epi32(q, divisor));
    const __m512i one = _mm512_set1_epi32(1);
    q = _mm512_mask_sub_epi32(q, _mm512_cmplt_epi32_mask(r, _mm512_setzero_si512()), q, one);
    return _mm512_mask_add_epi32(q, _mm512_cmpge_epi32_mask(r, divisor), q, one);
}

// The destination row's pixels j … j + 31 (fewer at its end).
KS_AVX512 inline void StorePixels(uint8_t* d, uint32_t j, uint32_t dw, __m512i p) {
    if (dw - j >= 32)
        _mm512_storeu_si512(d + size_t(j) * 2, p);
    else
        _mm512_mask_storeu_epi16(d + size_t(j) * 2, Low(dw - j), p);
}

template <bool k1555>
KS_AVX512 void SmoothRowLinearT(uint16_t* work, size_t pitch, const uint8_t* s, uint32_t sw, uint32_t dw,
                                const uint32_t* base, const uint16_t* ia, const uint16_t* ib, const uint16_t* w) {
    constexpr int planes = k1555 ? 4 : 3;
    for (uint32_t j = 0, c = 0; j < dw; j += 32, ++c) {
        __m512i lo, hi;
        Window(s + size_t(base[c]) * 2, sw - base[c], lo, hi);
        __m512i ca[4], cb[4];
        Channels<k1555>(_mm512_permutex2var_epi16(lo, _mm512_loadu_si512(ia + j), hi), ca);
        Channels<k1555>(_mm512_permutex2var_epi16(lo, _mm512_loadu_si512(ib + j), hi), cb);
        const __m512i wv = _mm512_loadu_si512(w + j);
        const __mmask32 big = _mm512_movepi16_mask(wv);
        #pragma GCC unroll 4
        for (int k = 0; k < planes; ++k)
            _mm512_storeu_si512(work + pitch * k + j, Mix(ca[k], cb[k], wv, big));
    }
}

template <bool k1555>
KS_AVX512 void SmoothRowAreaT(uint16_t* work, size_t pitch, const uint8_t* s, uint32_t sw, uint32_t dw,
                              const uint32_t* base, uint32_t pairs, const uint16_t* idx, const int16_t* wt,
                              const uint32_t* divisor, const float* rcp, int shift) {
    constexpr int planes = k1555 ? 4 : 3;
    for (uint32_t j = 0, c = 0; j < dw; j += 16, ++c) {
        __m512i lo, hi;
        Window(s + size_t(base[c]) * 2, sw - base[c], lo, hi);
        __m512i sum[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                          _mm512_setzero_si512()};
        for (uint32_t p = 0; p < pairs; ++p) {
            const size_t at = (size_t(c) * pairs + p) * 32;
            __m512i ch[4];
            Channels<k1555>(_mm512_permutex2var_epi16(lo, _mm512_loadu_si512(idx + at), hi), ch);
            const __m512i wv = _mm512_loadu_si512(wt + at);
            #pragma GCC unroll 4
            for (int k = 0; k < planes; ++k)
                sum[k] = _mm512_add_epi32(sum[k], _mm512_madd_epi16(ch[k], wv));
        }
        const __m512i dv = _mm512_loadu_si512(divisor + j);
        const __m512 rv = _mm512_loadu_ps(rcp + j);
        #pragma GCC unroll 4
        for (int k = 0; k < planes; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(work + pitch * k + j),
                                _mm512_cvtepi32_epi16(Divide(sum[k], dv, rv, shift)));
    }
}

template <bool k1555>
KS_AVX512 void SmoothColumnLinearT(uint8_t* d, const uint16_t* a, const uint16_t* b, size_t pitch, uint32_t dw,
                                   uint32_t w) {
    constexpr int planes = k1555 ? 4 : 3;
    const __m512i wv = _mm512_set1_epi16(int16_t(uint16_t(w)));
    __m512i m[4];
    if (w == 0 || a == b) {
        for (uint32_t j = 0; j < dw; j += 32) {
            #pragma GCC unroll 4
            for (int k = 0; k < planes; ++k)
                m[k] = _mm512_loadu_si512(a + pitch * k + j);
            StorePixels(d, j, dw, Pack<k1555>(m));
        }
    } else if (w < 32768) {
        // a + floor((b − a)·w / 65536), the high product exact.
        for (uint32_t j = 0; j < dw; j += 32) {
            #pragma GCC unroll 4
            for (int k = 0; k < planes; ++k) {
                const __m512i va = _mm512_loadu_si512(a + pitch * k + j);
                m[k] = _mm512_add_epi16(va, _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_loadu_si512(b + pitch * k + j), va), wv));
            }
            StorePixels(d, j, dw, Pack<k1555>(m));
        }
    } else {
        // The signed high product with w − 65536 is short by b − a: b plus it.
        for (uint32_t j = 0; j < dw; j += 32) {
            #pragma GCC unroll 4
            for (int k = 0; k < planes; ++k) {
                const __m512i vb = _mm512_loadu_si512(b + pitch * k + j);
                m[k] = _mm512_add_epi16(vb, _mm512_mulhi_epi16(_mm512_sub_epi16(vb, _mm512_loadu_si512(a + pitch * k + j)), wv));
            }
            StorePixels(d, j, dw, Pack<k1555>(m));
        }
    }
}

template <bool k1555>
KS_AVX512 void SmoothColumnDivideT(uint8_t* d, const uint32_t* acc, size_t pitch, uint32_t dw, uint32_t weight) {
    constexpr int planes = k1555 ? 4 : 3;
    const int shift = ShiftOf(weight);
    const __m512i dv = _mm512_set1_epi32(int32_t(weight));
    const __m512 rv = _mm512_set1_ps(1.0f / float(weight));
    for (uint32_t j = 0; j < dw; j += 32) {
        __m512i m[4];
        #pragma GCC unroll 4
        for (int k = 0; k < planes; ++k) {
            const uint32_t* p = acc + pitch * k + j;
            const __m256i lo = _mm512_cvtepi32_epi16(Divide(_mm512_loadu_si512(p), dv, rv, shift));
            const __m256i hi = _mm512_cvtepi32_epi16(Divide(_mm512_loadu_si512(p + 16), dv, rv, shift));
            m[k] = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
        }
        StorePixels(d, j, dw, Pack<k1555>(m));
    }
}

template <bool k1555>
KS_AVX512 void SmoothColumnAreaT(uint8_t* d, const uint16_t* const* rows, const uint32_t* taps, uint32_t count,
                                 size_t pitch, uint32_t dw, uint32_t weight) {
    constexpr int planes = k1555 ? 4 : 3;
    const int shift = ShiftOf(weight);
    const __m512i dv = _mm512_set1_epi32(int32_t(weight));
    const __m512 rv = _mm512_set1_ps(1.0f / float(weight));
    // Rows in pairs, their weights as one 32-bit pair each (an odd last row
    // paired with nothing).
    __m512i w[4];
    for (uint32_t r = 0; r < count; r += 2)
        w[r / 2] = _mm512_set1_epi32(int32_t(taps[r] | (r + 1 < count ? taps[r + 1] : 0) << 16));
    const __m512i zero = _mm512_setzero_si512();
    for (uint32_t j = 0; j < dw; j += 32) {
        __m512i m[4];
#pragma GCC unroll 4
        for (int k = 0; k < planes; ++k) {
            const size_t at = pitch * k + j;
            __m512i lo = zero, hi = zero;
            for (uint32_t r = 0; r < count; r += 2) {
                const __m512i a = _mm512_loadu_si512(rows[r] + at);
                const __m512i b = r + 1 < count ? _mm512_loadu_si512(rows[r + 1] + at) : zero;
                // Lanes 0-3 and 4-7 of each 128-bit block, each beside its
                // partner, summed with the two weights.
                lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), w[r / 2]));
                hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), w[r / 2]));
            }
            // Packing the two halves puts every lane back in its place.
            m[k] = _mm512_packus_epi32(Divide(lo, dv, rv, shift), Divide(hi, dv, rv, shift));
        }
        StorePixels(d, j, dw, Pack<k1555>(m));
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

KS_AVX512 void SmoothRowLinear(uint16_t* work, size_t pitch, const uint8_t* s, uint32_t sw, uint32_t dw,
                                const uint32_t* base, const uint16_t* ia, const uint16_t* ib, const uint16_t* w,
                                bool argb1555) {
    if (argb1555)
        SmoothRowLinearT<true>(work, pitch, s, sw, dw, base, ia, ib, w);
    else
        SmoothRowLinearT<false>(work, pitch, s, sw, dw, base, ia, ib, w);
}

KS_AVX512 void SmoothRowArea(uint16_t* work, size_t pitch, const uint8_t* s, uint32_t sw, uint32_t dw,
                              const uint32_t* base, uint32_t pairs, const uint16_t* idx, const int16_t* wt,
                              const uint32_t* divisor, const float* rcp, int shift, bool argb1555) {
    if (argb1555)
        SmoothRowAreaT<true>(work, pitch, s, sw, dw, base, pairs, idx, wt, divisor, rcp, shift);
    else
        SmoothRowAreaT<false>(work, pitch, s, sw, dw, base, pairs, idx, wt, divisor, rcp, shift);
}

KS_AVX512 void SmoothColumnLinear(uint8_t* d, const uint16_t* a, const uint16_t* b, size_t pitch, uint32_t dw,
                                   uint32_t w, bool argb1555) {
    if (argb1555)
        SmoothColumnLinearT<true>(d, a, b, pitch, dw, w);
    else
        SmoothColumnLinearT<false>(d, a, b, pitch, dw, w);
}

KS_AVX512 void SmoothAccumulate(uint32_t* acc, const uint16_t* row, size_t lanes, uint32_t t, bool first) {
    const __m512i tv = _mm512_set1_epi16(int16_t(uint16_t(t)));
    for (size_t i = 0; i < lanes; i += 32) {
        const __m512i v = _mm512_mullo_epi16(_mm512_loadu_si512(row + i), tv);  // at most 255 × 256
        __m512i lo = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v));
        __m512i hi = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1));
        if (!first) {
            lo = _mm512_add_epi32(lo, _mm512_loadu_si512(acc + i));
            hi = _mm512_add_epi32(hi, _mm512_loadu_si512(acc + i + 16));
        }
        _mm512_storeu_si512(acc + i, lo);
        _mm512_storeu_si512(acc + i + 16, hi);
    }
}

KS_AVX512 void SmoothColumnDivide(uint8_t* d, const uint32_t* acc, size_t pitch, uint32_t dw, uint32_t weight,
                                   bool argb1555) {
    if (argb1555)
        SmoothColumnDivideT<true>(d, acc, pitch, dw, weight);
    else
        SmoothColumnDivideT<false>(d, acc, pitch, dw, weight);
}

KS_AVX512 void SmoothColumnArea(uint8_t* d, const uint16_t* const* rows, const uint32_t* taps, uint32_t count,
                                size_t pitch, uint32_t dw, uint32_t weight, bool argb1555) {
    if (argb1555)
        SmoothColumnAreaT<true>(d, rows, taps, count, pitch, dw, weight);
    else
        SmoothColumnAreaT<false>(d, rows, taps, count, pitch, dw, weight);
}

}  // namespace avx512
}  // namespace dimg
}  // namespace kevra
