// The owned string and its character ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/dstring.h"

using namespace kevra;

namespace {

// GetBytes reports the range's byte count, and the string is built from exactly that many bytes.
std::string Bytes(const DStringRange& r) {
    uint32_t n = 0;
    const char* p = r.GetBytes(&n);
    return std::string(p, n);
}

// Capacity rounds up to a multiple of 32, for example 33 to 64 and 65 to 96, and 0 allocates
// nothing. Reserve(100) on a 32-byte buffer gives 128. A failed Reserve(UINT32_MAX) throws
// bad_alloc and leaves the text and capacity as they were.
TEST(StringTest, ReserveGrowsInStepsOf32) {
    struct {
        uint32_t n;
        uint32_t capacity;
    } cases[] = {{0, 0}, {1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}};
    for (auto c : cases) {
        DString s;
        s.Reserve(c.n);
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.n;
        EXPECT_EQ(s.GetBuffer() != nullptr, c.capacity != 0) << c.n;
    }
    DString s("abc");
    s.Reserve(8);  // never shrinks
    s.Reserve(100);
    EXPECT_EQ(s.GetCapacity(), 128u);
    EXPECT_EQ(s, "abc");
    EXPECT_THROW(s.Reserve(UINT32_MAX), std::bad_alloc);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.GetCapacity(), 128u);
}

TEST(StringTest, CapacityFollowsTextLength) {
    DString s;
    std::string model;
    for (int i = 0; i < 100; ++i) {
        s += "x";
        model += "x";
        // The terminator needs one byte, so length 32 needs 33 bytes and gets capacity (32 / 32 +
        // 1) × 32 = 64.
        ASSERT_EQ(s.GetCapacity(), (model.size() / 32 + 1) * 32);
        ASSERT_EQ(s.GetLength(), model.size());
    }
    EXPECT_EQ(s, model.c_str());
}

TEST(StringTest, EmptyTextsAndBuffers) {
    DString none;
    EXPECT_EQ(none.GetBuffer(), nullptr);
    // With no buffer, GetText returns an unowned empty text rather than null.
    EXPECT_STREQ(none.GetText().Get(), "");
    EXPECT_FALSE(none.GetText().IsOwned());
    EXPECT_TRUE(none == "");
    EXPECT_TRUE(none == nullptr);
    EXPECT_TRUE(none == DString(""));

    DString copy(none);  // an empty source gives no buffer
    EXPECT_EQ(copy.GetBuffer(), nullptr);

    DString appended;
    appended.Append("");  // an empty append still makes the buffer
    EXPECT_EQ(appended.GetCapacity(), 32u);
    EXPECT_EQ(appended.GetLength(), 0u);
    appended.Append(nullptr);
    EXPECT_EQ(appended.GetLength(), 0u);

    DString abc("abc");
    // Assigning an empty string keeps the 32-byte buffer, while Free drops it.
    abc = DString();  // the buffer is kept
    EXPECT_EQ(abc.GetLength(), 0u);
    EXPECT_EQ(abc.GetCapacity(), 32u);
    EXPECT_STREQ(abc.GetChars(), "");

    abc = "abc";
    abc.Free();
    EXPECT_EQ(abc.GetCapacity(), 0u);
    EXPECT_EQ(abc.GetBuffer(), nullptr);
}

// The copy constructor allocates its own buffer. GetText shares a's buffer and raises its count to
// 2, and reassigning a does not affect b.
TEST(StringTest, CopiesAreDeepAndGetTextShares) {
    DString a("hello");
    DString b(a);
    EXPECT_NE(a.GetBuffer(), b.GetBuffer());
    DRefPtr<char> text = a.GetText();
    EXPECT_EQ(text.Get(), a.GetBuffer());
    EXPECT_EQ(text.GetRefCount(), 2);
    a = "changed";
    EXPECT_STREQ(b.GetChars(), "hello");
}

TEST(StringTest, ConcatenationAndComparison) {
    DString a("ab");
    DString b("cd");
    EXPECT_EQ(a + b, "abcd");
    EXPECT_EQ(a + "x", "abx");
    EXPECT_EQ("x" + a, "xab");
    EXPECT_EQ(a + b.Mid(1, 1), "abd");
    EXPECT_EQ(a.Mid(0, 1) + b, "acd");
    EXPECT_EQ(a.Mid(1, 1) + b.Mid(0, 1), "bc");
    // A count past the end is cut, so Mid(0, 9) on "ab" yields "ab".
    EXPECT_EQ("<" + a.Mid(0, 9), "<ab");
    EXPECT_EQ(a.Mid(0, 1) + ">", "a>");
    EXPECT_TRUE(a != b);
    EXPECT_TRUE("ab" == a);
    // Comparison is byte for byte, with no case folding.
    EXPECT_TRUE(a != "AB");  // byte for byte
    DString sum = a;
    sum += b;
    sum += "ef";
    EXPECT_EQ(sum, "abcdef");
}

// Each source here lies in the string's own buffer, which an append may reallocate. Replace(1, 0,
// "abc", 0, 3) inserts "abc" after the 'a', giving "aabcbc".
TEST(StringTest, SelfReferencingOperationsAreSafe) {
    DString s("abc");
    s += s;
    EXPECT_EQ(s, "abcabc");
    s.Append(s.GetChars());  // the text lies in the buffer that grows
    EXPECT_EQ(s, "abcabcabcabc");
    s = s;
    EXPECT_EQ(s, "abcabcabcabc");
    s = s.Mid(3, 3);
    EXPECT_EQ(s, "abc");
    s.Replace(1, 0, s.GetChars(), 0, 3);
    EXPECT_EQ(s, "aabcbc");
}

TEST(StringTest, CharacterRanges) {
    DString s("a\x82\xA0" "b");  // a, あ, b
    // Character 1 (あ) starts at byte 1, and two characters (あ and b) span three bytes.
    DStringRange mid = s.Mid(1, 2);
    EXPECT_EQ(mid.GetOffset(), 1u);
    EXPECT_EQ(mid.GetLength(), 3u);
    EXPECT_EQ(Bytes(mid), "\x82\xA0" "b");
    // An index beyond the last character gives offset 0 and length 0, not an out-of-range offset.
    DStringRange beyond = s.At(5);
    EXPECT_EQ(beyond.GetOffset(), 0u);
    EXPECT_EQ(beyond.GetLength(), 0u);
    DStringRange last = s.MidFromEnd(0, 1);
    EXPECT_EQ(Bytes(last), "b");
    DStringRange none = s.MidFromEnd(3, 1);
    EXPECT_EQ(none.GetLength(), 0u);
    EXPECT_EQ(s.GetCharCount(), 3u);
    DString empty;
    EXPECT_EQ(empty.Mid(0, 1).GetLength(), 0u);
    EXPECT_EQ(DString(s.Mid(1, 1)), "\x82\xA0");
}

TEST(StringTest, AssigningThroughARange) {
    DString s("abc");
    DStringRange r = s.Mid(1, 1);
    // Assigning to a range replaces its bytes in the string and sets the range length to the new
    // text: "b" becomes "xy" in "axyc", and the length is 2.
    r = "xy";
    EXPECT_EQ(s, "axyc");
    EXPECT_EQ(r.GetLength(), 2u);
    r = "";
    EXPECT_EQ(s, "ac");

    DString t("abc");
    DStringRange first = t.Mid(0, 1);
    first = t.Mid(2, 1);  // a range of the same string as source
    EXPECT_EQ(t, "cbc");
    first = DString("123");
    EXPECT_EQ(t, "123bc");

    DString u("abc");
    DStringRange stale = u.Mid(1, 2);
    // The range still says offset 1, length 2. Reads are cut to the text, while assigning "zz"
    // still writes at offset 1.
    u = "a";  // the range now reaches past the text: it is cut, never read past
    EXPECT_EQ(Bytes(stale), "");
    stale = "zz";
    EXPECT_EQ(u, "azz");
}

// The split is made at the first separator. SplitHead returns the part before it and keeps the
// part after it. SplitTail returns the part after it and keeps the part before it. Without a
// separator, both return the whole text and leave the string empty, whereas DropThroughFirstOf and
// TruncateAtFirstOf leave it unchanged.
TEST(StringTest, SplitsAtACharacterSet) {
    struct Case {
        const char* text;
        const char* head, *headRest;  // SplitHead result, then what is left
        const char* tail, *tailRest;  // SplitTail result, then what is left
        const char* dropped;          // after DropThroughFirstOf
        const char* truncated;        // after TruncateAtFirstOf
    } cases[] = {
        {"ab,cd", "ab", "cd", "cd", "ab", "cd", "ab"},
        {"abcd", "abcd", "", "abcd", "", "abcd", "abcd"},
        {",cd", "", "cd", "cd", "", "cd", ""},
        {"ab,", "ab", "", "", "ab", "", "ab"},
        {"\x95\x5C,x", "\x95\x5C", "x", "x", "\x95\x5C", "x", "\x95\x5C"},
    };
    for (const Case& c : cases) {
        DString s(c.text);
        EXPECT_EQ(s.SplitHead(","), c.head) << c.text;
        EXPECT_EQ(s, c.headRest) << c.text;
        s = c.text;
        EXPECT_EQ(s.SplitTail(DString(",")), c.tail) << c.text;
        EXPECT_EQ(s, c.tailRest) << c.text;
        s = c.text;
        s.DropThroughFirstOf(",");
        EXPECT_EQ(s, c.dropped) << c.text;
        EXPECT_EQ(s.GetLength(), std::strlen(c.dropped));
        s = c.text;
        s.TruncateAtFirstOf(",");
        EXPECT_EQ(s, c.truncated) << c.text;
        EXPECT_EQ(s.GetLength(), std::strlen(c.truncated));
    }
    DString s("a\x95\x5C" "b");
    // The set character 表 matches only as a whole two-byte character, and both of its bytes are
    // dropped.
    s.DropThroughFirstOf("\x95\x5C");  // a double-byte separator drops two bytes
    EXPECT_EQ(s, "b");
    s.TruncateAtFirstOf("\\");  // the trail byte 0x5C never matches
    EXPECT_EQ(s, "b");

    DString empty;
    // Splitting an empty string gives a string with no buffer. SplitTail with a null set returns
    // "" and leaves the string unchanged.
    EXPECT_EQ(empty.SplitHead(",").GetBuffer(), nullptr);
    DString kept("a,b");
    EXPECT_EQ(kept.SplitTail(nullptr), "");
    EXPECT_EQ(kept, "a,b");
}

TEST(StringTest, FillingTheBufferDirectly) {
    DString s;
    s.Reserve(16);
    std::strcpy(s.GetBuffer(), "system");
    // UpdateLength rescans the buffer for its terminator after it has been written directly.
    s.UpdateLength();
    EXPECT_EQ(s.GetLength(), 6u);
    EXPECT_EQ(s, "system");
    std::memset(s.GetBuffer(), 'x', s.GetCapacity());  // no terminator left
    s.UpdateLength();
    // With no terminator, the length stops at capacity - 1.
    EXPECT_EQ(s.GetLength(), s.GetCapacity() - 1);
}

TEST(StringTest, ReplaceIsCutToTheText) {
    DString s("abcdef");
    // This takes "YZ" from "XYZ" (start 1, count 2) and puts it in place of "cd" (start 2, count
    // 2).
    s.Replace(2, 2, "XYZ", 1, 2);
    EXPECT_EQ(s, "abYZef");
    // The count is cut to the end of the text, and a null text inserts nothing, so the call only
    // removes "ef".
    s.Replace(4, 100, nullptr, 0, 5);  // count past the end, missing text
    EXPECT_EQ(s, "abYZ");
    s.Replace(100, 0, "!", 0, 1);  // start past the end appends
    EXPECT_EQ(s, "abYZ!");
}

}  // namespace
