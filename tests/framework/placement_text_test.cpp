// The window placement text: ten numbers joined by "_", read as "%d" reads
// them, and written back in the same form (portable, both builds).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dplacementtext.h"

using namespace kevra;

namespace {

// The cases cover the forms "%d" accepts: text after the tenth number, leading blanks and a "+"
// sign. Values beyond 32 bits are expected clamped to INT32_MAX and INT32_MIN. Text is refused for
// nine numbers, an empty tenth field after a trailing "_", an empty field between two "_", a "-"
// used as the separator, empty text and text that is not a number.
TEST(PlacementText, ParsesTenNumbers) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int32_t> values;
    } cases[] = {
        {"0_1_0_0_0_0_0_0_640_480", true, {0, 1, 0, 0, 0, 0, 0, 0, 640, 480}},
        {"2_3_-1_-1_-8_-8_10_20_650_500 and more", true, {2, 3, -1, -1, -8, -8, 10, 20, 650, 500}},
        {" 1_ +2_3_4_5_6_7_8_9_10", true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"99999999999_-99999999999_0_0_0_0_0_0_0_0", true,
         {INT32_MAX, INT32_MIN, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1_2_3_4_5_6_7_8_9", false, {}},
        {"1_2_3_4_5_6_7_8_9_", false, {}},
        {"1__2_3_4_5_6_7_8_9_10", false, {}},
        {"1-2_3_4_5_6_7_8_9_10", false, {}},
        {"", false, {}},
        {"x", false, {}},
    };
    for (const Case& c : cases) {
        int32_t v[kDwndPlacementCount];
        // ASSERT stops at the first wrong verdict. The ten values are compared only for accepted
        // text, since a refused text leaves v with nothing it promises to hold.
        ASSERT_EQ(DwndParsePlacement(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::vector<int32_t>(v, v + kDwndPlacementCount), c.values) << c.text;
        }
    }
    // A null pointer is refused like empty text instead of being read.
    int32_t v[kDwndPlacementCount];
    EXPECT_FALSE(DwndParsePlacement(nullptr, v));
}

// Both 32-bit extremes and negative values make the round trip. INT32_MIN is written with its sign
// and every digit, and the text parses back to the same ten values.
TEST(PlacementText, FormatsWhatItParses) {
    const int32_t values[kDwndPlacementCount] = {INT32_MIN, INT32_MAX, -1, 0, 1,
                                                 -2147483647, 2, 3, 640, 480};
    char text[kDwndPlacementTextSize];
    DwndFormatPlacement(text, values);
    EXPECT_STREQ(text, "-2147483648_2147483647_-1_0_1_-2147483647_2_3_640_480");
    int32_t back[kDwndPlacementCount];
    ASSERT_TRUE(DwndParsePlacement(text, back));
    EXPECT_EQ(std::vector<int32_t>(back, back + kDwndPlacementCount),
              std::vector<int32_t>(values, values + kDwndPlacementCount));
}

}  // namespace
