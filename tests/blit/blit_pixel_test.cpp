// Pixel rules: the worked examples of every operation, the YCbCr tables, and
// exhaustive sweeps over every 16-bit word and every 24-bit colour against
// the reference rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "blit_kernel_sets.h"
#include "blit_support.h"

using namespace blittest;

namespace {

// Packs four bytes lowest first, so Put lays them out in memory in argument order: B4(10, 20, 30,
// 255) is 0xFF1E140A and is written as the bytes 10, 20, 30, 255.
constexpr uint32_t B4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a | b << 8 | c << 16 | d << 24;
}
// The three-byte form of B4; the top byte stays zero, so it compares equal with what Get reads
// from a 24-bit pixel.
constexpr uint32_t B3(uint32_t a, uint32_t b, uint32_t c) { return a | b << 8 | c << 16; }

// Eight format numbers, 0 to 7. They are passed wherever a format code is expected (TestImage,
// DpfBytesPerPixel) and index kFormatNames, and the sweeps below loop over 0 to 7 to reach every
// one of them.
enum : int { RGBA32, RGB24, BGRA32, BGR24, A1555, A4444, RGB565, YCC };

// One worked case: the destination pixel holds `before`, the source pixel holds `srcValue`, and
// after the operation with argument byte `arg` the destination must hold `after`. All values are
// packed lowest byte first, as B3 and B4 build them.
struct Example {
    Op op;
    int dst, src;
    uint32_t srcValue, before;
    uint8_t arg;
    uint32_t after;
};

// Writes only as many low bytes of v as the format has, lowest first, and drops the rest; for a
// two-byte format, 0x8123 becomes 0x23 then 0x81.
void Put(uint8_t* p, int format, uint32_t v) {
    for (int k = 0; k < DpfBytesPerPixel(uint32_t(format)); ++k)
        p[k] = uint8_t(v >> (8 * k));
}
// The inverse of Put. Bytes beyond the pixel's size stay zero, so a 16-bit result compares
// directly with a literal such as 0x8000.
uint32_t Get(const uint8_t* p, int format) {
    uint32_t v = 0;
    for (int k = 0; k < DpfBytesPerPixel(uint32_t(format)); ++k)
        v |= uint32_t(p[k]) << (8 * k);
    return v;
}

// Labels a failing case with its operation, both formats and its inputs; snprintf cuts the text
// short rather than overflowing the 160 bytes.
std::string Describe(const Example& e) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %s <- %s src %08X before %08X arg %u", kOpNames[e.op],
                                kFormatNames[e.dst], kFormatNames[e.src], e.srcValue, e.before, e.arg);
    return buf;
}

// Runs one example unscaled, then stretched from 1 × 1 onto 3 × 2 pixels of a
// bottom-up image (every written pixel, the last of each row included).
void Check(const Example& e) {
    // Each image is 1 × 1 with the fourth argument 0 and top-down rows, so the first check runs
    // the smallest possible blit.
    TestImage src(e.src, 1, 1, 0, false);
    Put(src.Pixel(0, 0), e.src, e.srcValue);
    TestImage one(e.dst, 1, 1, 0, false);
    Put(one.Pixel(0, 0), e.dst, e.before);
    // The arguments are the destination rectangle, then the source rectangle, then the argument
    // byte; here both rectangles are the single pixel at the origin.
    Blit(e.op, one.Image(), src.Image(), 0, 0, 1, 1, 0, 0, 1, 1, e.arg);
    EXPECT_EQ(Get(one.Pixel(0, 0), e.dst), e.after) << Describe(e);

    // A row pad of 1 makes the 3 × 2 rows unaligned, and the bottom-up order reverses the row
    // step.
    TestImage many(e.dst, 3, 2, 1, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            Put(many.Pixel(x, y), e.dst, e.before);
    // The whole 3 × 2 destination is drawn from one source pixel, so every destination pixel must
    // end as `after`, whatever the scaling rule picks.
    Blit(e.op, many.Image(), src.Image(), 0, 0, 3, 2, 0, 0, 1, 1, e.arg);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Get(many.Pixel(x, y), e.dst), e.after) << Describe(e) << " stretched " << x;
}

// The widening rules shift fields left and leave the low bits zero: A1555 0x7FFF gives 31 << 3 =
// 248 per channel and alpha 0. RGB565 keeps only five bits of green, so 0x0020 gives green 0 and
// 0x0040 gives 8. Narrowing into A1555 sets the alpha bit from 128 up. A4444 keeps top nibbles, so
// (0x17, 0x2F, 0x3F, 0x8F) becomes 0x8123.
TEST(BlitPixel, ConvertExamples) {
    const Example cases[] = {
            {kConvert, RGBA32, RGB24, B3(10, 20, 30), 0, 0, B4(10, 20, 30, 255)},
            {kConvert, BGRA32, RGB24, B3(10, 20, 30), 0, 0, B4(30, 20, 10, 255)},
            {kConvert, RGBA32, BGRA32, B4(1, 2, 3, 4), 0, 0, B4(3, 2, 1, 4)},
            {kConvert, RGBA32, A1555, 0x8000, 0, 0, B4(0, 0, 0, 255)},
            {kConvert, RGBA32, A1555, 0x7FFF, 0, 0, B4(248, 248, 248, 0)},
            {kConvert, RGBA32, A4444, 0xFFFF, 0, 0, B4(240, 240, 240, 240)},
            {kConvert, RGBA32, A4444, 0x0F00, 0, 0, B4(240, 0, 0, 0)},
            {kConvert, RGBA32, RGB565, 0x0020, 0, 0, B4(0, 0, 0, 255)},
            {kConvert, RGBA32, RGB565, 0x0040, 0, 0, B4(0, 8, 0, 255)},
            {kConvert, RGBA32, RGB565, 0xFFFF, 0, 0, B4(248, 248, 248, 255)},
            {kConvert, A1555, RGBA32, B4(0, 0, 0, 127), 0xFFFF, 0, 0x0000},
            {kConvert, A1555, RGBA32, B4(0, 0, 0, 128), 0, 0, 0x8000},
            {kConvert, A1555, RGBA32, B4(255, 255, 255, 255), 0, 0, 0xFFFF},
            {kConvert, A4444, RGBA32, B4(255, 255, 255, 255), 0, 0, 0xFFFF},
            {kConvert, A4444, RGBA32, B4(0x17, 0x2F, 0x3F, 0x8F), 0, 0, 0x8123},
            {kConvert, A1555, A4444, 0x7FFF, 0, 0, 0x7BDE},
            {kConvert, A1555, A4444, 0x8000, 0, 0, 0x8000},
            {kConvert, A4444, A1555, 0xFFFF, 0, 0, 0xFFFF},
            {kConvert, A4444, A1555, 0x7FFF, 0, 0, 0x0FFF},
            {kConvert, A4444, A1555, 0x8000, 0, 0, 0xF000},
            {kConvert, A1555, RGB565, 0xFFFF, 0, 0, 0xFFFF},
            {kConvert, A4444, RGB565, 0xFFFF, 0, 0, 0xFFFF},
            {kConvert, RGBA32, YCC, B3(255, 128, 128), 0, 0, B4(255, 255, 255, 255)},
            {kConvert, A1555, YCC, B3(0, 128, 128), 0, 0, 0x8000},
            {kConvert, A4444, YCC, B3(0, 128, 128), 0, 0, 0xF000},
            {kConvert, BGRA32, YCC, B3(0, 128, 128), 0, 0, B4(0, 0, 0, 255)},
            {kConvert, RGBA32, RGBA32, B4(1, 2, 3, 4), 0, 0, B4(1, 2, 3, 4)},
            {kConvert, A4444, A4444, 0x1234, 0, 0, 0x1234},
            {kConvert, RGB565, RGB565, 0xFFFF, 0, 0, 0xFFFF},  // bit 5 kept by the copy
            {kConvert, RGB565, RGB565, 0x0020, 0, 0, 0x0020},
    };
    // Each case goes through both the unscaled and the stretched path.
    for (const Example& e : cases)
        Check(e);
}

// Colour channels come from the source and alpha stays the destination's. With A1555 from RGB565
// 0x07E0, green 248 narrows to 31, giving 0x03E0, and the kept alpha bit of 0x8000 makes 0x83E0.
TEST(BlitPixel, ColorKeepsDestinationAlpha) {
    const Example cases[] = {
            {kColor, RGBA32, RGB24, B3(0xAA, 0xBB, 0xCC), B4(0x11, 0x22, 0x33, 0x44), 0,
              B4(0xAA, 0xBB, 0xCC, 0x44)},
            {kColor, A1555, A1555, 0xFFFF, 0x0000, 0, 0x7FFF},
            {kColor, A1555, A1555, 0x0000, 0x8000, 0, 0x8000},
            {kColor, A1555, A4444, 0xFFFF, 0x8000, 0, 0xFBDE},
            {kColor, A1555, A4444, 0xFFFF, 0x0000, 0, 0x7BDE},
            {kColor, A4444, A1555, 0x7FFF, 0xA000, 0, 0xAFFF},
            {kColor, RGBA32, A4444, 0xF000, B4(1, 2, 3, 0x77), 0, B4(0, 0, 0, 0x77)},
            {kColor, RGBA32, RGB565, 0x0020, B4(9, 9, 9, 9), 0, B4(0, 0, 0, 9)},
            {kColor, RGBA32, RGB565, 0x07E0, B4(9, 9, 9, 9), 0, B4(0, 0xF8, 0, 9)},
            {kColor, A1555, RGB565, 0x07E0, 0x8000, 0, 0x83E0},
            {kColor, A4444, RGB565, 0x07E0, 0x5000, 0, 0x50F0},
            {kColor, BGRA32, YCC, B3(77, 128, 128), B4(1, 2, 3, 0xEE), 0, B4(77, 77, 77, 0xEE)},
            {kColor, RGB565, RGB565, 0xFFFF, 0, 0, 0xFFFF},
            {kColor, RGB24, RGBA32, B4(10, 20, 30, 0), 0, 0, B3(10, 20, 30)},
    };
    // A destination without alpha (RGB24 last above) just takes the colour.
    for (const Example& e : cases)
        Check(e);
}

// Alpha comes from the argument byte. A1555 sets its bit from 128 up (127 gives 0x0000, 128 gives
// 0x8000), and A4444 keeps its top nibble (16 gives 0x1000, 127 gives 0x7000). Destinations
// without alpha, RGB565 and RGB24, ignore the argument.
TEST(BlitPixel, ColorConstAlphaExamples) {
    const Example cases[] = {
            {kColorConstAlpha, A1555, RGB24, 0, 0xFFFF, 127, 0x0000},
            {kColorConstAlpha, A1555, RGB24, 0, 0, 128, 0x8000},
            {kColorConstAlpha, A4444, RGB24, 0, 0xFFFF, 15, 0x0000},
            {kColorConstAlpha, A4444, RGB24, 0, 0, 16, 0x1000},
            {kColorConstAlpha, A4444, RGB24, 0, 0, 127, 0x7000},
            {kColorConstAlpha, A4444, RGB24, 0, 0, 255, 0xF000},
            {kColorConstAlpha, A1555, A1555, 0xFFFF, 0, 0, 0x7FFF},
            {kColorConstAlpha, RGBA32, A1555, 0x7FFF, 0, 0, B4(0xF8, 0xF8, 0xF8, 0)},
            {kColorConstAlpha, RGBA32, A4444, 0xF000, 0, 200, B4(0, 0, 0, 0xC8)},
            {kColorConstAlpha, A1555, A4444, 0xFFFF, 0, 127, 0x7BDE},
            {kColorConstAlpha, A1555, A4444, 0xFFFF, 0, 128, 0xFBDE},
            {kColorConstAlpha, RGBA32, RGB565, 0x0020, 0, 1, B4(0, 0, 0, 1)},
            {kColorConstAlpha, RGBA32, RGB565, 0x07E0, 0, 1, B4(0, 0xF8, 0, 1)},
            {kColorConstAlpha, A1555, RGB565, 0x07E0, 0, 0, 0x03E0},
            {kColorConstAlpha, A4444, RGB565, 0x07E0, 0, 0, 0x00F0},
            {kColorConstAlpha, RGB565, RGB565, 0x0020, 0, 255, 0x0020},
            {kColorConstAlpha, RGB24, RGBA32, B4(10, 20, 30, 0), 0, 99, B3(10, 20, 30)},
            {kColorConstAlpha, RGBA32, YCC, B3(0xFF, 0xFF, 0xFF), 0, 255, B4(0xFF, 0x78, 0xFF, 0xFF)},
            {kColorConstAlpha, A4444, YCC, B3(0xFF, 0xFF, 0xFF), 0, 255, 0xFF7F},
            {kColorConstAlpha, A1555, YCC, B3(0xFF, 0xFF, 0xFF), 0, 255, 0xFDFF},
            {kColorConstAlpha, BGRA32, YCC, B3(50, 128, 128), 0, 7, B4(50, 50, 50, 7)},
    };
    // Each case is checked again here under both the unscaled and the stretched path.
    for (const Example& e : cases)
        Check(e);
}

// RGB565 from white gives 0xFFDF: green is cut to five bits, so bit 5 stays clear. YCbCr round
// trips are not exact, for example (255, 0, 0) to (76, 255, 84) and back to (254, 0, 0). YCbCr
// into itself is not a byte copy: (0, 0, 0) comes out as (79, 71, 83) under every colour
// operation.
TEST(BlitPixel, ConversionsWithoutAlpha) {
    const Example cases[] = {
            {kConvert, RGB24, RGB565, 0x0020, 0, 0, B3(0, 0, 0)},
            {kConvert, RGB24, RGB565, 0x0040, 0, 0, B3(0, 8, 0)},
            {kConvert, RGB24, RGB565, 0x07E0, 0, 0, B3(0, 248, 0)},
            {kConvert, RGB565, RGB24, B3(0, 4, 0), 0xFFFF, 0, 0x0000},
            {kConvert, RGB565, RGB24, B3(0, 8, 0), 0, 0, 0x0040},
            {kConvert, RGB565, RGB24, B3(255, 255, 255), 0, 0, 0xFFDF},
            {kConvert, RGB24, A1555, 0x7FFF, 0, 0, B3(248, 248, 248)},
            {kConvert, RGB24, A4444, 0x0FFF, 0, 0, B3(240, 240, 240)},
            {kConvert, BGR24, RGB24, B3(1, 2, 3), 0, 0, B3(3, 2, 1)},
            {kColor, RGB24, RGBA32, B4(10, 20, 30, 0), 0, 77, B3(10, 20, 30)},
            {kColorConstAlpha, RGB24, RGBA32, B4(10, 20, 30, 0), 0, 200, B3(10, 20, 30)},
            {kConvert, YCC, RGB24, B3(255, 255, 255), 0, 0, B3(255, 128, 128)},
            {kConvert, YCC, RGB24, B3(0, 0, 0), 0, 0, B3(0, 128, 128)},
            {kConvert, YCC, RGB24, B3(255, 0, 0), 0, 0, B3(76, 255, 84)},
            {kConvert, RGB24, YCC, B3(76, 255, 84), 0, 0, B3(254, 0, 0)},
            {kConvert, YCC, RGB24, B3(16, 16, 16), 0, 0, B3(15, 128, 128)},
            {kConvert, YCC, RGB24, B3(128, 128, 128), 0, 0, B3(128, 128, 128)},
            {kConvert, RGB24, YCC, B3(255, 255, 255), 0, 0, B3(255, 120, 255)},
            {kConvert, RGB24, YCC, B3(0, 0, 0), 0, 0, B3(0, 135, 0)},
            {kConvert, RGB24, YCC, B3(16, 128, 128), 0, 0, B3(16, 16, 16)},
            {kConvert, YCC, YCC, B3(16, 128, 128), 0, 0, B3(15, 128, 128)},
            {kConvert, YCC, YCC, B3(0, 0, 0), 0, 0, B3(79, 71, 83)},
            {kColor, YCC, YCC, B3(0, 0, 0), 0, 0, B3(79, 71, 83)},
            {kColorConstAlpha, YCC, YCC, B3(0, 0, 0), 0, 9, B3(79, 71, 83)},
    };
    // Each conversion case below is checked under both the unscaled and the stretched path.
    for (const Example& e : cases)
        Check(e);
}

// kAlpha replaces only the destination alpha. A source without alpha (RGB565, RGB24, BGR24,
// YCbCr24) gives full alpha, and A1555 from A4444 0x7000 clears the bit because 7 widens to 112,
// which is below 128. kAlphaFromGreen takes the widened green, so RGB565 0x07E0 gives 248; for
// YCbCr it takes the computed green, clamped to the range 0 to 255.
TEST(BlitPixel, AlphaExamples) {
    const Example cases[] = {
            {kAlpha, RGBA32, A4444, 0xF000, B4(10, 20, 30, 40), 0, B4(10, 20, 30, 240)},
            {kAlpha, BGRA32, A1555, 0x8000, B4(1, 2, 3, 4), 0, B4(1, 2, 3, 255)},
            {kAlpha, RGBA32, A1555, 0x7FFF, B4(1, 2, 3, 4), 0, B4(1, 2, 3, 0)},
            {kAlpha, A1555, RGBA32, B4(0, 0, 0, 128), 0x1234, 0, 0x9234},
            {kAlpha, A1555, RGBA32, B4(0, 0, 0, 127), 0x9234, 0, 0x1234},
            {kAlpha, A4444, RGBA32, B4(0, 0, 0, 171), 0x0ABC, 0, 0xAABC},
            {kAlpha, A4444, RGBA32, B4(0, 0, 0, 15), 0xFABC, 0, 0x0ABC},
            {kAlpha, A4444, RGB565, 0, 0x0123, 0, 0xF123},
            {kAlpha, A1555, RGB24, 0, 0x0123, 0, 0x8123},
            {kAlpha, RGBA32, BGR24, 0, B4(1, 2, 3, 4), 0, B4(1, 2, 3, 255)},
            {kAlpha, A4444, YCC, 0, 0x0123, 0, 0xF123},
            {kAlpha, A1555, A4444, 0x7000, 0x0001, 0, 0x0001},
            {kAlpha, A1555, A4444, 0x8000, 0x0001, 0, 0x8001},
            {kAlpha, A4444, A1555, 0x8000, 0x0001, 0, 0xF001},
            {kAlphaFromGreen, BGRA32, RGB24, B3(10, 200, 30), B4(1, 2, 3, 4), 0, B4(1, 2, 3, 200)},
            {kAlphaFromGreen, BGRA32, BGR24, B3(30, 200, 10), B4(1, 2, 3, 4), 0, B4(1, 2, 3, 200)},
            {kAlphaFromGreen, RGBA32, RGB565, 0x07E0, 0, 0, B4(0, 0, 0, 248)},
            {kAlphaFromGreen, RGBA32, RGB565, 0x0020, 0, 0, B4(0, 0, 0, 0)},
            {kAlphaFromGreen, RGBA32, RGB565, 0x0040, 0, 0, B4(0, 0, 0, 8)},
            {kAlphaFromGreen, RGBA32, A1555, 0x03E0, 0, 0, B4(0, 0, 0, 248)},
            {kAlphaFromGreen, A1555, A1555, 0x03E0, 0x0000, 0, 0x8000},
            {kAlphaFromGreen, A4444, A1555, 0x03E0, 0x0000, 0, 0xF000},
            {kAlphaFromGreen, RGBA32, A4444, 0x00F0, 0, 0, B4(0, 0, 0, 240)},
            {kAlphaFromGreen, RGBA32, YCC, B3(100, 128, 128), 0, 0, B4(0, 0, 0, 100)},
            {kAlphaFromGreen, RGBA32, YCC, B3(128, 0, 255), 0, 0, B4(0, 0, 0, 175)},
            {kAlphaFromGreen, RGBA32, YCC, B3(128, 255, 0), 0, 0, B4(0, 0, 0, 81)},
            {kAlphaFromGreen, RGBA32, YCC, B3(255, 0, 0), 0, 0, B4(0, 0, 0, 255)},
            {kAlphaFromGreen, RGBA32, YCC, B3(0, 255, 255), B4(0, 0, 0, 9), 0, B4(0, 0, 0, 0)},
            // Destinations without alpha are left as they were.
            {kAlpha, RGB24, RGBA32, B4(1, 2, 3, 4), B3(7, 8, 9), 0, B3(7, 8, 9)},
            {kAlphaFromGreen, RGB565, RGB24, B3(1, 2, 3), 0xBEEF, 0, 0xBEEF},
            {kAlphaFromGreen, YCC, YCC, B3(1, 2, 3), B3(4, 5, 6), 0, B3(4, 5, 6)},
    };
    // Every alpha case goes through both the unscaled and the stretched path.
    for (const Example& e : cases)
        Check(e);
    // The same greens, 81 and 175, that the YCbCr24 cases above produce, with the bytes here given
    // as Cr, Cb, Y.
    EXPECT_EQ(DimgGreenFromYCbCr(255, 0, 128), 81);
    EXPECT_EQ(DimgGreenFromYCbCr(0, 255, 128), 175);
}

// Entries are the exact product scaled by 10^5: yFromR[255] is 255 · 38.272 = 9759.36, rounded to
// 9759. Tables with bias 128 centre the chroma, so rFromCr[0] is −128 · 1.402 = −179.456, rounded
// to −179.
TEST(BlitPixel, YCbCrTables) {
    EXPECT_TRUE(DimgInitYCbCrTables());
    const DimgYCbCrTables& t = DimgGetYCbCrTables();
    EXPECT_EQ(t.yFromR[0], 0);
    EXPECT_EQ(t.yFromR[1], 38);
    EXPECT_EQ(t.yFromR[2], 77);
    EXPECT_EQ(t.yFromR[255], 9759);
    EXPECT_EQ(t.rFromCr[0], -179);
    EXPECT_EQ(t.rFromCr[128], 0);
    EXPECT_EQ(t.rFromCr[255], 178);
    EXPECT_EQ(t.bFromCb[0], -227);
    EXPECT_EQ(t.bFromCb[3], -222);  // −221.5 goes to the even neighbour
    EXPECT_EQ(t.bFromCb[253], 222);  // 221.5 likewise
    EXPECT_EQ(t.bFromCb[255], 225);
    EXPECT_EQ(t.gFromCr[0], 11700);
    EXPECT_EQ(t.gFromCr[128], 0);
    EXPECT_EQ(t.gFromCb[0], 5638);
    EXPECT_EQ(t.gFromCb[255], -5594);

    // Every entry is the nearest integer to the exact product, ties to even:
    // |2·k·F − 2·entry·10^5| ≤ 10^5, with equality only for an even entry.
    struct Table {
        // Each table row holds the 256 entries, the factor (10^5 times the coefficient) and the
        // index bias.
        const int32_t* v;
        int64_t factor, bias;
    };
    const Table tables[] = {{t.yFromR, 3827200, 0},   {t.yFromG, 7513600, 0},
                                                    {t.yFromB, 1459200, 0},   {t.crFromR, 6400000, 0},
                                                    {t.crFromG, -5359232, 0}, {t.crFromB, -1040768, 0},
                                                    {t.cbFromR, -2159872, 0}, {t.cbFromG, -4240128, 0},
                                                    {t.cbFromB, 6400000, 0},  {t.rFromCr, 140200, 128},
                                                    {t.gFromCr, -9140992, 128}, {t.gFromCb, -4404992, 128},
                                                    {t.bFromCb, 177200, 128}};
    // Counts exact halves across all tables.
    int ties = 0;
    for (const Table& tb : tables) {
        for (int i = 0; i < 256; ++i) {
            // Doubling keeps the rounding test in integers. 2 · 255 · 9140992 exceeds 32 bits,
            // hence int64.
            const int64_t diff = 2 * (i - tb.bias) * tb.factor - 2 * int64_t(tb.v[i]) * 100000;
            // The bound is the same as |exact − entry| ≤ 0.5.
            ASSERT_LE(diff < 0 ? -diff : diff, 100000) << "entry " << i;
            // Only an exact half reaches the bound, and then the entry must be even.
            if (diff == 100000 || diff == -100000) {
                ++ties;
                EXPECT_EQ(tb.v[i] % 2, 0) << "tie at entry " << i;
            }
        }
    }
    // At least one tie must occur, so the even rule is really exercised (bFromCb[3] and [253] are
    // two).
    EXPECT_GT(ties, 0);
    // Both tables use the factor 6400000 and no bias, so their entries must be equal.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t.crFromR[i], t.cbFromB[i]);
}

// ---- Exhaustive sweeps -------------------------------------------------------

// Every 16-bit word of each 16-bit format, through every operation into every
// destination format, against the reference rules.
TEST(BlitPixel, EveryWordEveryOperation) {
    // A fixed seed makes failures repeatable.
    Rng rng(3);
    for (int sf : {A1555, A4444, RGB565}) {
        // Each 16-bit word appears exactly once: pixel (x, y) holds y · 256 + x, and the row pad
        // of 6 makes rows unaligned.
        TestImage src(sf, 256, 256, 6, false);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                Put(src.Pixel(x, y), sf, uint32_t(y * 256 + x));
        for (int op = 0; op < kOpCount; ++op) {
            for (int df = 0; df < 8; ++df) {
                // The row order alternates with op + df, so each operation meets both orders
                // across the formats.
                TestImage dst(df, 256, 256, 2, (op + df) % 2 == 1);
                dst.Randomize(rng);
                // The copy is taken after randomizing, so untouched bytes, padding included, must
                // match exactly.
                TestImage expect(dst);
                // Row by row, so that every constant alpha 0 … 255 is used.
                for (int y = 0; y < 256; ++y) {
                    for (int x = 0; x < 256; ++x)
                        RefPixel(Op(op), df, sf, expect.Pixel(x, y), src.Pixel(x, y), uint8_t(y));
                    // One row at a time with argument y.
                    Blit(Op(op), dst.Image(), src.Image(), 0, y, 256, 1, 0, y, 256, 1, uint8_t(y));
                }
                // Whole buffers are compared, so a stray write into padding also fails.
                ASSERT_EQ(dst.Buffer(), expect.Buffer())
                        << kOpNames[op] << " " << kFormatNames[df] << " <- " << kFormatNames[sf];
            }
        }
    }
}

// Every operation and format pair on rows of every length up to 40 pixels
// (the vector kernels take eight pixels at a time and leave the rest, and the
// last pixel of a 24-bit row, to the scalar cell), with random pixels.
TEST(BlitPixel, EveryPairEveryRowLength) {
    // Seeded differently from the word sweep, so the two tests draw different random pixels.
    Rng rng(12);
    for (int op = 0; op < kOpCount; ++op)
        for (int df = 0; df < 8; ++df)
            for (int sf = 0; sf < 8; ++sf)
                for (int w = 1; w <= 40; ++w) {
                    // The destination is three pixels wider and the blit starts at x = 2, so any
                    // overrun on the left or the right changes untouched pixels. The pads of 3 and
                    // 1 misalign rows, and odd widths flip the row order.
                    TestImage src(sf, w, 2, 3, false), dst(df, w + 3, 2, 1, (w & 1) != 0);
                    src.Randomize(rng);
                    dst.Randomize(rng);
                    TestImage expect(dst);
                    // One random argument per case covers the constant-alpha operation.
                    const uint8_t arg = rng.Byte();
                    for (int y = 0; y < 2; ++y)
                        for (int x = 0; x < w; ++x)
                            RefPixel(Op(op), df, sf, expect.Pixel(x + 2, y), src.Pixel(x, y), arg);
                    // The destination rectangle starts at x = 2, matching the expected pixels at x
                    // + 2.
                    Blit(Op(op), dst.Image(), src.Image(), 2, 0, w, 2, 0, 0, w, 2, arg);
                    ASSERT_EQ(dst.Buffer(), expect.Buffer()) << kOpNames[op] << " " << kFormatNames[df]
                                                                                                      << " <- " << kFormatNames[sf] << " width " << w;
                }
}

// Every 24-bit colour from RGB24 into the formats that narrow it, and every
// YCbCr triple back to RGB24.
TEST(BlitPixel, EveryColour) {
    // 12 bits of x, 6 of y and 6 of slice build each 24-bit value exactly once over the 64 slices.
    for (int slice = 0; slice < 64; ++slice) {  // 2^24 values, 4096 × 64 at a time
        TestImage src(RGB24, 4096, 64, 0, false);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 4096; ++x) {
                const uint32_t v = uint32_t(slice) << 18 | uint32_t(y) << 12 | uint32_t(x);
                Put(src.Pixel(x, y), RGB24, v);
            }
        for (int df : {A1555, A4444, RGB565, YCC, BGR24, RGBA32}) {
            TestImage dst(df, 4096, 64, 0, false);
            // Arguments are width, height, then destination and source origins; the result must
            // equal kConvert from the reference rules.
            DimgCopyConvert(dst.Image(), src.Image(), 4096, 64, 0, 0, 0, 0);
            TestImage expect(dst);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 4096; ++x)
                    RefPixel(kConvert, df, RGB24, expect.Pixel(x, y), src.Pixel(x, y), 0);
            ASSERT_EQ(dst.Buffer(), expect.Buffer()) << kFormatNames[df] << " slice " << slice;
        }
        // The same bytes read as Y, Cr, Cb.
        TestImage ycc(YCC, 4096, 64, 0, false);
        // Both images have the same size, pad and bytes per pixel, so copying the buffer
        // reinterprets every colour as a Y, Cr, Cb triple.
        ycc.Buffer() = src.Buffer();
        // Back to RGB24, and into YCbCr24 itself, which is not a plain copy.
        for (int df : {RGB24, YCC}) {
            TestImage back(df, 4096, 64, 0, false);
            DimgCopyConvert(back.Image(), ycc.Image(), 4096, 64, 0, 0, 0, 0);
            TestImage expect(back);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 4096; ++x)
                    RefPixel(kConvert, df, YCC, expect.Pixel(x, y), ycc.Pixel(x, y), 0);
            ASSERT_EQ(back.Buffer(), expect.Buffer()) << kFormatNames[df] << " from YCbCr24";
        }
    }
}

// Every Y, Cr, Cb triple into the three-byte RGB formats under each
// instruction set: the vector kernels compute what the tables hold.
using BlitPixelKernels = BlitKernelSets;
// Instantiates the test once per kernel set. The fixture skips a set the processor lacks and
// re-enables every wide kernel afterwards.
KS_BLIT_KERNEL_SETS(BlitPixelKernels);

TEST_P(BlitPixelKernels, EveryYCbCrTriple) {
    TestImage ycc(YCC, 4096, 64, 0, false);
    // The image is refilled each slice, so the 64 slices present every triple once.
    for (int slice = 0; slice < 64; ++slice) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 4096; ++x)
                Put(ycc.Pixel(x, y), YCC, uint32_t(slice) << 18 | uint32_t(y) << 12 | uint32_t(x));
        for (int df : {RGB24, BGR24}) {
            TestImage out(df, 4096, 64, 0, false);
            // The copy is taken before the conversion. Every pixel is overwritten and RefPixel
            // rewrites expect likewise, so the whole buffers must agree.
            TestImage expect(out);
            DimgCopyConvert(out.Image(), ycc.Image(), 4096, 64, 0, 0, 0, 0);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 4096; ++x)
                    RefPixel(kConvert, df, YCC, expect.Pixel(x, y), ycc.Pixel(x, y), 0);
            // A mismatch names the destination format and the slice where it occurred.
            ASSERT_EQ(out.Buffer(), expect.Buffer()) << kFormatNames[df] << " slice " << slice;
        }
    }
}

}  // namespace
