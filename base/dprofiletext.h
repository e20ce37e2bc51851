// The number reader of the ini settings store (portable, so that it also runs
// under the sanitizers and the fuzzer).
#ifndef KS_BASE_DPROFILETEXT_H
#define KS_BASE_DPROFILETEXT_H

#include <cstdint>

namespace kevra {

// The text of an ini value as a number: leading blanks, a sign and decimal
// digits; anything after them is ignored, text without digits gives 0, and a
// value beyond 32 bits is clamped to INT32_MIN or INT32_MAX. A null text gives 0.
int32_t DProfileTextToInt(const char* text);

}  // namespace kevra

#endif
