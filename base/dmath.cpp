/*
 * Fills the sine and square-root tables, then takes square roots by halving a float's exponent
 * bits and looking up its fraction; also rounds floats to int32 and draws bounded random numbers
 * from rand().
 */
#include "base/dmath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kevra {

float DSinTable[kDSinTableSize];
uint32_t DSqrtTable[kDSqrtTableSize];

namespace {

// memcpy moves the bit pattern between float and uint32 without breaking aliasing rules.
float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t BitsFromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

}  // namespace

bool DmathInit() {
    const double step = 0.0015339807878856412;  // 2pi / 4096
    for (int i = 0; i < kDSinTableSize; ++i)
        DSinTable[i] = static_cast<float>(std::sin(i * step));
    for (uint32_t i = 0; i < 32768; ++i) {
        const float x1 = FloatFromBits(0x3F800000u + i * 256u);  // 1 + i / 32768
        const float x2 = FloatFromBits(0x40000000u + i * 256u);  // 2 * (1 + i / 32768)
        const float r1 = static_cast<float>(std::sqrt(static_cast<double>(x1)));
        const float r2 = static_cast<float>(std::sqrt(static_cast<double>(x2)));
        // Roots of [1,4) all lie in [1,2), so only the fraction bits are kept; inputs in [1,2)
        // have an odd exponent, so index bit 15 is set and their roots go in the upper half.
        DSqrtTable[32768 + i] = BitsFromFloat(r1) & 0x7FFFFFu;
        DSqrtTable[i] = BitsFromFloat(r2) & 0x7FFFFFu;
    }
    return true;
}

float DSqrtLookup(float x) {
    const uint32_t p = BitsFromFloat(x);
    if (p == 0 || (p & 0x80000000u))
        return 0.0f;
    // Halves the unbiased exponent; for 4.0 (0x40800000) this gives 0x40000000, and the index is
    // 0x8000, the root of 1, so the result is 2.0.
    const uint32_t exponent = (((p - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
    const uint32_t fraction = DSqrtTable[(p >> 8) & 0xFFFFu];
    return FloatFromBits(exponent | fraction);
}

int32_t DRoundToInt(float x) {
    const float r = std::nearbyint(x);
    // NaN fails both comparisons and lands here too.
    if (!(r >= -2147483648.0f && r < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t DRandom(int32_t a, int32_t b) {
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const int64_t range = hi - lo + 1;        // 1 .. 2^32, exact in 64 bits
    const int64_t r = std::rand() & 0x7FFF;   // 0 .. 32767 on every C library
    // r * range < 2^47 is exact in a double; the quotient is below range.
    const int64_t q = static_cast<int64_t>(std::floor(static_cast<double>(r) * static_cast<double>(range) / 32768.0));
    return static_cast<int32_t>(lo + q);
}

}  // namespace kevra
