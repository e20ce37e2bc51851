// The software blitter: rectangle blits between the eight pixel formats.
//
// Five operations, one dispatcher each; each dispatcher reads both formats,
// locks both images and runs the cell of the (destination, source) pair. A
// cell clips both rectangles, then copies unscaled when the clipped sizes are
// equal and with nearest-neighbour stepping otherwise. Widths and heights are
// unsigned: a negative width reads as a very large one and is cut at the
// image's edge.
//
// A source and destination that share memory behave as if the whole source
// rectangle were read before anything is written.
#ifndef KS_BLIT_DIMGBLT_H
#define KS_BLIT_DIMGBLT_H

#include <cstdint>

#include "image/dimage.h"

namespace kevra {

// Operation objects: they only name the operation and carry no data.
namespace DimgBltOp {
struct Convert {};          // colour and alpha (alpha 255 from sources without it)
struct Color {};            // colour only; destination alpha kept
struct ColorConstAlpha {};  // colour and the constant alpha in the operation argument
struct Alpha {};            // only the source's alpha
struct AlphaFromGreen {};   // only an alpha taken from the source's green
}  // namespace DimgBltOp

// ---- Dispatchers -----------------------------------------------------------
// (destination, source, destination x, y, width, height, source x, y, width,
// height, 8-bit operation argument, operation object). A format code above 7
// on either image returns before anything is locked.
void DimgBltConvert(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                        uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                                        uint8_t arg = 0, DimgBltOp::Convert = {});
void DimgBltColor(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                    uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg = 0,
                                    DimgBltOp::Color = {});
void DimgBltColorConstAlpha(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                                        uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                                                        uint8_t alpha, DimgBltOp::ColorConstAlpha = {});
void DimgBltAlpha(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                    uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg = 0,
                                    DimgBltOp::Alpha = {});
void DimgBltAlphaFromGreen(DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                                                      uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                                                      uint8_t arg = 0, DimgBltOp::AlphaFromGreen = {});

// ---- Same-size forms -------------------------------------------------------
// (destination, source, width, height, destination x, y, source x, y, argument)
void DimgCopyConvert(DImage& dst, const DImage& src, uint32_t w, uint32_t h, int32_t dx,
                                          int32_t dy, int32_t sx, int32_t sy, uint8_t arg = 0);
void DimgCopyColor(DImage& dst, const DImage& src, uint32_t w, uint32_t h, int32_t dx,
                                      int32_t dy, int32_t sx, int32_t sy, uint8_t arg = 0);
void DimgCopyColorConstAlpha(DImage& dst, const DImage& src, uint32_t w, uint32_t h,
                                                          int32_t dx, int32_t dy, int32_t sx, int32_t sy, uint8_t alpha);
void DimgCopyAlpha(DImage& dst, const DImage& src, uint32_t w, uint32_t h, int32_t dx,
                                      int32_t dy, int32_t sx, int32_t sy, uint8_t arg = 0);

// ---- Cells called from outside the dispatchers -----------------------------
// The 16-bit copy cell: row-0 addresses as Lock returned them, both rectangles.
void DimgBltCopy16(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                      uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy,
                                      uint32_t sw, uint32_t sh, uint8_t arg = 0);
// The unscaled path of DimgBltCopy16 on its own.
void DimgCopyRows16(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy,
                                        const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy, uint32_t w,
                                        uint32_t h, uint8_t arg = 0);

// ---- Row kernels -------------------------------------------------------------
// Tests: whether the blitter may use the row kernels of the wider instruction
// sets the processor has (the default), or only its SSE2 and scalar paths,
// whose results those kernels give bit for bit.
void DimgSetWideKernels(bool on);
// Tests: limits the row kernels to those of `widest` and the narrower sets
// the processor has. Returns false, changing nothing, where the processor
// lacks `widest`.
enum class DimgKernelSet { kSse2, kSsse3, kAvx2, kAvx512, kAvx512Vbmi };
bool DimgLimitWideKernels(DimgKernelSet widest);

// ---- Clipping --------------------------------------------------------------
// Each changes its arguments in place. The arithmetic runs in 64 bits, and a
// result that would not lie inside the image(s) comes back with width and
// height 0, so nothing is drawn from it.
void DimgClipRect(int32_t imageWidth, int32_t imageHeight, int32_t& x, int32_t& y,
                                    uint32_t& width, uint32_t& height);
void DimgClipCopy(int32_t dstImageWidth, int32_t dstImageHeight, int32_t& dx, int32_t& dy,
                                    uint32_t& w, uint32_t& h, int32_t& sx, int32_t& sy, int32_t srcImageWidth,
                                    int32_t srcImageHeight);
void DimgClipStretch(int32_t& dx, int32_t& dy, uint32_t& dw, uint32_t& dh, int32_t dstImageWidth,
                                          int32_t dstImageHeight, int32_t& sx, int32_t& sy, uint32_t& sw,
                                          uint32_t& sh, int32_t srcImageWidth, int32_t srcImageHeight);

// The same clips for Draw-mode calls whose sizes arrive in signed integers:
// a size is read as unsigned, as the drawing calls give it, so a negative one
// is very large and cut at the edge. Each returns whether anything is left.
bool DimgClipRectUnsigned(int32_t imageWidth, int32_t imageHeight, int32_t& x, int32_t& y,
                          int32_t& width, int32_t& height);
bool DimgClipCopyUnsigned(int32_t dstImageWidth, int32_t dstImageHeight, int32_t& dx, int32_t& dy,
                          int32_t& w, int32_t& h, int32_t& sx, int32_t& sy, int32_t srcImageWidth,
                          int32_t srcImageHeight);

// The clips for the TSS unit's calls, whose sizes are signed: a width or
// height of 0 or less draws nothing. Each returns whether anything is left.
bool DimgClipRectSigned(int32_t imageWidth, int32_t imageHeight, int32_t& x, int32_t& y,
                        int32_t& width, int32_t& height);
bool DimgClipCopySigned(int32_t dstImageWidth, int32_t dstImageHeight, int32_t& dx, int32_t& dy,
                        int32_t& w, int32_t& h, int32_t& sx, int32_t& sy, int32_t srcImageWidth,
                        int32_t srcImageHeight);

// ---- YCbCr -----------------------------------------------------------------
// The thirteen conversion tables. The upper group is scaled by 128; red from
// Cr and blue from Cb are in pixel units.
struct DimgYCbCrTables {
    int32_t yFromR[256], yFromG[256], yFromB[256];
    int32_t crFromR[256], crFromG[256], crFromB[256];
    int32_t cbFromR[256], cbFromG[256], cbFromB[256];
    int32_t rFromCr[256], gFromCr[256], gFromCb[256], bFromCb[256];
};
// The tables are built at compile time; this only reports that they are ready.
bool DimgInitYCbCrTables();
const DimgYCbCrTables& DimgGetYCbCrTables();

uint8_t DimgYFromRGB(uint8_t r, uint8_t g, uint8_t b);
uint8_t DimgCrFromRGB(uint8_t r, uint8_t g, uint8_t b);
uint8_t DimgCbFromRGB(uint8_t r, uint8_t g, uint8_t b);
uint8_t DimgGreenFromYCbCr(uint8_t cr, uint8_t cb, uint8_t y);

}  // namespace kevra

#endif
