// The wipe level of the wipe host functions as a threshold: rounded, held at
// the ends of 0 … 32767, and NaN as 0.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "hostapi/hostimage.h"

namespace {

TEST(HostWipeThreshold, LevelsBecomeThresholds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double level;
        uint32_t threshold;
    } cases[] = {
        {0.0, 0},          {1.0, 32767},       {0.5, 16384},  // 16383.5 rounds to even
        {-0.25, 0},        {1.5, 32767},       {1e300, 32767}, {-1e300, 0},
        {inf, 32767},      {-inf, 0},          {nan, 0},       {-nan, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kevra::HostWipeThreshold(c.level), c.threshold) << c.level;
}

}  // namespace
