// The memory images the blitter works on: creation, address rules of both row
// orders, views over foreign memory.
#include <gtest/gtest.h>

#include <vector>

#include "image/dimage.h"

using namespace kevra;

namespace {

TEST(BlitImage, CreateRules) {
    DMemImage image;
    EXPECT_FALSE(image.Free());
    ASSERT_TRUE(image.Create(3, 2, 0, DPF_RGB24));
    EXPECT_EQ(image.GetBitsPerPixel(), 24);
    EXPECT_EQ(image.GetBytesPerPixel(), 3);
    EXPECT_EQ(image.GetPitch(), 12);  // 9 rounded up to a multiple of 4
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.LockMemory()) % 16, 0u);

    // Same height and pitch: keeps the pixels, takes the new width and format.
    uint8_t* before = image.Lock();
    ASSERT_TRUE(image.Create(6, 2, 12, DPF_ARGB1555));
    EXPECT_EQ(image.Lock(), before);
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetFormat(), DPF_ARGB1555);
    EXPECT_FALSE(image.Create(3, 5, 0, DPF_RGB24));  // another height needs Free first
    EXPECT_TRUE(image.Free());
    EXPECT_EQ(image.GetFormat(), DPF_ARGB1555);  // kept by Free
    EXPECT_EQ(image.GetWidth(), 0);

    DMemImage other;
    EXPECT_FALSE(other.Create(10, 10, 12, DPF_ARGB1555));  // 20 bytes of row in a pitch of 12
    EXPECT_FALSE(other.Create(4, 4, 0, 8));
    EXPECT_FALSE(other.Create(0, 4, 0, DPF_RGB24));
    EXPECT_FALSE(other.Create(4, 0, 0, DPF_RGB24));
    // Sizes whose rows or pitch would not fit the 32-bit fields are refused
    // instead of wrapping into a small block.
    EXPECT_FALSE(other.Create(0x40000000u, 1, 0, DPF_RGBA32));
    EXPECT_FALSE(other.Create(0x80000000u, 1, 0, DPF_RGB565));
    EXPECT_FALSE(other.Create(1, 0x80000000u, 0, DPF_RGB565));
    EXPECT_EQ(other.LockMemory(), nullptr);
}

TEST(BlitImage, AddressRulesBothRowOrders) {
    DMemImage top;
    DDibImage bottom;
    ASSERT_TRUE(top.Create(5, 4, 0, DPF_RGB565));
    ASSERT_TRUE(bottom.Create(5, 4, 0, DPF_RGB565));
    const int32_t pitch = bottom.GetPitch();
    EXPECT_EQ(pitch, 12);
    EXPECT_EQ(top.Lock(), top.LockMemory());
    EXPECT_EQ(bottom.Lock(), bottom.LockMemory() + 3 * pitch);
    EXPECT_EQ(bottom.GetPixelAddress(0, 3), bottom.LockMemory());
    EXPECT_EQ(bottom.NextRow(bottom.Lock()), bottom.Lock() - pitch);
    EXPECT_EQ(bottom.OffsetRows(bottom.Lock(), 2), bottom.Lock() - 2 * pitch);
    EXPECT_EQ(bottom.GetAddress(bottom.Lock(), 2, 1), bottom.Lock() + 4 - pitch);
    EXPECT_EQ(top.GetPixelAddress(2, 1), top.LockMemory() + 4 + pitch);
    EXPECT_EQ(top.GetBits(), top.Lock());
    EXPECT_EQ(bottom.GetMemory(), bottom.LockMemory());
}

TEST(BlitImage, ViewsOverForeignMemory) {
    std::vector<uint8_t> bytes(64, 0x5A);
    {
        DDibImageView view;
        EXPECT_FALSE(view.Attach(DRefPtr<uint8_t>::Unowned(bytes.data()), 0, 4, DPF_RGB24));
        EXPECT_FALSE(view.Attach(DRefPtr<uint8_t>::Unowned(bytes.data()), 4, 4, 9));
        ASSERT_TRUE(view.Attach(DRefPtr<uint8_t>::Unowned(bytes.data()), 3, 4, DPF_RGB24));
        EXPECT_EQ(view.GetPitch(), 12);
        EXPECT_EQ(view.Lock(), bytes.data() + 36);
        // Re-created with the same height and pitch: the memory is re-interpreted.
        EXPECT_TRUE(view.Create(6, 4, 12, DPF_RGB565));
        EXPECT_EQ(view.LockMemory(), bytes.data());
        EXPECT_FALSE(view.Create(6, 3, 12, DPF_RGB565));
    }
    EXPECT_EQ(bytes, std::vector<uint8_t>(64, 0x5A));  // left alone by the view
}

}  // namespace
