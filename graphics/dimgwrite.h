// Image writers: a 24-bit BMP, an 8-bit-per-channel PNG and the engine's
// scrambled RNW wrapping of that PNG, from an image of any pixel format.
#ifndef KS_GRAPHICS_DIMGWRITE_H
#define KS_GRAPHICS_DIMGWRITE_H

#include "base/dfile.h"
#include "image/dimage.h"

namespace kevra {

// Writes the image as a 24-bit BMP (40-byte header, bottom row first) into
// the file, open for writing, from its start. False, after the log line
// "[DimgWriteBitmap] "<name>": Write Error", on a failed write; a file that
// already throws on failure gets the DExceptFile instead.
bool DimgWriteBitmap(DFile& file, const DImage& image);

// Writes the image as a PNG: RGBA when writeAlpha is on and the format has
// alpha (its alpha bytes as they are), RGB otherwise; zlib level 9. False,
// after "[DimgWritePNG] "<name>": Write Error", on failure.
bool DimgWritePNG(DFile& file, const DImage& image, bool writeAlpha);

// The same PNG scrambled inside an RNW file: every byte at offset k XORed
// with k mod 256, then the first 8 bytes replaced by the RNW tag. False,
// after "[DimgWriteRNW] "<name>": Write Error", on failure.
bool DimgWriteRNW(DFile& file, const DImage& image, bool writeAlpha);

}  // namespace kevra

#endif
