// Image interface and the memory-backed images.
//
// Every rectangle of pixels is seen through DImage: its size, pixel format,
// the distance between rows and the address of any pixel. DMemImage owns a
// 16-byte aligned block with rows top-down; DDibImage stores rows bottom-up
// (row 0 last in memory); the two views lay the same address rules over
// memory owned by someone else. No kind needs real locking: Lock returns the
// address of pixel (0, 0) and Unlock does nothing.
#ifndef KS_IMAGE_DIMAGE_H
#define KS_IMAGE_DIMAGE_H

#include <cstddef>
#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

// Pixel format codes. Codes are unsigned; anything above 7 is no format.
enum DPixelFormat : int32_t {
    DPF_RGBA32 = 0,    // bytes R, G, B, A
    DPF_RGB24 = 1,     // bytes R, G, B
    DPF_BGRA32 = 2,    // bytes B, G, R, A
    DPF_BGR24 = 3,     // bytes B, G, R
    DPF_ARGB1555 = 4,  // word: A 15, R 10-14, G 5-9, B 0-4
    DPF_ARGB4444 = 5,  // word: A 12-15, R 8-11, G 4-7, B 0-3
    DPF_RGB565 = 6,    // word: R 11-15, G 5-10, B 0-4
    DPF_YCbCr24 = 7,   // bytes Y, Cr, Cb
};
constexpr uint32_t kDpfCount = 8;

// Bits per pixel of a format code, 0 for a code above 7.
constexpr int32_t DpfBitsPerPixel(uint32_t format) {
    return format > 7                     ? 0
           : (format == 0 || format == 2) ? 32
           : (format >= 4 && format <= 6) ? 16
                                          : 24;
}
constexpr int32_t DpfBytesPerPixel(uint32_t format) { return (DpfBitsPerPixel(format) + 7) / 8; }
constexpr bool DpfHasAlpha(uint32_t format) {
    return format == DPF_RGBA32 || format == DPF_BGRA32 || format == DPF_ARGB1555 ||
           format == DPF_ARGB4444;
}

class DImage : public DObject {
public:
    ~DImage() override;

    virtual bool Create(uint32_t width, uint32_t height, uint32_t pitch, uint32_t format) = 0;
    bool Create(uint32_t width, uint32_t height, uint32_t format) {
        return Create(width, height, 0, format);
    }
    virtual bool Free() = 0;

    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetPitch() const = 0;
    virtual int32_t GetBitsPerPixel() const = 0;
    virtual int32_t GetBytesPerPixel() const = 0;
    virtual int32_t GetFormat() const = 0;

    // Address of pixel (x, y) counted from a row-0 address that Lock gave.
    virtual const uint8_t* GetAddress(const uint8_t* rowZero, int32_t x, int32_t y) const = 0;
    virtual uint8_t* GetAddress(uint8_t* rowZero, int32_t x, int32_t y) = 0;
    // Address of pixel (x, y) of the image's own memory.
    virtual const uint8_t* GetPixelAddress(int32_t x, int32_t y) const = 0;
    virtual uint8_t* GetPixelAddress(int32_t x, int32_t y) = 0;
    // The address n rows further down the image (towards larger row numbers).
    virtual const uint8_t* OffsetRows(const uint8_t* p, int32_t n) const = 0;
    virtual uint8_t* OffsetRows(uint8_t* p, int32_t n) = 0;
    virtual const uint8_t* NextRow(const uint8_t* p) const = 0;
    virtual uint8_t* NextRow(uint8_t* p) = 0;

    const uint8_t* GetBits() const { return Lock(); }
    uint8_t* GetBits() { return Lock(); }
    const uint8_t* GetMemory() const { return LockMemory(); }
    uint8_t* GetMemory() { return LockMemory(); }

    // Address of pixel (0, 0).
    virtual const uint8_t* Lock() const = 0;
    virtual uint8_t* Lock() = 0;
    // Lowest address of the pixel memory.
    virtual const uint8_t* LockMemory() const = 0;
    virtual uint8_t* LockMemory() = 0;
    virtual void Unlock() const = 0;
};

// Top-down image over an owned, 16-byte aligned block.
class DMemImage : public DImage {
public:
    DMemImage() = default;
    ~DMemImage() override;
    DMemImage(const DMemImage&) = delete;
    DMemImage& operator=(const DMemImage&) = delete;

    using DImage::Create;
    bool Create(uint32_t width, uint32_t height, uint32_t pitch, uint32_t format) override;
    bool Free() override;

    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    int32_t GetPitch() const override { return pitch_; }
    int32_t GetBitsPerPixel() const override { return bitsPerPixel_; }
    int32_t GetBytesPerPixel() const override { return bytesPerPixel_; }
    int32_t GetFormat() const override { return format_; }

    const uint8_t* GetAddress(const uint8_t* rowZero, int32_t x, int32_t y) const override;
    uint8_t* GetAddress(uint8_t* rowZero, int32_t x, int32_t y) override;
    const uint8_t* GetPixelAddress(int32_t x, int32_t y) const override;
    uint8_t* GetPixelAddress(int32_t x, int32_t y) override;
    const uint8_t* OffsetRows(const uint8_t* p, int32_t n) const override;
    uint8_t* OffsetRows(uint8_t* p, int32_t n) override;
    const uint8_t* NextRow(const uint8_t* p) const override;
    uint8_t* NextRow(uint8_t* p) override;

    const uint8_t* Lock() const override;
    uint8_t* Lock() override;
    const uint8_t* LockMemory() const override { return pixels_.Get(); }
    uint8_t* LockMemory() override { return pixels_.Get(); }
    void Unlock() const override {}

protected:
    // Signed distance in bytes from row 0 to row y: y·pitch top-down, −y·pitch bottom-up.
    virtual ptrdiff_t RowStep() const { return pitch_; }
    // Byte offset of row 0 from the lowest pixel address.
    ptrdiff_t RowZeroOffset() const {
        return RowStep() < 0 ? static_cast<ptrdiff_t>(height_ - 1) * pitch_ : 0;
    }
    // Shares the pixel reference of a view (as a rule an unowned one).
    bool AttachMemory(const DRefPtr<uint8_t>& pixels, uint32_t width, uint32_t height,
                      uint32_t pitch, uint32_t format);

    // The first pixel byte in memory; counted when the image owns its block
    // (the count block remembers the block's start), unowned for a view.
    DRefPtr<uint8_t> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t pitch_ = 0;
    int32_t bitsPerPixel_ = 0;
    int32_t bytesPerPixel_ = 0;
    int32_t format_ = 0;
};

// Bottom-up image over an owned block: row 0 is the last row in memory.
class DDibImage : public DMemImage {
protected:
    ptrdiff_t RowStep() const override { return -static_cast<ptrdiff_t>(pitch_); }
};

// Attach for the two views: lays the image over memory that another object
// owns. False, with nothing changed, for no memory, a width or height of 0, a
// format above 7 or a pitch shorter than a row; a pitch of 0 becomes the row
// length rounded up to 4 bytes.
template <class Base>
class DImageViewOf : public Base {
public:
    bool Attach(const DRefPtr<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t pitch,
                uint32_t format) {
        return this->AttachMemory(pixels, width, height, pitch, format);
    }
    bool Attach(const DRefPtr<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t format) {
        return this->AttachMemory(pixels, width, height, 0, format);
    }
};

// Top-down image laid over memory that another object owns.
class DImageView : public DImageViewOf<DMemImage> {};

// Bottom-up image laid over memory that another object owns.
class DDibImageView : public DImageViewOf<DDibImage> {};

}  // namespace kevra

#endif
