// Memory images: a refused Create or Attach leaves the image as it was, so
// its pixel size always matches its block, and a view always fits its rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dimage.h"

using namespace kevra;

namespace {

struct Shape {
    int32_t width, height, pitch, bits, bytes, format;
    const uint8_t* memory;
};

Shape ShapeOf(const DMemImage& image) {
    return {image.GetWidth(),        image.GetHeight(),         image.GetPitch(),
            image.GetBitsPerPixel(), image.GetBytesPerPixel(), image.GetFormat(),
            image.LockMemory()};
}

void ExpectSame(const Shape& a, const Shape& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.pitch, b.pitch);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.memory, b.memory);
}

// Writes every byte of every pixel through the image's own addresses: under
// AddressSanitizer a pixel outside the block stops the test.
void FillEveryPixel(DMemImage& image) {
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            std::memset(image.GetPixelAddress(x, y), 0x5A,
                        static_cast<size_t>(image.GetBytesPerPixel()));
}

TEST(GraphicsImage, ARefusedCreateLeavesTheImageAsItWas) {
    struct Case {
        uint32_t width, height, pitch, format;
    };
    // Refused on a 100 x 1 RGB565 image (pitch 200): another resulting pitch,
    // another height, a row that does not fit the given pitch, no format,
    // no size, sizes beyond 32 bits.
    const Case refused[] = {
        {100, 1, 0, DPF_RGBA32},  {100, 2, 0, DPF_RGB565},        {100, 1, 150, DPF_RGB565},
        {51, 1, 200, DPF_RGBA32}, {100, 1, 0, 8},                 {0, 1, 0, DPF_RGB565},
        {100, 0, 0, DPF_RGB565},  {0x40000000u, 1, 0, DPF_RGBA32}, {1, 0x80000000u, 0, DPF_RGB565},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch
                                        << " format " << c.format);
        for (bool bottomUp : {false, true}) {
            DDibImage dib;
            DMemImage top;
            DMemImage& image = bottomUp ? static_cast<DMemImage&>(dib) : top;
            ASSERT_TRUE(image.Create(100, 1, 0, DPF_RGB565));
            const Shape before = ShapeOf(image);
            EXPECT_FALSE(image.Create(c.width, c.height, c.pitch, c.format));
            ExpectSame(ShapeOf(image), before);
            FillEveryPixel(image);
        }
    }
}

TEST(GraphicsImage, InPlaceRecreateTakesTheNewPixelSize) {
    DMemImage image;
    ASSERT_TRUE(image.Create(100, 1, 0, DPF_RGB565));  // pitch 200
    ASSERT_TRUE(image.Create(50, 1, 200, DPF_RGBA32));
    EXPECT_EQ(image.GetBytesPerPixel(), 4);
    EXPECT_EQ(image.GetBitsPerPixel(), 32);
    EXPECT_EQ(image.GetPitch(), 200);
    FillEveryPixel(image);
}

TEST(GraphicsImage, AViewMustNameMemoryAndFitItsRows) {
    std::vector<uint8_t> buffer(4 * 10 * 3);
    DRefPtr<uint8_t> pixels = DRefPtr<uint8_t>::Unowned(buffer.data());

    DImageView view;
    // Rows of 40 bytes do not fit a pitch of 39 (or of 8).
    EXPECT_FALSE(view.Attach(pixels, 10, 3, 39, DPF_RGBA32));
    EXPECT_FALSE(view.Attach(pixels, 10, 3, 8, DPF_BGRA32));
    EXPECT_FALSE(view.Attach(DRefPtr<uint8_t>(), 10, 3, 40, DPF_RGBA32));
    EXPECT_FALSE(view.Attach(DRefPtr<uint8_t>(), 10, 3, DPF_RGBA32));
    EXPECT_EQ(view.LockMemory(), nullptr);
    EXPECT_EQ(view.GetWidth(), 0);

    ASSERT_TRUE(view.Attach(pixels, 10, 3, 40, DPF_RGBA32));
    const Shape attached = ShapeOf(view);
    EXPECT_EQ(attached.memory, buffer.data());
    // A refused second Attach changes nothing.
    EXPECT_FALSE(view.Attach(pixels, 20, 3, 40, DPF_RGBA32));
    EXPECT_FALSE(view.Attach(DRefPtr<uint8_t>(), 10, 3, 40, DPF_RGBA32));
    ExpectSame(ShapeOf(view), attached);
    FillEveryPixel(view);

    // Bottom-up views obey the same rule.
    DDibImageView dib;
    EXPECT_FALSE(dib.Attach(pixels, 10, 3, 20, DPF_RGBA32));
    ASSERT_TRUE(dib.Attach(pixels, 20, 3, 40, DPF_RGB565));
    FillEveryPixel(dib);
    EXPECT_EQ(dib.GetPixelAddress(0, 2), buffer.data());
}

}  // namespace

// New pixels are zero in every kind and format (the sanitizers' allocator
// fills fresh blocks with a pattern, so stale memory would show here).
TEST(GraphicsImage, NewPixelsAreZero) {
    for (uint32_t format : {DPF_RGBA32, DPF_RGB24, DPF_BGRA32, DPF_RGB565}) {
        SCOPED_TRACE(format);
        DMemImage top;
        DDibImage bottom;
        ASSERT_TRUE(top.Create(37, 29, format));
        ASSERT_TRUE(bottom.Create(37, 29, format));
        for (const DMemImage* image : {static_cast<const DMemImage*>(&top), static_cast<const DMemImage*>(&bottom)}) {
            const size_t bytes = size_t(image->GetPitch()) * size_t(image->GetHeight());
            const std::vector<uint8_t> memory(image->LockMemory(), image->LockMemory() + bytes);
            EXPECT_EQ(memory, std::vector<uint8_t>(bytes, 0));
        }
    }
}
