// Anti-aliased glyphs: the coverage record of one character and the portable
// steps around it (grey levels scaled to the output depth, 1-bit outlines
// expanded, coverage written into an alpha channel). The GDI side that fetches
// outlines is DAACharSet (daacharset.h, Windows only).
//
// Coverage runs 0 … 2^outputBits − 1, one byte per pixel, rows top-down and
// pitch bytes apart. Every step clamps: a level above the input's top becomes
// the output's top, and an alpha plane receives 31 − min(coverage, 31), so a
// glyph of the wrong depth can never write a blend level above 31 into a 2D
// alpha plane (the pixel HAL indexes its tables with that level).
#ifndef KS_GRAPHICS_DAAGLYPH_H
#define KS_GRAPHICS_DAAGLYPH_H

#include <cstdint>
#include <vector>

#include "base/dobject.h"

namespace kevra {

struct DAAGlyph {
    std::vector<uint8_t> bits;  // coverage, pitch bytes a row
    DPoint size;                // black box width and height
    int32_t pitch = 0;          // (width + 3) & ~3; 1 without black box; 0 never rendered
    DPoint origin;              // black box offset from the pen and below the cell top
    DPoint advance;             // ABC width sum and line height
};

// The float factor (2^outputBits − 1) / 2^inputBits, in single precision.
float DaaScaleFactor(int32_t inputBits, int32_t outputBits);

// One grey level scaled: v × scale rounded to nearest, halves to even, then
// clamped to maxOut (levels above the input's top cannot overflow the byte).
uint8_t DaaScaleLevel(uint32_t level, float scale, uint32_t maxOut);

// Scales a w × h block of grey levels in place (rows pitch bytes apart).
void DaaScaleGrey(uint8_t* bits, int32_t pitch, int32_t width, int32_t height, float scale,
                  uint32_t maxOut);

// Expands GDI's 1-bit rows (⌈width / 32⌉ × 4 bytes apart, most significant
// bit first) into coverage: set pixels become maxOut, clear ones 0.
void DaaExpandBitmap(const uint8_t* source, int32_t width, int32_t height, uint8_t* dest,
                     int32_t destPitch, uint8_t maxOut);

// The three coverage blits. (x, y) receives the black box's top-left pixel;
// the glyph is cut at every edge of the destination, which is width × height
// pixels with rows pitch bytes apart. Nothing outside it is read or written.
void DaaPutAlpha32(const DAAGlyph& glyph, uint8_t* dest, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t pitch);
void DaaPutAlpha4444(const DAAGlyph& glyph, uint8_t* dest, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t pitch);
void DaaPutAlphaPlane(const DAAGlyph& glyph, uint8_t* plane, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t pitch);

}  // namespace kevra

#endif
