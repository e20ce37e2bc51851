// The start-up configuration: tokens, option words and the method run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/startupconfig.h"
#include "tools/vm/kasm.h"

using namespace kevra;

namespace {

// Tests the start-up configuration step: splitting text into tokens where double-byte characters
// stay whole, turning option words into bits, and running the startupconfig method of a script
// image. Image wraps a method body in a fixed listing that declares two globals and a main method,
// then assembles it into image bytes. RunConfig installs the refusal and error hooks and runs an
// image under a step limit. Each test then reads the options word, the returned text and the two
// counters that the hooks fill.
std::string Image(const std::string& body)
{
    // The body goes before main, so any startupconfig label it defines is part of the assembled
    // image.
    std::string listing = "        .globals 2 start=__end\n        .method main\n" + body +
                          "main:   enter 0\n        leave\n__end:  end\n";
    kvmtool::Bytes bytes = kvmtool::Assemble(listing, "test.kasm");
    return std::string(bytes.begin(), bytes.end());
}

// Only the hooks write these, and RunConfig clears them first, so a check sees only the latest
// run.
int g_refusals = 0;
std::string g_errors;
void Refused() { ++g_refusals; }
void Error(const char* text) { g_errors += text; }

bool RunConfig(const std::string& image, uint32_t* options, std::string* text,
               uint64_t stepLimit = kStartupConfigStepLimit)
{
    g_refusals = 0;
    g_errors.clear();
    CStartupConfigHooks hooks;
    hooks.refused = &Refused;
    hooks.error = &Error;
    return StartupConfigRun(reinterpret_cast<const uint8_t*>(image.data()), image.size(), hooks, options,
                            text, stepLimit);
}

}  // namespace

TEST(StartupConfigTokens, SkipBlanksStepsOverBlanksTabsAndFullWidthSpaces)
{
    // "\x81\x40" is a full-width space and is skipped like a blank; a string made only of blanks
    // gives null, not an empty string.
    EXPECT_STREQ(StartupConfigSkipBlanks(" \t\x81\x40x y"), "x y");
    EXPECT_EQ(StartupConfigSkipBlanks(" \t "), nullptr);
    EXPECT_EQ(StartupConfigSkipBlanks(nullptr), nullptr);
}

TEST(StartupConfigTokens, NextTokenStopsAtEverySeparatorAndKeepsDoubleByteCharacters)
{
    char token[256];
    // A full-width space ends a token just as a blank does, and the rest starts at that space
    // rather than past it.
    const char* rest = StartupConfigNextToken("ab\x81\x40" "cd", token, sizeof token);
    EXPECT_STREQ(token, "ab");
    EXPECT_STREQ(rest, "\x81\x40" "cd");
    // The trail bytes of these double-byte characters are never read as separators, so both
    // characters land in one token.
    rest = StartupConfigNextToken("\x82\xA0\x82\xA2 z", token, sizeof token);
    EXPECT_STREQ(token, "\x82\xA0\x82\xA2");
    EXPECT_STREQ(rest, " z");
    rest = StartupConfigNextToken("end", token, sizeof token);
    EXPECT_STREQ(token, "end");
    EXPECT_EQ(rest, nullptr);
    rest = StartupConfigNextToken(nullptr, token, sizeof token);
    EXPECT_STREQ(token, "");
    EXPECT_EQ(rest, nullptr);
    // A lead byte at the very end keeps no trail byte.
    rest = StartupConfigNextToken("a\x82", token, sizeof token);
    EXPECT_STREQ(token, "a\x82");
}

TEST(StartupConfigTokens, LongTokensAreCutAt254Or255Bytes)
{
    char token[256];
    std::string plain(300, 'a');
    // A 256-byte buffer takes 254 plain bytes, which leaves 300 - 254 = 46 bytes in the rest.
    const char* rest = StartupConfigNextToken(plain.c_str(), token, sizeof token);
    EXPECT_EQ(std::strlen(token), 254u);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::strlen(rest), 46u);
    // A double-byte character starting at byte 254 (index 253) is kept whole.
    std::string wide = std::string(253, 'a') + "\x82\xA0" + "bbb";
    rest = StartupConfigNextToken(wide.c_str(), token, sizeof token);
    EXPECT_EQ(std::strlen(token), 255u);
    EXPECT_STREQ(rest, "bbb");
}

TEST(StartupConfigTokens, OptionWordsAndLogLines)
{
    struct Case {
        const char* text;
        uint32_t options;
    } cases[] = {
        {"", 0},
        {"   TSS\x81\x40nomenu\tSound3D other", 7},
        {"nomenu nomenu", 2},
        {"tss3d sound nomenus", 0},
        {"SOUND3D", 4},
    };
    // The second case gives 1 + 2 + 4 = 7: case is ignored, unknown words add nothing, and a
    // repeated word sets the same bit again, while near misses such as "tss3d" or "nomenus" add
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(StartupConfigParse(c.text), c.options) << c.text;
    EXPECT_EQ(StartupConfigParse(nullptr), 0u);
    EXPECT_EQ(StartupConfigOptionLines(7), " using TSS.\n using no-menu.\n using sound-3d.\n");
    EXPECT_EQ(StartupConfigOptionLines(2), " using no-menu.\n");
}

TEST(StartupConfigRun, AStringResultSetsTheOptions)
{
    uint32_t options = 0;
    std::string text;
    // The listing holds the escapes as text, and the assembler turns them into bytes; the returned
    // text keeps its leading blanks.
    std::string image = Image("        .method startupconfig\nstartupconfig: enter 0\n"
                              "        movs g0, \"  TSS\\x81\\x40nomenu\\tSound3D other\"\n        leave\n");
    ASSERT_TRUE(RunConfig(image, &options, &text));
    EXPECT_EQ(options, 7u);
    EXPECT_EQ(text, "  TSS\x81\x40nomenu\tSound3D other");
}

TEST(StartupConfigRun, AnIntegerResultOrNoMethodGivesNoOptions)
{
    uint32_t options = 99;
    std::string text = "x";
    // An integer result clears both outputs and overwrites the 99 and "x" set above.
    ASSERT_TRUE(RunConfig(Image("        .method startupconfig\nstartupconfig: enter 0\n"
                          "        movi g0, 5\n        leave\n"),
                    &options, &text));
    EXPECT_EQ(options, 0u);
    EXPECT_EQ(text, "");
    // An image with no startupconfig method still succeeds, with no options.
    ASSERT_TRUE(RunConfig(Image(""), &options, &text));
    EXPECT_EQ(options, 0u);
}

TEST(StartupConfigRun, EveryBuiltInCallIsRefusedAndTheMethodGoesOn)
{
    uint32_t options = 0;
    std::string text;
    // Each built-in call runs the refused hook once, and the method then carries on, so its later
    // string result still sets the no-menu bit.
    ASSERT_TRUE(RunConfig(Image("        .method startupconfig\nstartupconfig: enter 0\n"
                          "        call @90 ()\n        call @72 (g1)\n"
                          "        movs g0, \"nomenu\"\n        leave\n"),
                    &options, &text));
    EXPECT_EQ(g_refusals, 2);
    EXPECT_EQ(options, 2u);
}

TEST(StartupConfigRun, AnErrorFailsWithTheSourcePosition)
{
    uint32_t options = 0;
    std::string text;
    // A jump outside the code is a run-time error.
    EXPECT_FALSE(RunConfig(Image("        .file \"a.src\"\n        .method startupconfig\n"
                           "startupconfig: enter 0\n        line 12\n        jmp 99999\n        leave\n"),
                     &options, &text));
    EXPECT_EQ(g_errors, "起動設定(startupconfig)時にa.src内の12行目でエラーが発生しました。");
    EXPECT_FALSE(RunConfig(Image("        .method startupconfig\nstartupconfig: enter 0\n"
                           "        jmp 99999\n        leave\n"),
                     &options, &text));
    EXPECT_EQ(g_errors, "起動設定(startupconfig)時にエラーが発生しました。");
}

TEST(StartupConfigRun, AMethodThatNeverEndsFailsAtTheStepLimit)
{
    uint32_t options = 0;
    std::string text;
    // The loop never reaches leave, so after 1000 steps the run fails, and the "tss" already
    // stored in g0 sets nothing.
    EXPECT_FALSE(RunConfig(Image("        .method startupconfig\nstartupconfig: enter 0\n"
                                 "        movs g0, \"tss\"\nspin:   jmp spin\n        leave\n"),
                           &options, &text, 1000));
    EXPECT_EQ(g_errors, "起動設定(startupconfig)時にエラーが発生しました。");
    EXPECT_EQ(options, 0u);
    EXPECT_EQ(text, "");
}

TEST(StartupConfigRun, ABadImageFails)
{
    uint32_t options = 0;
    std::string text;
    // An empty string, a three-byte string and plain text are each refused as an image.
    EXPECT_FALSE(RunConfig("", &options, &text));
    EXPECT_FALSE(RunConfig("QaV", &options, &text));
    EXPECT_FALSE(RunConfig("not an image at all", &options, &text));
}

// The game's start-up script asks for the TSS display and no menu bar: the
// game has no use for the engine's File and About menus.
TEST(StartupConfigRun, TheGamesStartUpScriptAsksForTssAndNoMenu)
{
    std::ifstream in(KS_BOOT_KASM, std::ios::binary);
    ASSERT_TRUE(in) << KS_BOOT_KASM;
    std::stringstream listing;
    listing << in.rdbuf();
    kvmtool::Bytes bytes = kvmtool::Assemble(listing.str(), "boot.kasm");
    std::string image(bytes.begin(), bytes.end());
    uint32_t options = 0;
    std::string text;
    ASSERT_TRUE(RunConfig(image, &options, &text));
    // 1 | 2 is TSS plus no-menu, and the script calls no built-in, so no refusals are counted.
    EXPECT_EQ(options, 1u | 2u) << text;
    EXPECT_EQ(g_refusals, 0);
}
