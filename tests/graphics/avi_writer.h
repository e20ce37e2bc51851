// Test-side writer of uncompressed 24-bit AVI files (one video stream, BI_RGB, bottom-up rows).
#ifndef KS_TESTS_GRAPHICS_AVI_WRITER_H
#define KS_TESTS_GRAPHICS_AVI_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace kevra {
namespace testavi {

// The colour of pixel (x, y) of frame f, as 0xRRGGBB, for the generated movies:
// each frame a different pattern, so that the frame read back tells which it is.
uint32_t PatternColor(int f, int x, int y);

// The bytes of an AVI file with `frames` frames of width x height pixels in
// PatternColor, at `fps` frames per second.
std::vector<uint8_t> MakeAvi(int width, int height, int frames, int fps);

// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testavi
}  // namespace kevra

#endif
