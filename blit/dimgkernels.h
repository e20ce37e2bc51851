// Row kernels of the blitter built for wider instruction sets, and the choice
// of them at start-up (internal).
//
// Each kernel lives in a file compiled for its instruction set alone, and is
// called only when the processor has it; their results are those of the SSE2
// and scalar paths bit for bit. Nothing here is inline, so no code built for
// one set can stand in for another's.
#ifndef KS_BLIT_DIMGKERNELS_H
#define KS_BLIT_DIMGKERNELS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace kevra {
namespace dimg {

// Which wider kernels run: chosen from the processor when the program starts
// (DimgSetWideKernels in dimgblt.h narrows the choice for tests).
struct WideKernels {
    bool avx512 = false;  // AVX-512 F, BW and VL
    bool avx2 = false;
    bool ssse3 = false;
};
extern WideKernels g_wide;

// Processor features, as the processor and system report them.
bool CpuHasAvx2();
bool CpuHasAvx512Bw();  // F, BW and VL, with the system saving their state
bool CpuHasSsse3();

namespace avx2 {
// n >= 64 bytes between rows that do not overlap.
void CopyBytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n);
// 32-bit pixels (red in byte 0 when kRedLow, else byte 2) to RGB565: returns
// the number of pixels done, a multiple of 16.
size_t Row32To565RedLow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w);
size_t Row32To565RedHigh(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w);
// Three-byte pixels (blue first when bgr) to RGB565 or ARGB1555, alpha byte
// `alpha` (its bit 15 in ARGB1555), and 16-bit pixels back to three bytes:
// return the number of pixels done, a multiple of 16.
size_t Row24To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, bool argb1555,
                                  uint32_t alpha);
size_t Row16To24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, bool argb1555);
}  // namespace avx2

namespace ssse3 {
// The vector part of a row of w pixels (as dimgsimd.h's Row does it), by
// operation kind × 64 + destination code × 8 + source code; entries exist for
// the pairs with an RGB24 or BGR24 side (null elsewhere). Returns the number
// of pixels done; the caller finishes the row.
using RowFn = size_t (*)(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg);
extern const std::array<RowFn, 5 * 64> kRows24;
}  // namespace ssse3

}  // namespace dimg
}  // namespace kevra

#endif
