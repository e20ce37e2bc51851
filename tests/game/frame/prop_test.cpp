// The prop text tokenizer: section lines, tokens, pairs, quoting, escapes,
// double-byte characters and cut lengths.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/frame/prop.h"
#include "game/frame/sjis.h"
#include "game/frame/sysfatal.h"
#include "tests/game/frame/frame_support.h"

using PropTest = FrameTest;

namespace {

// The text in a heap block of exactly its size, so a read past its
// terminator is caught by the address sanitizer.
struct ExactText {
    // Copying size + 1 bytes takes the terminator along, so for "ab" the block is exactly the 3
    // bytes 'a', 'b' and 0, with nothing after it.
    explicit ExactText(const std::string& text) : block(static_cast<char*>(std::malloc(text.size() + 1)))
    {
        std::memcpy(block, text.c_str(), text.size() + 1);
    }
    ~ExactText() { std::free(block); }
    char* block;
};

// One result of propReadKeyValue: the key and value as C strings, and the end flag that call set.
struct Pair {
    std::string key, value;
    bool end;
};

// Every pair of a line after its section token.
std::vector<Pair> Pairs(const std::string& line, int32_t size = 256, char stop = 0)
{
    ExactText text(line);
    const char* cursor = text.block;
    char token[256];
    // The first token is the section name, such as "@s". It is read and thrown away so that the
    // cursor sits at the first pair.
    propReadToken(cursor, token, sizeof token);
    std::vector<Pair> pairs;
    bool end = false;
    // Both buffers hold size bytes, the same count handed to propReadKeyValue. With size 4, a key
    // or value keeps at most 3 bytes of text plus its terminator.
    std::vector<char> key(static_cast<size_t>(size)), value(static_cast<size_t>(size));
    // Reading stops at the first pair that reports end. The guard caps the loop at 100 pairs, so a
    // reader that never sets end fails the comparison instead of hanging.
    for (int guard = 0; !end && guard < 100; ++guard) {
        propReadKeyValue(cursor, key.data(), size, value.data(), end, stop);
        // The last pair is recorded too, so a bare "@s" still yields one pair: an empty key, an
        // empty value and end set.
        pairs.push_back({key.data(), value.data(), end});
    }
    return pairs;
}

}  // namespace

TEST_F(PropTest, OnlyLinesThatStartWithAnAtSignAfterBlanksAreSectionLines)
{
    // Only lines whose first non-blank byte is a half-width @ are kept. Leading tabs, spaces and
    // full-width spaces are stripped, and the CR of a CRLF ending is removed. The comment line,
    // the empty line and the line with text before its @ are dropped.
    host.AddFile("p.txt", "  @font name = \"ＭＳ　ゴシック\" size=12\r\n"
                          "; a comment @ui level=3\n"
                          "\t　@ui level=5\n"
                          "\n"
                          "text @mouse level=1\n"
                          "@btn\n");
    CPropLines lines;
    sysReadPropText("p.txt", lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "@font name = \"ＭＳ　ゴシック\" size=12");
    EXPECT_EQ(lines[1], "@ui level=5");
    EXPECT_EQ(lines[2], "@btn");

    char value[256];
    // The + 5 skips "@font", so propFindKey sees only the pairs.
    EXPECT_TRUE(propFindKey(value, "name", lines[0].c_str() + 5));
    EXPECT_STREQ(value, "ＭＳ　ゴシック");  // the full-width space held by the quotes
    // Key lookup ignores case: "SIZE" finds size=12.
    EXPECT_TRUE(propFindKey(value, "SIZE", lines[0].c_str() + 5));
    EXPECT_STREQ(value, "12");
    // A key prefix is no match, and a miss leaves value as an empty string.
    EXPECT_FALSE(propFindKey(value, "siz", lines[0].c_str() + 5));
    EXPECT_STREQ(value, "");

    // A file that cannot be opened is reported once through the host, and then CExceptGame is
    // thrown.
    EXPECT_THROW(sysReadPropText("none.txt", lines), CExceptGame);
    EXPECT_EQ(host.Messages().back().text, "ファイル \"none.txt\" が開けません。");
}

TEST_F(PropTest, PairsFollowTheQuotingAndEscapeRules)
{
    // Each case pairs a line with its expected pairs. Blanks around '=' are allowed, and a key
    // with no '=' gets an empty value. A backslash escapes the next byte, and a trailing one is
    // dropped. A quote may open in the middle of a value and joins the bare text around it ("a\"b
    // c\"d" gives "ab cd"). An unclosed quote runs to the end of the line.
    const struct {
        const char* line;
        std::vector<Pair> pairs;
    } cases[] = {
        {"@s a=1 b = 2\tc=3", {{"a", "1", false}, {"b", "2", false}, {"c", "3", true}}},
        {"@s bare size = 9", {{"bare", "", false}, {"size", "9", true}}},
        {"@s v=\\\"x rest", {{"v", "\"x", false}, {"rest", "", true}}},
        {"@s v=ab\\", {{"v", "ab", true}}},
        {"@s v=a\"b c\"d e=1", {{"v", "ab cd", false}, {"e", "1", true}}},
        {"@s v=\"open quote runs on", {{"v", "open quote runs on", true}}},
        {"@s v=\"a\\\"b\"", {{"v", "a\"b", true}}},
        {"@s v=\"\"", {{"v", "", true}}},
        {"@s =5 k", {{"", "5", false}, {"k", "", true}}},
        {"@s", {{"", "", true}}},
        // Trail bytes 0x5C (ソ, 表) are no escapes, 0x40 (ァ) and 0x3D-like
        // bytes are no blanks or "=": copied whole.
        {"@s ソ表=表ソ ァ=ァ", {{"ソ表", "表ソ", false}, {"ァ", "ァ", true}}},
        // The full-width space separates like a blank.
        {"@s a=1　b=2", {{"a", "1", false}, {"b", "2", true}}},
        // A lead byte that ends the line is dropped.
        {"@s a=xy\x83", {{"a", "xy", true}}},
        {"@s a\x83", {{"a", "", true}}},
        {"@s a=\"q\x83", {{"a", "q", true}}},
    };
    for (const auto& c : cases) {
        // These calls use the default 256-byte buffers and no stop character.
        std::vector<Pair> got = Pairs(c.line);
        ASSERT_EQ(got.size(), c.pairs.size()) << c.line;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, c.pairs[i].key) << c.line << " #" << i;
            EXPECT_EQ(got[i].value, c.pairs[i].value) << c.line << " #" << i;
            EXPECT_EQ(got[i].end, c.pairs[i].end) << c.line << " #" << i;
        }
    }
    // A stop character ends the line early.
    std::vector<Pair> stopped = Pairs("@s a=1;b=2", 256, ';');
    // Only one pair comes back, so reading ends at ';' with end set, and b=2 is never read.
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].value, "1");
}

TEST_F(PropTest, OverlongKeysAndValuesAreCutAndTheRestSkipped)
{
    const std::string longKey(300, 'k'), longValue(300, 'v');
    // With 256-byte buffers, the 300 k's keep 255 bytes and the terminator. The 45 extra bytes are
    // skipped rather than read as a new key, so the second pair is "next".
    std::vector<Pair> got = Pairs("@s " + longKey + "=" + longValue + " next=1");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].key, std::string(255, 'k'));
    EXPECT_EQ(got[0].value, std::string(255, 'v'));
    EXPECT_EQ(got[1].key, "next");
    // A double-byte character that would not fit whole is left out.
    got = Pairs("@s k=aあい", 4);
    EXPECT_EQ(got[0].value, "aあ");
    got = Pairs("@s k=abあ", 4);
    EXPECT_EQ(got[0].value, "ab");

    char token[4];
    ExactText line("  toolong next");
    const char* cursor = line.block;
    // Leading blanks are skipped, and "toolong" is cut to 3 bytes for the 4-byte buffer. The
    // cursor still moves past the whole token, to " next".
    propReadToken(cursor, token, sizeof token);
    EXPECT_STREQ(token, "too");
    EXPECT_STREQ(cursor, " next");
}

TEST_F(PropTest, TheLastLineThatSetsAKeyWinsAndWithinALineTheFirst)
{
    char value[256];
    // Within one line, the first of two equal keys wins.
    EXPECT_TRUE(propFindKey(value, "size", "size=1 size=2"));
    EXPECT_STREQ(value, "1");
    // A key at the very end of the line is found, along with a value that runs to the terminator.
    EXPECT_TRUE(propFindKey(value, "last", "a=1 last=end"));
    EXPECT_STREQ(value, "end");
    // Section names compare without regard to case, but the whole name must match, and a
    // full-width ＠ does not count as @.
    EXPECT_TRUE(propSameName("@FONT", "@font"));
    EXPECT_FALSE(propSameName("@fonts", "@font"));
    EXPECT_FALSE(propSameName("＠font", "@font"));
}

TEST_F(PropTest, NumberListsFillFourAndMissingOnesAreZero)
{
    int32_t i4[4] = {9, 9, 9, 9};
    // All four slots are overwritten, and slots with no number in the text get 0.
    propReadInt4("1 2", i4);
    EXPECT_EQ(std::vector<int32_t>(i4, i4 + 4), (std::vector<int32_t>{1, 2, 0, 0}));
    // A number ends at its first non-digit byte ("40x" gives 40), a full-width space separates
    // numbers, and a fifth number is ignored.
    propReadInt4("  -3\t40x 5　6 7", i4);
    EXPECT_EQ(std::vector<int32_t>(i4, i4 + 4), (std::vector<int32_t>{-3, 40, 5, 6}));
    float f4[4] = {9, 9, 9, 9};
    // Exponent notation is read ("1e1" gives 10). The non-number "x" and the missing fourth value
    // both give 0.
    propReadFloat4("0.5 1e1 x", f4);
    EXPECT_EQ(f4[0], 0.5f);
    EXPECT_EQ(f4[1], 10.0f);
    EXPECT_EQ(f4[2], 0.0f);
    EXPECT_EQ(f4[3], 0.0f);
    // The text sits in an exact block and ends in a lead byte. The second slot reads 0, and no
    // read passes the terminator.
    ExactText tail("1 \x83");
    propReadInt4(tail.block, i4);
    EXPECT_EQ(i4[1], 0);
}

TEST_F(PropTest, AppendingCharactersStopsBeforeTheLastByteOfTheBuffer)
{
    char buffer[5] = {'#', '#', '#', '#', '#'};
    int32_t position = 0;
    // With size 5, text may use at most 4 bytes (size - 1). 'a' takes byte 0 and あ takes bytes 1
    // and 2, leaving position 3.
    textAppendChar(position, 'a', buffer, 5);
    textAppendChar(position, 0x82A0, buffer, 5);  // あ
    EXPECT_EQ(position, 3);
    // The two-byte あ would end at byte 5, past the limit of 4, so it is skipped whole.
    textAppendChar(position, 0x82A2, buffer, 5);  // does not fit before size - 1
    EXPECT_EQ(position, 3);
    textAppendChar(position, 'b', buffer, 5);
    // 'b' fills byte 3 and moves position to 4, the limit, so 'c' is dropped.
    textAppendChar(position, 'c', buffer, 5);
    EXPECT_EQ(position, 4);
    // No terminator is written: byte 4 keeps its '#'.
    EXPECT_EQ(std::string(buffer, 5), "a\x82\xA0" "b#");
}

TEST(SjisWalk, ALeadByteAtTheEndEndsTheWalk)
{
    const struct {
        const char* text;
        int length;  // -1: to the terminator
        std::vector<int32_t> codes;
    } cases[] = {
        {"aあb", -1, {'a', 0x82A0, 'b'}},
        {"a\x82", -1, {'a'}},
        {"aあb", 2, {'a'}},   // the explicit length cuts the double-byte character
        {"aあb", 3, {'a', 0x82A0}},
        {"", -1, {}},
    };
    for (const auto& c : cases) {
        // A null end walks to the terminator. Otherwise end is exclusive, and a double-byte
        // character that crosses it is not walked.
        const char* end = c.length < 0 ? nullptr : c.text + c.length;
        std::vector<int32_t> codes;
        // The loop stops when sjisCharLength gives 0: at the terminator, at end, or at a lead byte
        // with no trail byte ("a\x82" yields only 'a').
        for (const char* p = c.text; int n = sjisCharLength(p, end); p += n)
            codes.push_back(sjisCharCode(p, end));
        EXPECT_EQ(codes, c.codes) << c.text;
    }
}
