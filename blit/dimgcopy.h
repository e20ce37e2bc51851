// Copies of rows that do not overlap, in 32-byte moves with AVX2 or 16-byte
// ones (internal). Their speed does not depend on how the two rows lie against
// 32- or 64-byte boundaries, which the C library's wider copies are sensitive
// to.
#ifndef KS_BLIT_DIMGCOPY_H
#define KS_BLIT_DIMGCOPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blit/dimgkernels.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace kevra {
namespace dimg {

// A row of w 16-bit pixels picked unchanged from s at the pixel indices cols:
// four gathered into one 8-byte store, or, where every step is two pixels
// (`halving`), the even pixels of sixteen source pixels packed into eight.
void RowPick16(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w,
                              bool halving);

inline void CopyRow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
#if defined(__SSE2__) || defined(_M_X64)
    if (n >= 64 && g_wide.avx2) {
        avx2::CopyBytes(d, s, n);
        return;
    }
    if (n >= 64) {
        // Whole 64-byte blocks, then the last 64 bytes (which may cover some
        // already copied again).
        using V = __m128i;
        auto block = [&](size_t i) {
            const V a = _mm_loadu_si128(reinterpret_cast<const V*>(s + i));
            const V b = _mm_loadu_si128(reinterpret_cast<const V*>(s + i + 16));
            const V c = _mm_loadu_si128(reinterpret_cast<const V*>(s + i + 32));
            const V e = _mm_loadu_si128(reinterpret_cast<const V*>(s + i + 48));
            _mm_storeu_si128(reinterpret_cast<V*>(d + i), a);
            _mm_storeu_si128(reinterpret_cast<V*>(d + i + 16), b);
            _mm_storeu_si128(reinterpret_cast<V*>(d + i + 32), c);
            _mm_storeu_si128(reinterpret_cast<V*>(d + i + 48), e);
        };
        for (size_t i = 0; i + 64 < n; i += 64)
            block(i);
        block(n - 64);
        return;
    }
#endif
    std::memcpy(d, s, n);
}

}  // namespace dimg
}  // namespace kevra

#endif
