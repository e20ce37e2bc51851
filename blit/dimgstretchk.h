// Row kernels of the 16-bit stretches built for AVX-512 (internal).
//
// They live in a file compiled for AVX-512 F, BW and VL alone and are called
// only where dimg::g_wide.avx512 says the processor has them; their results
// are the plain loops' of dimgstretch.cpp bit for bit.
#ifndef KS_BLIT_DIMGSTRETCHK_H
#define KS_BLIT_DIMGSTRETCHK_H

#include <cstddef>
#include <cstdint>

namespace kevra {
namespace dimg {
namespace avx512 {

// A destination row of dw 16-bit pixels picked from a source row of sw
// pixels: chunk c (destination pixels 32c … 32c + 31) takes source pixels
// base[c] + idx[32c + k], every idx below 64. Nothing past pixel sw − 1 of
// the source or dw − 1 of the destination is touched; the first `whole`
// chunks are known to have all 64 window pixels and all 32 destination
// pixels inside the rows. Their windows in row `next` (the next source row
// wanted) are prefetched.
void PickRow16(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t sw, uint32_t dw,
                              const uint32_t* base, const uint16_t* idx, uint32_t whole, const uint8_t* next);

// The smooth stretches. A work row holds one plane of 16-bit lanes per
// channel (R, G, B, and A for ARGB1555), `pitch` lanes apart, pitch a
// multiple of 32; every kernel may read and write the whole of each plane.
//
// Growing rows: work pixel j mixes source pixels base[j / 32] + ia[j] and
// base[j / 32] + ib[j] (both below base + 64) with the 16-bit weight w[j].
void SmoothRowLinear(uint16_t* work, size_t pitch, const uint8_t* s, uint32_t sw, uint32_t dw,
                                          const uint32_t* base, const uint16_t* ia, const uint16_t* ib, const uint16_t* w,
                                          bool argb1555);
// Shrinking rows, 16 work pixels a chunk: for pair p of chunk c, lanes
// (c · pairs + p) · 32 + 2k and + 1 of idx and wt hold two source pixels of
// work pixel 16c + k (from base[c], below base[c] + 64) and their weights;
// the sum is divided by divisor[j] (rcp[j] its reciprocal), or shifted right
// where shift >= 0. Every sum is at most 255 × its divisor < 2^31.
void SmoothRowArea(uint16_t* work, size_t pitch, const uint8_t* s, uint32_t sw, uint32_t dw,
                                      const uint32_t* base, uint32_t pairs, const uint16_t* idx, const int16_t* wt,
                                      const uint32_t* divisor, const float* rcp, int shift, bool argb1555);
// Growing columns: the destination row of dw pixels from work rows a and b
// mixed with weight w.
void SmoothColumnLinear(uint8_t* d, const uint16_t* a, const uint16_t* b, size_t pitch, uint32_t dw, uint32_t w,
                                                bool argb1555);
// Shrinking columns, all `count` (1 … 8) weighted work rows at hand: the
// destination row from the rows times their taps, summed and divided by
// weight (every sum at most 255 × weight < 2^31).
void SmoothColumnArea(uint8_t* d, const uint16_t* const* rows, const uint32_t* taps, uint32_t count, size_t pitch,
                                            uint32_t dw, uint32_t weight, bool argb1555);
// Otherwise: acc (32-bit lanes) = t × row, added to acc unless `first`;
// then the destination row from acc divided by weight.
void SmoothAccumulate(uint32_t* acc, const uint16_t* row, size_t lanes, uint32_t t, bool first);
void SmoothColumnDivide(uint8_t* d, const uint32_t* acc, size_t pitch, uint32_t dw, uint32_t weight,
                                                bool argb1555);

}  // namespace avx512
}  // namespace dimg
}  // namespace kevra

#endif
