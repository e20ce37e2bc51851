// Update program names, version text and signer pins.
#include <gtest/gtest.h>

#include "base/dupdate.h"

namespace {

using namespace kevra;

// Each row gives a name, whether DupdParseName accepts it, and the number it yields. The accepted
// names are decimal digits with no sign, space or leading zero, worth 1 to 4294967295, then
// exactly a lower-case ".upd" with nothing before or after. One past the largest 32-bit value is
// refused, as are folders and drives.
TEST(Dupdate, OnlyCanonicalNamesGiveAVersion)
{
    const struct {
        const char* name;
        bool canonical;
        uint32_t version;
    } cases[] = {
        {"1.upd", true, 1},
        {"121.upd", true, 121},
        {"4294967295.upd", true, 4294967295u},
        {"4294967296.upd", false, 0},
        {"99999999999.upd", false, 0},
        {"0.upd", false, 0},
        {"0121.upd", false, 0},
        {"+121.upd", false, 0},
        {"-121.upd", false, 0},
        {" 121.upd", false, 0},
        {"121 .upd", false, 0},
        {"121.UPD", false, 0},
        {"121.upd.upd", false, 0},
        {"121.upd ", false, 0},
        {"121", false, 0},
        {".upd", false, 0},
        {"..\\121.upd", false, 0},
        {"C:\\121.upd", false, 0},
        {"x/121.upd", false, 0},
        {"121.updx", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 7 so that a refused name is seen to leave the output as it was.
        uint32_t version = 7;
        EXPECT_EQ(DupdParseName(c.name, &version), c.canonical);
        EXPECT_EQ(version, c.canonical ? c.version : 7u);
    }
    // A null name is refused even when the output pointer is null too.
    EXPECT_FALSE(DupdParseName(nullptr, nullptr));
}

TEST(Dupdate, NamesAndVersionTextsAreMadeFromTheNumber)
{
    char name[DUPD_NAME_BUFFER];
    DupdMakeName(name, 124);
    EXPECT_STREQ(name, "124.upd");
    // The largest 32-bit number makes a name that parses back to the same value.
    DupdMakeName(name, 4294967295u);
    EXPECT_STREQ(name, "4294967295.upd");
    uint32_t back = 0;
    EXPECT_TRUE(DupdParseName(name, &back));
    EXPECT_EQ(back, 4294967295u);

    char text[DUPD_VERSION_BUFFER];
    // The text is the number read as hundredths, with two decimals always shown: 123 gives "1.23",
    // 5 gives "0.05" and 4294967295 gives "42949672.95".
    DupdFormatVersion(text, 123);
    EXPECT_STREQ(text, "1.23");
    DupdFormatVersion(text, 120);
    EXPECT_STREQ(text, "1.20");
    DupdFormatVersion(text, 5);
    EXPECT_STREQ(text, "0.05");
    DupdFormatVersion(text, 4294967295u);
    EXPECT_STREQ(text, "42949672.95");
}

TEST(Dupdate, PinsAreSixtyFourHexDigitsOptionallyGrouped)
{
    // The 64 digits fill the 32 pin bytes in order, so the first pair "2b" is pin[0] and the last
    // pair "96" is pin[31].
    const char* hex = "2bb415e3a9ad93b81c1d3716c6e658d6aaef445dcba5a8cb635bdffb5e399596";
    uint8_t pin[DUPD_PIN_SIZE] = {};
    ASSERT_TRUE(DupdParsePin(hex, pin));
    EXPECT_EQ(pin[0], 0x2B);
    EXPECT_EQ(pin[31], 0x96);
    uint8_t grouped[DUPD_PIN_SIZE] = {};
    // Colons and spaces between pairs are passed over, and upper-case digits give the same bytes
    // as the lower-case text above.
    ASSERT_TRUE(DupdParsePin("2B:B4:15:E3:A9:AD:93:B8:1C:1D:37:16:C6:E6:58:D6 AA EF 44 5D CB A5 A8 CB 63 5B DF "
                             "FB 5E 39 95 96",
                             grouped));
    EXPECT_EQ(0, memcmp(pin, grouped, sizeof pin));

    // Empty text, 63 digits, 65 digits, a pair that is not hex, and 40 digits must each be
    // refused.
    uint8_t untouched[DUPD_PIN_SIZE] = {};
    const std::string full(hex);
    for (const std::string& bad : {std::string(), full.substr(0, 63), full + "0", full.substr(0, 62) + "zz",
                                   full.substr(0, 40)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DupdParsePin(bad.c_str(), untouched));
    }
    EXPECT_FALSE(DupdParsePin(nullptr, untouched));
    // Each refused pin has left the output with nothing written, so every byte is still zero.
    for (uint8_t b : untouched)
        EXPECT_EQ(b, 0);
}

}  // namespace
