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
    bool avx512vbmi = false;  // AVX-512 F, BW, VL and VBMI
    bool avx512 = false;      // AVX-512 F, BW and VL
    bool avx2 = false;
    bool ssse3 = false;
};
extern WideKernels g_wide;

// Processor features, as the processor and system report them.
bool CpuHasAvx2();
bool CpuHasAvx512Bw();  // F, BW and VL, with the system saving their state
bool CpuHasAvx512Vbmi();  // those and VBMI
bool CpuHasSsse3();

// Operation kinds as the row kernels number them (the order of the rules in
// dimgblt.cpp), and the 16-bit destination formats.
enum RowKind : int { kRowConvert, kRowColor, kRowColorConstAlpha, kRowAlpha, kRowAlphaFromGreen };
enum Dst16 : int { kDst565, kDst1555, kDst4444 };

// Each row kernel returns the number of pixels it did from the start of the
// row (a multiple of its block); the caller finishes the row. Nothing is read
// or written outside the row's own pixels.
namespace avx2 {
// n >= 64 bytes between rows that do not overlap.
void CopyBytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n);
// 32-bit pixels (red in byte 0 when kRedLow, else byte 2) to RGB565.
size_t Row32To565RedLow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w);
size_t Row32To565RedHigh(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w);
// 32-bit pixels (red in byte 0 when redLow) to ARGB1555 or ARGB4444, under
// any operation kind.
size_t Row32To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool redLow, Dst16 dst,
                 RowKind kind, uint32_t arg);
// Three-byte pixels (blue first when bgr) to 16-bit pixels: converting, with
// the constant alpha `arg`, or the colour alone.
size_t Row24To16(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, Dst16 dst,
                 RowKind kind, uint32_t arg);
// RGB565 or ARGB1555 to three-byte pixels (blue first when bgr).
size_t Row16To24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, bool argb1555);
// Three-byte pixels to 32-bit ones under any operation kind; `swap` when red
// sits at opposite ends of the pixel on the two sides.
size_t Row24To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool swap, RowKind kind,
                 uint32_t arg);
// 32-bit pixels to 32-bit ones under the operations other than a plain copy;
// `swap` when red sits at opposite ends of the pixel on the two sides.
size_t Row32To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool swap, RowKind kind,
                 uint32_t arg);
// RGB565, ARGB1555 or ARGB4444 (`src`) to 32-bit pixels (red in byte 0 when
// redLow): converting, with the constant alpha `arg`, or the colour alone.
size_t Row16To32(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, Dst16 src, bool redLow,
                 RowKind kind, uint32_t arg);
// YCbCr24 to RGB24 (BGR24 when bgr) by integer arithmetic that gives the
// conversion tables' results exactly.
size_t RowYccTo24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr);
// 32-bit pixels picked from a row of n pixels at the columns cols[0 .. w - 1]
// (each below n).
size_t Pick32(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w, size_t n);
}  // namespace avx2

namespace avx512 {
// As the AVX2 kernels of the same names, 32 pixels at a time (Pick32: 16).
size_t RowYccTo24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr);
size_t Pick32(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w, size_t n);
// The same with the byte permutes of AVX-512 VBMI, and three-byte pixels to
// 16-bit ones as avx2::Row24To16 does them.
size_t RowYccTo24Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr);
size_t Row24To16Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, Dst16 dst,
                     RowKind kind, uint32_t arg);
// Three-byte pixels picked from a row of n at cols[0 .. w - 1] and widened to
// 32-bit ones of alpha `alpha` (red and blue exchanged when swap), for
// enlargements: stops at the first block of sixteen it cannot do.
size_t Pick24To32Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w,
                      size_t n, bool swap, uint32_t alpha);
}  // namespace avx512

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
