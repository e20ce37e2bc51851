// Start-up math tables, rounding and bounded random numbers.
//
// Angles have 4096 steps per turn. DSinTable holds sin(i * 2pi / 4096) for
// i = 0..5119, so the cosine of step k (0 <= k < 4096) is DSinTable[k + 1024]
// without wrapping. DSqrtTable holds the 23 fraction bits of square roots,
// indexed by bits 8..23 of a float's pattern (see DSqrtLookup). Both are zero
// until DmathInit and constant afterwards.
#ifndef KS_BASE_DMATH_H
#define KS_BASE_DMATH_H

#include <cstdint>

namespace kevra {

constexpr int kDSinTableSize = 5120;
constexpr int kDSqrtTableSize = 65536;

extern float DSinTable[kDSinTableSize];
extern uint32_t DSqrtTable[kDSqrtTableSize];

// Fills the sine table, then the square-root table; returns true. Called once
// at start-up before other threads exist.
bool DmathInit();

// The square root of x from the table: the root of x with its fraction cut to
// its top 15 bits. 0 for 0 and for negative numbers (including -0).
float DSqrtLookup(float x);

// The nearest int32, halves to even. Values outside the int32 range and NaN
// give INT32_MIN (the processor's "integer indefinite").
int32_t DRoundToInt(float x);

// A random number between the smaller and the larger of a and b, both
// included: min + floor(r * (max - min + 1) / 32768) with r the C library's
// rand() cut to 0..32767. Any two int32 bounds are accepted.
int32_t DRandom(int32_t a, int32_t b);

}  // namespace kevra

#endif
