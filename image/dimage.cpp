// The image class and its kinds: memory, DIB and view images.
#include "image/dimage.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace kevra {
namespace {

constexpr uint64_t kInt32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

uint64_t DefaultPitch(uint64_t rowBytes) { return (rowBytes + 3) & ~uint64_t(3); }

}  // namespace

DImage::~DImage() = default;

DMemImage::~DMemImage() { Free(); }

bool DMemImage::Create(uint32_t width, uint32_t height, uint32_t pitch, uint32_t format) {
    // Everything is decided on locals first: a refused call leaves the image
    // exactly as it was (its pixel size always matches its block).
    if (width == 0 || height == 0 || format > 7)
        return false;
    const int32_t bits = DpfBitsPerPixel(format);
    const int32_t bpp = (bits + 7) / 8;
    // Sizes are reported as int32 and every address is computed from them, so
    // anything that does not fit is refused rather than wrapped.
    const uint64_t rowBytes = uint64_t(width) * uint64_t(bpp);
    uint64_t usePitch = pitch == 0 ? DefaultPitch(rowBytes) : pitch;
    if (rowBytes > usePitch)
        return false;
    if (width > kInt32Max || height > kInt32Max || usePitch > kInt32Max)
        return false;
    if (pixels_ && int64_t(height) == height_ && int64_t(usePitch) == pitch_) {
        width_ = int32_t(width);
        bitsPerPixel_ = bits;
        bytesPerPixel_ = bpp;
        format_ = int32_t(format);
        return true;
    }
    if (pixels_)
        return false;
    const uint64_t total = uint64_t(height) * usePitch + 16;
    if (total > uint64_t(std::numeric_limits<ptrdiff_t>::max()))
        throw std::bad_alloc();
    DRefPtr<uint8_t> block;
    block.Create(size_t(total));
    // New pixels are black (and alpha 0): nothing stale can show or be written.
    std::memset(block.Get(), 0, size_t(total));
    // The first pixel lies 1 to 16 bytes in, on a 16-byte boundary.
    const uintptr_t start = reinterpret_cast<uintptr_t>(block.Get());
    pixels_ = block.Offset(ptrdiff_t(16 - start % 16));
    height_ = int32_t(height);
    bitsPerPixel_ = bits;
    bytesPerPixel_ = bpp;
    width_ = int32_t(width);
    pitch_ = int32_t(usePitch);
    format_ = int32_t(format);
    return true;
}

bool DMemImage::AttachMemory(const DRefPtr<uint8_t>& pixels, uint32_t width, uint32_t height,
                             uint32_t pitch, uint32_t format) {
    // A view must name memory and its rows must fit their pitch, or a blit
    // into it would write outside the caller's buffer.
    if (!pixels || width == 0 || height == 0 || format > 7)
        return false;
    const int32_t bits = DpfBitsPerPixel(format);
    const int32_t bpp = (bits + 7) / 8;
    const uint64_t rowBytes = uint64_t(width) * uint64_t(bpp);
    const uint64_t usePitch = pitch == 0 ? DefaultPitch(rowBytes) : pitch;
    if (rowBytes > usePitch)
        return false;
    if (width > kInt32Max || height > kInt32Max || usePitch > kInt32Max)
        return false;
    pixels_ = pixels;
    width_ = int32_t(width);
    bitsPerPixel_ = bits;
    pitch_ = int32_t(usePitch);
    bytesPerPixel_ = bpp;
    height_ = int32_t(height);
    format_ = int32_t(format);
    return true;
}

bool DMemImage::Free() {
    if (!pixels_)
        return false;
    pixels_.Release();
    width_ = height_ = pitch_ = bitsPerPixel_ = bytesPerPixel_ = 0;
    return true;
}

const uint8_t* DMemImage::GetAddress(const uint8_t* rowZero, int32_t x, int32_t y) const {
    return rowZero + ptrdiff_t(x) * bytesPerPixel_ + ptrdiff_t(y) * RowStep();
}
uint8_t* DMemImage::GetAddress(uint8_t* rowZero, int32_t x, int32_t y) {
    return rowZero + ptrdiff_t(x) * bytesPerPixel_ + ptrdiff_t(y) * RowStep();
}
const uint8_t* DMemImage::GetPixelAddress(int32_t x, int32_t y) const {
    return GetAddress(Lock(), x, y);
}
uint8_t* DMemImage::GetPixelAddress(int32_t x, int32_t y) { return GetAddress(Lock(), x, y); }
const uint8_t* DMemImage::OffsetRows(const uint8_t* p, int32_t n) const {
    return p + ptrdiff_t(n) * RowStep();
}
uint8_t* DMemImage::OffsetRows(uint8_t* p, int32_t n) { return p + ptrdiff_t(n) * RowStep(); }
const uint8_t* DMemImage::NextRow(const uint8_t* p) const { return p + RowStep(); }
uint8_t* DMemImage::NextRow(uint8_t* p) { return p + RowStep(); }
const uint8_t* DMemImage::Lock() const {
    return pixels_ ? pixels_.Get() + RowZeroOffset() : nullptr;
}
uint8_t* DMemImage::Lock() { return pixels_ ? pixels_.Get() + RowZeroOffset() : nullptr; }

}  // namespace kevra
