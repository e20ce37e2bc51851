// The error path: sysFatal, sysError and sysAbort, and the exception guard of
// `start` with the shut-down after it.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "base/dexcept.h"
#include "game/frame/start.h"
#include "game/frame/sysfatal.h"
#include "tests/game/frame/frame_support.h"

using FatalTest = FrameTest;

TEST_F(FatalTest, FatalReportsOnceToLogAndBoxThenAborts)
{
    // A skin title is set so the box's caption can be checked against it.
    std::strcpy(g_skin.title, "テストゲーム");
    EXPECT_THROW(sysFatal("効果音(%s)が読み込めません", "se01"), CExceptGame);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "効果音(se01)が読み込めません");
    EXPECT_EQ(host.Messages()[0].caption, "テストゲーム");
    EXPECT_EQ(host.Messages()[0].yesNo, 0);
    // The debug log gets the same formatted text, ended with CRLF.
    EXPECT_EQ(Log(), "効果音(se01)が読み込めません\r\n");
}

TEST_F(FatalTest, ErrorReportsWithoutAbortAndBeforeTheSkinTheDefaultTitleCaptions)
{
    // SysError reports without throwing. Before any skin is loaded, the caption falls back to the
    // default title.
    EXPECT_NO_THROW(sysError("%s", "x"));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].caption, "Kestrune Plugin Library");
    // SysAbort throws without adding a second report.
    EXPECT_THROW(sysAbort(), CExceptGame);
    EXPECT_EQ(host.Messages().size(), 1u);
}

TEST_F(FatalTest, ALongReportIsCutAt2047BytesWithoutASplitCharacter)
{
    // 2046 single bytes, then double-byte characters: the one that would span
    // bytes 2046 and 2047 is dropped whole.
    std::string text(2046, 'a');
    for (int i = 0; i < 10; ++i)
        text += "あ";
    EXPECT_THROW(sysFatal("%s", text.c_str()), CExceptGame);
    ASSERT_EQ(host.Messages().size(), 1u);
    // The report keeps at most 2047 bytes. The tenth-of-a-pair character would need bytes 2046 and
    // 2047, which runs past that limit, so it is dropped whole and 2046 bytes remain.
    EXPECT_EQ(host.Messages()[0].text, std::string(2046, 'a'));

    std::string plain(3000, 'b');
    sysError("%s", plain.c_str());
    // Single-byte text is cut at exactly 2047 bytes: 3000 bytes become 2047.
    EXPECT_EQ(host.Messages()[1].text, std::string(2047, 'b'));
}

namespace {

// Each case names a body that coreStartWith runs and the report the guard should leave.
struct GuardCase {
    const char* what;
    void (*body)();
    const char* message;  // the one report, or null for none
};

// Each body below leaves the game in a different way: a quit, a fatal report, out of memory, a
// base library exception, a standard exception, an int, or a plain return.
void Quit() { throw CExceptGame(); }
void Fatal() { sysFatal("%s", "fatal"); }
void OutOfMemory() { throw std::bad_alloc(); }
void Library() { throw kevra::DExcept("DExceptFile"); }
void Standard() { throw std::runtime_error("runtime"); }
void Other() { throw 42; }
void Returns() {}

}  // namespace

TEST_F(FatalTest, StartCatchesEveryExceptionReportsAtMostOnceAndShutsDown)
{
    const GuardCase cases[] = {
        {"ordinary quit", Quit, nullptr},
        {"fatal error reported by its thrower", Fatal, "fatal"},
        {"out of memory", OutOfMemory, kStartOutOfMemory},
        {"a base library exception", Library, kStartUnexpected},
        {"a standard exception", Standard, kStartUnexpected},
        {"anything else", Other, kStartUnexpected},
        {"the game returns", Returns, nullptr},
    };
    for (const GuardCase& c : cases) {
        size_t before = host.Messages().size();
        // Every case returns 1, however the body ended.
        EXPECT_EQ(coreStartWith(c.body), 1) << c.what;
        // A fatal error is already reported by sysFatal, so the guard adds nothing. Each case adds
        // zero reports or one.
        ASSERT_EQ(host.Messages().size(), before + (c.message ? 1 : 0)) << c.what;
        if (c.message) {
            EXPECT_EQ(host.Messages().back().text, c.message) << c.what;
        }
    }
}

TEST_F(FatalTest, StartMountsTheDataArchiveOnlyWhenItExists)
{
    // Without data.pkv, the engine is never asked to mount anything.
    EXPECT_EQ(coreStartWith(sysMountDataFile), 1);
    EXPECT_EQ(host.Count("ksSetDataFile"), 0);
    EXPECT_EQ(host.DataFile(), "");

    // Once data.pkv exists on the host, starting mounts it exactly once and reports nothing.
    host.AddFile("data.pkv", "PKV ");
    EXPECT_EQ(coreStartWith(sysMountDataFile), 1);
    EXPECT_EQ(host.CallsOf("ksSetDataFile"), std::vector<std::string>{"ksSetDataFile data.pkv"});
    EXPECT_EQ(host.DataFile(), "data.pkv");
    EXPECT_TRUE(host.Messages().empty());
}
