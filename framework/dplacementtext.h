// The text form of a window placement kept in the settings store: ten numbers
// joined by "_" (flags, showCmd, min x, min y, max x, max y, normal left, top,
// right, bottom). Portable, so that the reader also runs under the sanitizers
// and the fuzzer.
#ifndef KS_FRAMEWORK_DPLACEMENTTEXT_H
#define KS_FRAMEWORK_DPLACEMENTTEXT_H

#include <cstddef>
#include <cstdint>

namespace kevra {

constexpr int kDwndPlacementCount = 10;
// Room for ten numbers of 11 characters, nine "_" and a terminator.
constexpr size_t kDwndPlacementTextSize = 10 * 11 + 9 + 1;

// Reads ten numbers joined by "_", each as "%d" reads one (blanks, a sign,
// decimal digits; a value beyond 32 bits is clamped); text after the tenth is
// ignored. False, with values unspecified, when fewer than ten parse.
bool DwndParsePlacement(const char* text, int32_t values[kDwndPlacementCount]);

// Writes the ten numbers as "%d_%d_..._%d" into out (kDwndPlacementTextSize
// bytes).
void DwndFormatPlacement(char* out, const int32_t values[kDwndPlacementCount]);

}  // namespace kevra

#endif
