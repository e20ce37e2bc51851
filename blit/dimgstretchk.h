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

}  // namespace avx512
}  // namespace dimg
}  // namespace kevra

#endif
