#include "base/dprofiletext.h"

#include <climits>
#include <cstdlib>

namespace kevra {

int32_t DProfileTextToInt(const char* text) {
    if (!text)
        return 0;
    // strtoll clamps at the 64-bit limits, so every value beyond 32 bits is
    // seen and clamped here.
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace kevra
