// Test support for the blitter: a plain reference written from the pixel
// tables (read to 8-bit R, G, B, A, then write), images laid over buffers with
// guard bands and padded rows, a small deterministic generator and a hash.
#ifndef KS_TESTS_BLIT_BLIT_SUPPORT_H
#define KS_TESTS_BLIT_BLIT_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "blit/dimgblt.h"
#include "image/dimage.h"
#include "tests/support/test_rng.h"

namespace blittest {

using namespace kevra;

enum Op { kConvert, kColor, kColorConstAlpha, kAlpha, kAlphaFromGreen, kOpCount };
extern const char* const kOpNames[kOpCount];
extern const char* const kFormatNames[8];

// Runs one dispatcher.
void Blit(Op op, DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                    uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg);

using kstest::Rng;

// FNV-1a, 64 bits.
inline uint64_t Fnv(uint64_t h, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

// ---- Reference pixel rules --------------------------------------------------
struct Px {
    int r, g, b, a;
};
Px RefRead(int format, const uint8_t* s);
void RefWrite(int format, uint8_t* d, Px c);
void RefPixel(Op op, int dstFormat, int srcFormat, uint8_t* d, const uint8_t* s, uint8_t arg);

// ---- Images over guarded buffers -------------------------------------------
// An image of the given format laid over a buffer with `guard` bytes on both
// sides and `pad` extra bytes after each row, top-down or bottom-up.
class TestImage {
  public:
    static constexpr size_t kGuard = 32;
    TestImage(int format, int width, int height, int pad, bool bottomUp);
    TestImage(const TestImage& other);  // copies the buffer, the same layout
    TestImage& operator=(const TestImage&) = delete;

    DImage& Image() { return *image_; }
    const DImage& Image() const { return *image_; }
    int Format() const { return format_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Bpp() const { return DpfBytesPerPixel(uint32_t(format_)); }
    bool BottomUp() const { return bottomUp_; }
    uint8_t* Pixel(int x, int y) { return image_->GetPixelAddress(x, y); }
    const uint8_t* Pixel(int x, int y) const { return image_->GetPixelAddress(x, y); }
    std::vector<uint8_t>& Buffer() { return buffer_; }
    const std::vector<uint8_t>& Buffer() const { return buffer_; }
    void Randomize(Rng& rng);
    // Bytes of the pixels only (row order top to bottom, no padding).
    std::vector<uint8_t> PixelBytes() const;

  private:
    void Attach();
    int format_, width_, height_, pad_;
    bool bottomUp_;
    std::vector<uint8_t> buffer_;
    std::unique_ptr<DMemImage> image_;
};

// The reference blit: clips with the library's clippers (tested on their
// own), then applies RefPixel to every destination pixel with the source read
// from `srcSnapshot` (a copy of the source taken before the blit).
void RefBlit(Op op, TestImage& dst, const TestImage& srcSnapshot, int32_t dx, int32_t dy,
                          uint32_t dw, uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                          uint8_t arg);

// The nearest-neighbour stepping written literally: the source index read by
// each of n destination pixels taken from m source pixels.
std::vector<uint32_t> RefSteps(uint32_t n, uint32_t m);

// A deterministic test card: gradients, every 16-bit word in turn, alpha ramps.
void FillTestCard(TestImage& image);

}  // namespace blittest

#endif
