// The portable steps of anti-aliased glyphs: level scaling to 4, 5 and 8 bits,
// 1-bit expansion, and the three coverage blits with their clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/daaglyph.h"

using namespace kevra;

namespace {

struct ScaleCase {
    int inBits, outBits;
    uint32_t level;
    uint8_t expected;
};

TEST(AaGlyph, ScaleTable) {
    const ScaleCase cases[] = {
        {6, 8, 64, 255}, {6, 8, 32, 128}, {6, 8, 1, 4},  {6, 8, 0, 0},   {6, 5, 32, 16},
        {6, 5, 64, 31},  {6, 4, 32, 8},   {6, 4, 64, 15}, {2, 8, 0, 0},  {2, 8, 1, 64},
        {2, 8, 2, 128},  {2, 8, 3, 191},  {2, 8, 4, 255}, {4, 5, 16, 31}, {4, 4, 16, 15},
        // Levels above the input's top are clamped to the output's top.
        {6, 5, 200, 31}, {2, 4, 255, 15}, {6, 8, 255, 255},
    };
    for (const ScaleCase& c : cases) {
        const float scale = DaaScaleFactor(c.inBits, c.outBits);
        EXPECT_EQ(DaaScaleLevel(c.level, scale, (1u << c.outBits) - 1), c.expected)
            << c.inBits << "->" << c.outBits << " level " << c.level;
    }
    EXPECT_FLOAT_EQ(DaaScaleFactor(6, 8), 3.984375f);
}

TEST(AaGlyph, ScaleGreyInPlaceKeepsPadding) {
    // 3 × 2 levels at pitch 4: the pad byte is not touched.
    std::vector<uint8_t> bits = {64, 32, 0, 99, 1, 16, 48, 77};
    DaaScaleGrey(bits.data(), 4, 3, 2, DaaScaleFactor(6, 5), 31);
    const std::vector<uint8_t> expected = {31, 16, 0, 99, 0, 8, 23, 77};
    EXPECT_EQ(bits, expected);
}

TEST(AaGlyph, ExpandBitmap) {
    // Width 34: two words a row; bits 0, 2 and 33 set in row 0, bit 1 in row 1.
    std::vector<uint8_t> src(16, 0);
    src[0] = 0xA0;
    src[4] = 0x40;
    src[8] = 0x40;
    std::vector<uint8_t> dst(36 * 2, 0xEE);
    DaaExpandBitmap(src.data(), 34, 2, dst.data(), 36, 31);
    for (int x = 0; x < 34; ++x) {
        EXPECT_EQ(dst[x], (x == 0 || x == 2 || x == 33) ? 31 : 0) << x;
        EXPECT_EQ(dst[36 + x], x == 1 ? 31 : 0) << x;
    }
    EXPECT_EQ(dst[34], 0xEE);  // padding untouched
}

DAAGlyph Glyph3x2() {
    DAAGlyph g;
    g.size = DPoint(3, 2);
    g.pitch = 4;
    g.bits = {10, 20, 30, 0, 40, 50, 60, 0};
    return g;
}

TEST(AaGlyph, PutAlpha32Clips) {
    const DAAGlyph g = Glyph3x2();
    std::vector<uint32_t> image(4 * 3, 0x00123456);
    DaaPutAlpha32(g, reinterpret_cast<uint8_t*>(image.data()), -1, 0, 4, 3, 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t expected = 0x00123456;
            if (y < 2 && x < 2)
                expected |= static_cast<uint32_t>(g.bits[y * 4 + x + 1]) << 24;
            EXPECT_EQ(image[y * 4 + x], expected) << x << "," << y;
        }
    std::fill(image.begin(), image.end(), 0x00123456);
    DaaPutAlpha32(g, reinterpret_cast<uint8_t*>(image.data()), 3, 2, 4, 3, 16);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(image[i], i == 11 ? 0x0A123456u : 0x00123456u) << i;
    // Wholly outside: nothing.
    std::fill(image.begin(), image.end(), 0x00123456);
    DaaPutAlpha32(g, reinterpret_cast<uint8_t*>(image.data()), 4, 0, 4, 3, 16);
    DaaPutAlpha32(g, reinterpret_cast<uint8_t*>(image.data()), -3, 0, 4, 3, 16);
    DaaPutAlpha32(g, reinterpret_cast<uint8_t*>(image.data()), 0, -2, 4, 3, 16);
    for (uint32_t p : image)
        EXPECT_EQ(p, 0x00123456u);
}

TEST(AaGlyph, PutAlpha4444KeepsLowNibble) {
    DAAGlyph g;
    g.size = DPoint(1, 1);
    g.pitch = 4;
    g.bits = {20, 0, 0, 0};
    uint16_t pixel = 0xF123;
    DaaPutAlpha4444(g, reinterpret_cast<uint8_t*>(&pixel), 0, 0, 1, 1, 2);
    EXPECT_EQ(pixel, 0x4123);
}

TEST(AaGlyph, PutAlphaPlaneClampsLevels) {
    DAAGlyph g;
    g.size = DPoint(4, 1);
    g.pitch = 4;
    g.bits = {0, 10, 31, 40};
    std::vector<uint8_t> plane(4, 0x77);
    DaaPutAlphaPlane(g, plane.data(), 0, 0, 4, 1, 4);
    // A coverage above 31 (an 8-bit glyph) gives level 0, never a level past 31.
    const std::vector<uint8_t> expected = {31, 21, 0, 0};
    EXPECT_EQ(plane, expected);
}

TEST(AaGlyph, EmptyOrShortGlyphWritesNothing) {
    std::vector<uint8_t> plane(16, 0x77);
    DAAGlyph empty;
    empty.pitch = 1;
    DaaPutAlphaPlane(empty, plane.data(), 0, 0, 4, 4, 4);
    DAAGlyph shortBits = Glyph3x2();
    shortBits.bits.resize(5);  // fewer bytes than pitch × (h − 1) + w
    DaaPutAlphaPlane(shortBits, plane.data(), 0, 0, 4, 4, 4);
    for (uint8_t b : plane)
        EXPECT_EQ(b, 0x77);
}

}  // namespace
