// Image files made at test time: BMP files of every layout the reader takes
// (and some it refuses), PNG files through libpng's writer, RNW wrappings of
// them, and JPEG files through libjpeg's compressor.
#ifndef KS_TESTS_GRAPHICS_IMAGE_FIXTURES_H
#define KS_TESTS_GRAPHICS_IMAGE_FIXTURES_H

#include <cstdint>
#include <vector>

#include "base/dfile.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// The colour of pixel (x, y) of every generated picture: R, G, B, A.
void Colour(int x, int y, uint8_t out[4]);

struct BmpSpec {
    int width = 3, height = 2;
    bool topDown = false;
    int bits = 24;            // 8, 24 or 32 (or others, for refusals)
    uint32_t compression = 0; // 0 BI_RGB, 3 BI_BITFIELDS, others for refusals
    uint32_t headerSize = 40; // 12, 40, 108 or 124
    uint32_t clrUsed = 0;     // 8-bit: palette entries written (0 means 256)
    uint32_t gap = 0;         // bytes between the palette or masks and the rows (bfOffBits says so)
};
// An 8-bit file's pixel (x, y) is palette index (x + 3y) mod entries; entry
// i has the colour Colour(i, 7) (alpha 255).
Bytes MakeBmp(const BmpSpec& layout);
// The expected RGBA of pixel (x, y) of MakeBmp(layout).
void BmpPixel(const BmpSpec& layout, int x, int y, uint8_t out[4]);

// A PNG of Colour() reduced to the colour type and depth; grey pictures use
// the green value. tRNS marks the colour of pixel (0, 0) transparent.
Bytes MakePng(int width, int height, int colourType, int depth, bool interlaced, bool tRNS);
// The RNW wrapping of a PNG file, scrambled or plain.
Bytes MakeRnw(const Bytes& png, bool scrambled);

// A JPEG of Colour(): 3 components (or 1 for grey, 4 for CMYK).
Bytes MakeJpeg(int width, int height, int components, bool progressive, int quality = 90);
// The reference decode of a JPEG as RGB24 rows with the floating-point IDCT.
bool DecodeJpegRef(const Bytes& jpeg, int& width, int& height, Bytes& rgb);

// A readable memory DFile holding the bytes (an empty file when there are none).
void ToFile(kevra::DFile& file, const Bytes& bytes, const char* name = "image");

}  // namespace fixtures

#endif
