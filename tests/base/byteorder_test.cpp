// The byte-order readers: the same bytes low byte first and high byte first.
#include <gtest/gtest.h>

#include "base/dlittleendian.h"

using namespace kevra;

TEST(ByteOrder, BothOrdersOfTheSameBytes) {
    const uint8_t bytes[4] = {0x12, 0x34, 0xA5, 0xFE};
    EXPECT_EQ(ReadLe16(bytes), 0x3412u);
    EXPECT_EQ(ReadBe16(bytes), 0x1234u);
    EXPECT_EQ(ReadLe32(bytes), 0xFEA53412u);
    EXPECT_EQ(ReadBe32(bytes), 0x1234A5FEu);
    EXPECT_EQ(ReadLeI32(bytes), int32_t(0xFEA53412u));
    // High bits stay unsigned: no sign spreads from the top byte.
    const uint8_t top[4] = {0xFF, 0x80, 0x00, 0x01};
    EXPECT_EQ(ReadBe16(top), 0xFF80u);
    EXPECT_EQ(ReadBe32(top), 0xFF800001u);
}
