// Shift-JIS text helpers. Texts are copied into buffers of their exact size,
// so that the address sanitizer reports any read past a terminator.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/dstr.h"

using namespace kevra;

namespace {

// A heap copy of a text, terminator included, with no byte to spare.
struct Exact {
    explicit Exact(const char* text) : bytes(text, text + std::strlen(text) + 1) {}
    const char* get() const { return bytes.data(); }
    std::vector<char> bytes;
};

// A few corpus texts: 表 is 0x95 0x5C (a backslash as trail byte), あ is 0x82 0xA0,
// ｱ is the half-width katakana 0xB1 (a single byte).
const char kHyo[] = "\x95\x5C";
const char kA[] = "\x82\xA0";

TEST(StrTest, LeadByteRanges) {
    struct {
        unsigned c;
        bool lead;
    } cases[] = {{0x00, false}, {0x40, false}, {0x80, false}, {0x81, true},  {0x9F, true},
                 {0xA0, false}, {0xB1, false}, {0xDF, false}, {0xE0, true},  {0xFC, true},
                 {0xFD, false}, {0xFF, false}};
    for (auto c : cases)
        EXPECT_EQ(DStrIsLeadByte(static_cast<unsigned char>(c.c)), c.lead) << c.c;
}

TEST(StrTest, Compares) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t n;
        int exact;   // DStrCompareN
        int noCase;  // DStrCompareNoCaseN
    } cases[] = {
        {"abc", "abd", 2, 0, 0},
        {"abc", "abd", 3, 1, 1},
        {"ab", "ab", 5, 0, 0},
        {"ab", "abc", 5, 1, 1},
        {"abc", "ab", 5, 1, 1},
        {"ABC", "abc", 3, 1, 0},
        {"Abc", "aBC", 3, 1, 0},
        {"@[", "`{", 2, 1, 1},                     // only letters fold
        {"\x82\xA0", "\x82\xA1", 2, 1, 1},         // trail bytes differ
        {"\x82\x61", "\x82\x41", 2, 1, 1},         // a trail byte is not a letter
        {"\x82\xA0z", "\x82\xA0Z", 3, 1, 0},
        {"\x82\xA0", "a\xA0", 2, 1, 1},            // lead byte in one text only
        {"a\x82", "A\x82", 2, 1, 0},               // lead byte before the end
        {"a\x82", "a\x82", 9, 0, 0},
        {"", "", 4, 0, 0},
    };
    for (const Case& c : cases) {
        Exact a(c.a), b(c.b);
        EXPECT_EQ(DStrCompareN(a.get(), b.get(), c.n), c.exact) << c.a << " / " << c.b;
        EXPECT_EQ(DStrCompareNoCaseN(a.get(), b.get(), c.n), c.noCase) << c.a << " / " << c.b;
    }
    EXPECT_EQ(DStrCompareN(nullptr, "", 3), 0);
    EXPECT_EQ(DStrCompareNoCaseN("", nullptr, 3), 0);
    EXPECT_EQ(DStrCompare("abc", "abcd"), 1);
    EXPECT_EQ(DStrCompare("abc", "abc"), 0);
    EXPECT_EQ(DStrCompare(nullptr, ""), 0);
    EXPECT_EQ(DStrCompareNoCase("Abc", "aBC"), 0);
    EXPECT_EQ(DStrCompareNoCase("Abc", "aBCd"), 1);
    EXPECT_EQ(DStrCompareNoCase(Exact("\x82\xA0").get(), Exact("\x82\xA1").get()), 1);
}

TEST(StrTest, BoundedCopy) {
    struct Case {
        const char* text;
        uint32_t n;
        const char* expect;
    } cases[] = {
        {"abcdef", 4, "abc"},
        {"ab", 4, "ab"},
        {"abc", 4, "abc"},
        {"abc", 1, ""},
        {"\x82\xA0\x82\xA1", 3, "\x82\xA0"},
        {"\x82\xA0", 2, "\x82"},  // bytes, not characters
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof(buffer));
        DStrCopyN(buffer, Exact(c.text).get(), c.n);
        EXPECT_STREQ(buffer, c.expect);
        const size_t written = std::strlen(c.expect) + 1;
        EXPECT_EQ(buffer[written], '#') << "wrote past the bound";
    }
    char untouched[4] = {'x', 'y', 'z', 0};
    DStrCopyN(untouched, "abc", 0);
    EXPECT_STREQ(untouched, "xyz");

    DRefPtr<char> shared;
    shared.Create(8);
    DRefPtr<char> same = DStrCopyN(shared, "counted text", 8);
    EXPECT_EQ(same.Get(), shared.Get());
    EXPECT_STREQ(shared.Get(), "counted");
}

TEST(StrTest, CopyAppendAndMoves) {
    char buffer[32];
    DStrCopy(buffer, "ab");
    DStrAppend(buffer, kA);
    DStrAppend(buffer, nullptr);
    EXPECT_STREQ(buffer, "ab\x82\xA0");
    DStrCopyBytes(2, "xy", buffer);
    EXPECT_STREQ(buffer, "xy\x82\xA0");

    char move[] = "abcdef";
    DStrMoveBytes(4, 0, 2, move);  // target behind the source
    EXPECT_STREQ(move, "ababcd");
    DStrMoveBytes(4, 2, 0, move);  // target before the source
    EXPECT_STREQ(move, "abcdcd");
}

TEST(StrTest, FindFirstOfKeepsDoubleByteCharactersWhole) {
    struct Case {
        const char* set;
        const char* text;
        bool found;
        uint32_t pos;
    } cases[] = {
        {",", "ab,cd", true, 2},
        {",;", "ab;c,d", true, 2},
        {"\\", "\x95\x5C\\", true, 2},         // the trail byte of 表 is no backslash
        {"\\", "\x95\x5C", false, 0},
        {kHyo, "a\x95\x5C", true, 1},          // a double-byte set character
        {"\x95\x5D", "a\x95\x5C", false, 0},   // both bytes must match
        {"\x5C", "\x95", false, 0},            // lead byte before the end
        {"\xB1", "a\xB1", true, 1},            // half-width katakana is one byte
        {",", "", false, 0},
        {"", "abc", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t pos = 99;
        Exact set(c.set), text(c.text);
        EXPECT_EQ(DStrFindFirstOf(&pos, set.get(), text.get()), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(pos, c.pos) << c.text;
        }
    }
    EXPECT_FALSE(DStrFindFirstOf(nullptr, nullptr, "abc"));
    EXPECT_FALSE(DStrFindFirstOf(nullptr, ",", nullptr));
}

TEST(StrTest, CharacterCountsAndRanges) {
    const Exact mixed("a\x82\xA0" "b");  // a, あ, b
    EXPECT_EQ(DStrCharCount(mixed.get()), 3u);
    EXPECT_EQ(DStrCharCount(Exact("a\x82").get()), 2u);  // lone lead byte at the end
    EXPECT_EQ(DStrCharCount(nullptr), 0u);

    struct Case {
        const char* text;
        uint32_t index, count;
        uint32_t offset, length;       // DStrCharRange
        uint32_t endOffset, endLength;  // DStrCharRangeFromEnd
    } cases[] = {
        {"a\x82\xA0" "b", 1, 2, 1, 3, 1, 3},
        {"a\x82\xA0" "b", 0, 1, 0, 1, 3, 1},
        {"a\x82\xA0" "b", 1, 1, 1, 2, 1, 2},
        {"a\x82\xA0" "b", 2, 9, 3, 1, 0, 4},
        {"a\x82\xA0" "b", 3, 1, 0, 0, 0, 0},  // no character 3
        {"a\x82\xA0" "b", 5, 1, 0, 0, 0, 0},
        {"a\x82\xA0" "b", 1, 0, 0, 0, 0, 0},  // count 0
        {"ab\x82", 2, 1, 2, 1, 0, 1},          // lone lead byte ends at the terminator
        {"", 0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Exact text(c.text);
        uint32_t off = 77, len = 77;
        DStrCharRange(text.get(), &off, &len, c.index, c.count);
        EXPECT_EQ(off, c.offset) << c.text << " " << c.index;
        EXPECT_EQ(len, c.length) << c.text << " " << c.index;
        off = len = 77;
        DStrCharRangeFromEnd(text.get(), &off, &len, c.index, c.count);
        EXPECT_EQ(off, c.endOffset) << c.text << " from end " << c.index;
        EXPECT_EQ(len, c.endLength) << c.text << " from end " << c.index;
    }
    uint32_t off = 5, len = 5;
    DStrCharRangeFromEnd(nullptr, &off, &len, 0, 1);
    EXPECT_EQ(off + len, 0u);
}

TEST(StrTest, CharacterCodes) {
    uint16_t codes[8];
    EXPECT_EQ(DStrToCharCodes(Exact("A\x82\xA0" "b").get(), codes), 3u);
    EXPECT_EQ(codes[0], 0x41);
    EXPECT_EQ(codes[1], 0x82A0);
    EXPECT_EQ(codes[2], 0x62);
    EXPECT_EQ(codes[3], 0);
    EXPECT_EQ(DStrToCharCodesN(Exact("\x82\xA0x").get(), codes, 1), 1u);
    EXPECT_EQ(codes[0], 0x82A0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(DStrToCharCodes(Exact("a\x82").get(), codes), 2u);  // lone lead: its own code
    EXPECT_EQ(codes[1], 0x82);

    const uint16_t in[] = {0x41, 0x82A0, 0};
    char out[8];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(DStrFromCharCodes(out, in), 4u);
    EXPECT_EQ(std::memcmp(out, "\x41\x82\xA0\0", 4), 0);
    EXPECT_EQ(out[4], '#');
    EXPECT_EQ(DStrFromCharCodesN(out, in, 1), 2u);
    EXPECT_STREQ(out, "A");

    // Round trip over every double-byte character of the lead ranges.
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!DStrIsLeadByte(static_cast<unsigned char>(lead)))
            continue;
        const char text[] = {static_cast<char>(lead), '\x9F', 'z', 0};
        uint16_t c[4];
        char back[8];
        ASSERT_EQ(DStrToCharCodes(text, c), 2u);
        ASSERT_EQ(DStrFromCharCodes(back, c), 4u);
        ASSERT_STREQ(back, text);
    }
}

}  // namespace
