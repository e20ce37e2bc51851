/*
 * Converts between the ten-number placement text and an array of int32 values, reading with
 * strtoll and writing with snprintf.
 */
#include "framework/dplacementtext.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kevra {

bool DwndParsePlacement(const char* text, int32_t values[kDwndPlacementCount]) {
    if (!text)
        return false;
    const char* p = text;
    for (int i = 0; i < kDwndPlacementCount; ++i) {
        if (i > 0) {
            // A "_" must follow each number directly: a blank before it fails the parse, though
            // strtoll skips blanks after it.
            if (*p != '_')
                return false;
            ++p;
        }
        char* end = nullptr;
        long long value = std::strtoll(p, &end, 10);
        if (end == p)
            return false;
        // Example: "99999999999" is stored as 2147483647.
        values[i] = value > INT32_MAX ? INT32_MAX
                    : value < INT32_MIN ? INT32_MIN
                                        : static_cast<int32_t>(value);
        p = end;
    }
    return true;
}

void DwndFormatPlacement(char* out, const int32_t values[kDwndPlacementCount]) {
    // Eleven characters per number covers "-2147483648", the longest value.
    std::snprintf(out, kDwndPlacementTextSize, "%d_%d_%d_%d_%d_%d_%d_%d_%d_%d",
                  static_cast<int>(values[0]), static_cast<int>(values[1]),
                  static_cast<int>(values[2]), static_cast<int>(values[3]),
                  static_cast<int>(values[4]), static_cast<int>(values[5]),
                  static_cast<int>(values[6]), static_cast<int>(values[7]),
                  static_cast<int>(values[8]), static_cast<int>(values[9]));
}

}  // namespace kevra
