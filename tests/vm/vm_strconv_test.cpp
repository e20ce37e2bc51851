// Number <-> text conversions of the script machine.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "vm/vmstrconv.h"

using namespace kevra;

namespace {

// Formats through VmFormatFloat and checks that the returned count equals the text's strlen, so
// every case below also tests the length it reports.
std::string Fmt(float x)
{
    char buf[VM_NUMBER_TEXT_MAX];
    size_t n = VmFormatFloat(x, buf);
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
}

// Whole numbers keep a trailing point ("3.", "100."), but seven-digit ones such as 1234567 print
// without it. Exponent form has three exponent digits and starts below 0.1 and from 10000000.
// Rounding to seven digits can carry: 1.9999999 becomes "2." and 999999.94 becomes "999999.9".
TEST(VmStrConv, FloatTextSevenDigitForm)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        const char* text;
    } cases[] = {
        {1.5f, "1.5"},          {-1.5f, "-1.5"},         {3.0f, "3."},
        {100.0f, "100."},       {0.25f, "0.25"},         {0.1f, "0.1"},
        {0.05f, "5.e-002"},     {12345678.0f, "1.234568e+007"},
        {1234567.0f, "1234567"}, {0.0f, "0."},           {-0.0f, "0."},
        {2.0f, "2."},           {0.5f, "0.5"},           {123.456f, "123.456"},
        {9999999.0f, "9999999"}, {10000000.0f, "1.e+007"},
        // Rounding that crosses a power of ten.
        {999999.94f, "999999.9"}, {1.9999999f, "2."},  {9.9999994e-2f, "9.999999e-002"},
        {1e-5f, "1.e-005"},      {0.001f, "1.e-003"},    {16777216.0f, "1.677722e+007"},
        {1e38f, "1.e+038"},      {std::numeric_limits<float>::max(), "3.402823e+038"},
        {std::numeric_limits<float>::denorm_min(), "1.401298e-045"},
        {-2.5e-7f, "-2.5e-007"},
        {inf, "1.#INF"},         {-inf, "-1.#INF"},      {std::numeric_limits<float>::quiet_NaN(), "1.#QNAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fmt(c.x), c.text) << "value " << c.x;
}

// The third case tells half-away-from-zero apart from half-to-even: 1234566|5 rounds to 1234567
// here, while half-to-even would keep 1234566.
TEST(VmStrConv, FloatTextRoundsHalfAwayFromZero)
{
    // 12345675 is exact in a float; its 8th digit is a tie.
    EXPECT_EQ(Fmt(12345675.0f), "1.234568e+007");
    EXPECT_EQ(Fmt(-12345675.0f), "-1.234568e+007");
    EXPECT_EQ(Fmt(12345665.0f), "1.234567e+007");
}

TEST(VmStrConv, IntText)
{
    char buf[VM_NUMBER_TEXT_MAX];
    // The return value is the text length, so "0" gives 1.
    EXPECT_EQ(VmFormatInt(0, buf), 1u);
    EXPECT_STREQ(buf, "0");
    // Written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    VmFormatInt(-2147483647 - 1, buf);
    EXPECT_STREQ(buf, "-2147483648");
    VmFormatInt(2147483647, buf);
    EXPECT_STREQ(buf, "2147483647");
}

// Blanks are skipped, then one sign, then digits up to the first non-digit. A space after the sign
// gives 0. Wrapping works modulo 2^32: 2147483648 becomes -2147483648 and 4294967296 becomes 0.
TEST(VmStrConv, AtoiRules)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12ab", 12},       {" -7", -7},     {"ab", 0},          {"+5", 5},
        {"\t\n 42", 42},    {"", 0},         {"  - 5", 0},       {"007", 7},
        // Values beyond 32 bits wrap around.
        {"2147483648", -2147483647 - 1}, {"-2147483649", 2147483647}, {"4294967296", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VmStrToInt(c.text), c.value) << c.text;
    // A null text is accepted and reads as 0.
    EXPECT_EQ(VmStrToInt(nullptr), 0);
}

// "D" is accepted as an exponent mark like "e". An exponent with no digits keeps the mantissa
// ("1e" and "1e+" give 1). Hex, "inf" and "nan" read as 0. Overflow gives ±infinity and underflow
// gives 0. The 38-digit case gives 0 because its first 32 bytes are all zeros.
TEST(VmStrConv, AtofRules)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2.5", 2.5},       {"1e3", 1000.0},  {"1D3", 1000.0},  {"  -0.5x", -0.5},
        {".5", 0.5},        {"5.", 5.0},      {".", 0.0},       {"e5", 0.0},
        {"1e", 1.0},        {"1e+", 1.0},     {"0x10", 0.0},    {"inf", 0.0},
        {"nan", 0.0},       {"1e400", inf},   {"-1e400", -inf}, {"1e-400", 0.0},
        {"0.1", 0.1},       {"-", 0.0},       {"+.25e1", 2.5},  {"00000000000000000000000000000000000001", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VmStrToDouble(c.text), c.value) << c.text;
}

TEST(VmStrConv, AtofReadsOnlyTheFirst32Bytes)
{
    // The 33rd byte, the "5", is never read: 1 followed by 31 zeros gives exactly 1e31.
    std::string text = "1" + std::string(31, '0') + "5";  // 33 digits
    EXPECT_EQ(VmStrToDouble(text.c_str()), 1e31);
    EXPECT_EQ(VmStrToFloat("0.1"), 0.1f);
    // The float form rounds the parsed double once more.
    EXPECT_EQ(VmStrToFloat("16777217"), 16777216.0f);
}

TEST(VmStrConv, FloatTextParsesBack)
{
    // Every float's text parses back to a float within 7-digit precision.
    const float samples[] = {1.0f, 3.14159265f, 1e-30f, 6.02214e23f, -0.000123f, 65504.0f};
    for (float x : samples) {
        float back = VmStrToFloat(Fmt(x).c_str());
        // The tolerance is relative (|x| times 1e-6), which fits seven significant digits at any
        // magnitude.
        EXPECT_NEAR(back, x, std::fabs(x) * 1e-6f) << Fmt(x);
    }
}

}  // namespace
