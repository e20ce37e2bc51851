// The check of a Susie plug-in's picture header: what the engine accepts
// before the header reaches the system, with every size in 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "graphics/dsusie.h"

using namespace kevra;

namespace {

struct Header {
    uint32_t biSize = 40;
    int32_t width = 4;
    int32_t height = 3;
    uint32_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    uint64_t extra = 0;  // bytes behind the header in the block
};

std::vector<uint8_t> Make(const Header& h) {
    std::vector<uint8_t> b(size_t(h.biSize < 40 ? 40 : h.biSize) + size_t(h.extra), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, h.biSize);
    put32(4, uint32_t(h.width));
    put32(8, uint32_t(h.height));
    b[12] = 1;
    b[14] = uint8_t(h.bitCount), b[15] = uint8_t(h.bitCount >> 8);
    put32(16, h.compression);
    put32(32, h.clrUsed);
    return b;
}

}  // namespace

TEST(SusieInfo, AcceptedHeadersAndTheirSizes) {
    struct Case {
        Header h;
        uint64_t rowBytes, height;
    } cases[] = {
        {{40, 4, 3, 24, 0, 0, 0}, 12, 3},
        {{40, 5, -3, 24, 0, 0, 0}, 16, 3},
        {{40, 3, 2, 32, 0, 0, 0}, 12, 2},
        {{40, 3, 2, 32, 3, 0, 12}, 12, 2},   // masks behind a 40-byte header
        {{124, 3, 2, 32, 3, 0, 0}, 12, 2},   // masks inside a V5 header
        {{40, 3, 2, 16, 3, 0, 12}, 8, 2},
        {{40, 9, 2, 8, 0, 0, 1024}, 12, 2},  // the whole 256-entry table
        {{40, 9, 2, 8, 0, 3, 12}, 12, 2},    // three entries said and given
        {{40, 9, 2, 4, 0, 0, 64}, 8, 2},
        {{40, 33, 2, 1, 0, 0, 8}, 8, 2},
        {{40, 32767, 1, 24, 0, 0, 0}, 98304, 1},
        {{108, 8192, -8192, 32, 0, 0, 0}, 32768, 8192},  // 2^26 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h.bitCount);
        const auto b = Make(c.h);
        DSusiePicture p;
        ASSERT_TRUE(DSusieCheckInfo(b.data(), b.size(), p)) << c.h.width << "x" << c.h.height;
        EXPECT_EQ(p.width, c.h.width);
        EXPECT_EQ(uint64_t(p.height), c.height);
        EXPECT_EQ(p.bitCount, c.h.bitCount);
        EXPECT_EQ(p.rowBytes, c.rowBytes);
        EXPECT_EQ(p.bitsSize, c.rowBytes * c.height);
    }
}

TEST(SusieInfo, HostileHeadersAreRefused) {
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const Header cases[] = {
        {12, 4, 3, 24, 0, 0, 40},             // an OS/2 core header
        {40, 0, 3, 24, 0, 0, 0},
        {40, -4, 3, 24, 0, 0, 0},
        {40, 4, 0, 24, 0, 0, 0},
        {40, 4, kMin, 24, 0, 0, 0},
        {40, 0x40000001, 1, 32, 0, 0, 0},     // wraps 32-bit size arithmetic
        {40, 32768, 1, 24, 0, 0, 0},
        {40, 8193, 8192, 24, 0, 0, 0},        // over 2^26 pixels
        {40, 4, 3, 2, 0, 0, 0},
        {40, 4, 3, 7, 0, 0, 0},
        {40, 4, 3, 0, 0, 0, 0},
        {40, 4, 3, 48, 0, 0, 0},
        {40, 4, 3, 8, 1, 0, 1024},            // RLE
        {40, 4, 3, 24, 3, 0, 12},             // bit fields at 24 bits
        {40, 4, 3, 32, 4, 0, 0},              // JPEG inside
        {40, 4, 3, 32, 3, 0, 11},             // masks cut short
        {40, 4, 3, 8, 0, 0, 1020},            // colour table cut short
        {40, 4, 3, 8, 0, 257, 2048},          // more entries than 8 bits have
        {40, 4, 3, 1, 0, 3, 64},
        {40, 4, 3, 24, 0, 4, 12},             // an optional table cut short
        {40, 4, 3, 24, 0, 0xFFFFFFFF, 4096},
    };
    for (const Header& h : cases) {
        const auto b = Make(h);
        DSusiePicture p;
        EXPECT_FALSE(DSusieCheckInfo(b.data(), b.size(), p))
            << h.biSize << " " << h.width << "x" << h.height << " " << h.bitCount << " comp "
            << h.compression << " used " << h.clrUsed;
    }
    auto b = Make(Header{});
    DSusiePicture p;
    EXPECT_FALSE(DSusieCheckInfo(b.data(), 39, p));
    b[0] = 41;  // a header longer than the block
    EXPECT_FALSE(DSusieCheckInfo(b.data(), b.size(), p));
    EXPECT_FALSE(DSusieCheckInfo(nullptr, 40, p));
}
