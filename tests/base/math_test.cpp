// Math tables, rounding and bounded random numbers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/dmath.h"

using namespace kevra;

namespace {

class MathTest : public ::testing::Test {
protected:
    // The tables are filled once for the suite before any test reads them.
    static void SetUpTestSuite() { ASSERT_TRUE(DmathInit()); }
};

// memcpy moves the bits between float and uint32_t without breaking aliasing rules.
float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
uint32_t ToBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(MathTest, SineTable) {
    EXPECT_EQ(DSinTable[0], 0.0f);
    EXPECT_EQ(DSinTable[1024], 1.0f);
    EXPECT_EQ(DSinTable[3072], -1.0f);
    EXPECT_LT(std::fabs(DSinTable[2048]), 1e-15);
    EXPECT_EQ(DSinTable[5119], DSinTable[1023]);  // one turn later
    // Entries are 2π/4096 apart, so 1024 is a quarter turn and entry k + 1024 is the cosine at
    // step k; entries past 4095 repeat the turn.
    for (int k = 0; k < 4096; k += 97)
        EXPECT_NEAR(DSinTable[k + 1024], std::cos(k * 0.0015339807878856412), 1e-7) << k;
}

TEST_F(MathTest, SquareRootLookup) {
    EXPECT_EQ(DSqrtLookup(4.0f), 2.0f);
    EXPECT_EQ(DSqrtLookup(0.25f), 0.5f);
    EXPECT_EQ(DSqrtLookup(2.0f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(DSqrtLookup(0.0f), 0.0f);
    EXPECT_EQ(DSqrtLookup(-4.0f), 0.0f);
    // Every table entry, for an even and an odd exponent around 1 and for
    // large and small numbers: the root of the input with its fraction cut to 15 bits.
    for (uint32_t exponent : {0x3F800000u, 0x40000000u, 0x4B000000u, 0x4B800000u, 0x30000000u, 0x30800000u}) {
        for (uint32_t f = 0; f < 0x8000; ++f) {
            // f fills the top 15 fraction bits and 0xA5 the low 8; the expected root is taken from
            // the value without them, so a bit-exact match shows the lookup ignores those bits.
            const uint32_t bits = exponent | (f << 8) | 0xA5;  // low bits are cut
            const float cut = FromBits(exponent | (f << 8));
            const float expect = static_cast<float>(std::sqrt(static_cast<double>(cut)));
            ASSERT_EQ(ToBits(DSqrtLookup(FromBits(bits))), ToBits(expect)) << std::hex << bits;
        }
    }
}

// Out-of-range values, NaN and infinity are all expected to give INT32_MIN; 2147483520 is the
// largest float below 2^31 and still converts exactly.
TEST(RoundTest, HalvesGoToEven) {
    struct {
        float x;
        int32_t expect;
    } cases[] = {{2.5f, 2},    {3.5f, 4},   {-1.5f, -2}, {-2.5f, -2}, {0.5f, 0},
                 {0.49999997f, 0}, {1.25f, 1}, {-0.75f, -1}, {2147483520.0f, 2147483520},
                 {-2147483648.0f, INT32_MIN}, {2147483648.0f, INT32_MIN}, {1e20f, INT32_MIN},
                 {-1e20f, INT32_MIN}, {NAN, INT32_MIN}, {INFINITY, INT32_MIN}};
    for (auto c : cases)
        EXPECT_EQ(DRoundToInt(c.x), c.expect) << c.x;
}

TEST(RandomTest, StaysInsideEitherOrderOfBounds) {
    struct {
        int32_t a, b;
    } cases[] = {{5, 1},       {1, 5},           {3, 3},           {0, 1},
                 {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},
                 {INT_MIN, INT_MIN + 1}, {-1, INT_MAX}, {INT_MAX - 1, INT_MAX}};
    std::srand(12345);
    for (auto c : cases) {
        // The bounds go into int64_t so hi - lo cannot overflow for INT_MIN and INT_MAX.
        const int64_t lo = c.a < c.b ? c.a : c.b;
        const int64_t hi = c.a < c.b ? c.b : c.a;
        bool sawLo = false, sawHi = false;
        for (int i = 0; i < 2000; ++i) {
            const int32_t v = DRandom(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            sawLo |= v == lo;
            sawHi |= v == hi;
        }
        // Only ranges of at most five values are expected to show both ends within 2000 draws.
        if (hi - lo <= 4) {
            EXPECT_TRUE(sawLo && sawHi) << c.a << " " << c.b;
        }
    }
}

TEST(RandomTest, FollowsTheFormulaOverRand) {
    // The same seed gives the same rand() values; the result is
    // min + floor(r * (max - min + 1) / 32768), computed here in exact integers.
    const struct {
        int32_t lo, hi;
    } ranges[] = {{0, 7}, {-100, 100}, {INT_MIN, INT_MAX}, {1, 40000}};
    for (auto range : ranges) {
        // Reseeding before the recorded and the checked pass lets each DRandom call see the same
        // rand() value, one per call.
        std::srand(777);
        int64_t r[200];
        for (int64_t& v : r)
            v = std::rand() & 0x7FFF;
        std::srand(777);
        for (int64_t v : r) {
            // The span is 64-bit since INT_MIN to INT_MAX spans 2^32; for {0, 7} and r = 16384, 0
            // + (16384 * 8 >> 15) = 4.
            const int64_t span = int64_t(range.hi) - range.lo + 1;
            // The bounds are passed high first, so the formula must hold whichever order they come
            // in.
            ASSERT_EQ(DRandom(range.hi, range.lo), range.lo + ((v * span) >> 15));
        }
    }
}

}  // namespace
