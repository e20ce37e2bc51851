// Susie image plug-ins: libraries with the extension "spi" beside the
// program that decode picture formats the engine's own readers do not know.
// The usable ones are loaded once at start, offered every file the BMP, PNG
// and JPEG readers refused, and freed at the very end.
#ifndef KS_GRAPHICS_DSUSIE_H
#define KS_GRAPHICS_DSUSIE_H

#include <cstdint>

#include "base/dfile.h"
#include "image/dimage.h"

namespace kevra {

// What the engine reads of the BITMAPINFO a plug-in hands back.
struct DSusiePicture {
    int32_t width = 0;
    int32_t height = 0;        // rows, always positive
    uint32_t bitCount = 0;
    uint64_t rowBytes = 0;     // each row padded to 4 bytes
    uint64_t bitsSize = 0;     // rowBytes × height
};

// Checks a plug-in's BITMAPINFO of infoSize bytes before any of it reaches
// the system: a header of at least 40 bytes inside the block, width > 0, a
// height that is not 0 or INT32_MIN, 1, 4, 8, 16, 24 or 32 bits, BI_RGB (or
// BI_BITFIELDS at 16 and 32 bits), the colour table or masks inside the
// block, and a size the readers would accept. Sizes are 64-bit.
bool DSusieCheckInfo(const uint8_t* info, uint64_t infoSize, DSusiePicture& picture);

// Loads every usable "*.spi" file of the program's folder. Returns true.
bool DSusieInit();
// The same for one folder ("/" or "\" separated; the final separator may be
// left off); the plug-ins found are added to the list.
bool DSusieInitFolder(const char* folder);
// Frees every plug-in library and empties the list.
void DSusieExit();
// The number of plug-ins loaded.
int32_t DSusieGetCount();

// The last reader of DimgLoad: the first plug-in that takes the file (as it
// is, or behind a 128-byte MacBinary header) decodes it; the image becomes
// BGR24, rows top-down. False when no plug-in takes it or decoding fails.
bool DSusieLoad(DFile& file, DImage& image);

}  // namespace kevra

#endif
