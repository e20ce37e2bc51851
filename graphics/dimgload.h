// Image loading: DimgLoad offers an open file to the BMP, the PNG (with the
// engine's RNW wrapping), the JPEG reader and the Susie plug-ins in turn; the
// first that succeeds fills the image.
#ifndef KS_GRAPHICS_DIMGLOAD_H
#define KS_GRAPHICS_DIMGLOAD_H

#include <cstdint>

#include "base/dfile.h"
#include "image/dimage.h"

namespace kevra {

// The largest picture any reader accepts, checked from the file's header
// before anything is allocated: each side at most 32767 pixels and at most
// 2^26 pixels in all (256 MiB as RGBA32).
constexpr uint32_t kDimgMaxSide = 32767;
constexpr uint64_t kDimgMaxPixels = uint64_t(1) << 26;
bool DimgSizeAllowed(uint64_t width, uint64_t height);

// Loads the file (open for reading, read from its start) into the empty
// image. False, after the log line "[DimgLoad] "<name>": Load Error", when
// no reader takes the file.
bool DimgLoad(DFile& file, DImage& image);

// The readers. Each moves to the start of the file first, and answers false
// for content it does not take; a reader that fails may leave the image
// created (the caller discards it).
//   BMP: 8, 24 or 32 bits, BI_RGB or BI_BITFIELDS, 40-byte, V4 or V5 header,
//        either row order; output RGBA32, alpha 255 but for 32-bit files.
//   PNG/RNW: output RGBA32 with alpha inverted (255 - alpha) when the file
//        has alpha or a tRNS chunk, RGB24 otherwise.
//   JPEG: RGB24 through the floating-point inverse DCT.
bool DimgLoadBitmap(DFile& file, DImage& image);
bool DimgLoadPNG(DFile& file, DImage& image);
bool DimgLoadJPEG(DFile& file, DImage& image);

}  // namespace kevra

#endif
