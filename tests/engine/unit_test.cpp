// The unit table: start-up order and log lines, units not built, failures
// whose result counts and those that do not, shut-down in reverse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engineunit.h"
#include "graphics/cimage.h"
#include "hostapi/hostregister.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmsched.h"
#include "vm/vmvalue.h"

using namespace kevra;

namespace {

// Journal of every start and stop callback in call order; each test compares it with the exact
// sequence the unit table should produce.
std::vector<std::string> g_calls;
// When set, StartB reports failure; B has no may-fail flag, so its failure is expected to end
// start-up.
bool g_failB = false;
// When set, StartM reports failure; M carries ENGINE_UNIT_MAY_FAIL, so start-up is expected to go
// on past it.
bool g_failM = false;

bool StartA() { g_calls.push_back("start A"); return true; }
void StopA() { g_calls.push_back("stop A"); }
bool StartB() { g_calls.push_back("start B"); return !g_failB; }
void StopB() { g_calls.push_back("stop B"); }
bool StartM() { g_calls.push_back("start M"); return !g_failM; }
void StopM() { g_calls.push_back("stop M"); }
bool StartC() { g_calls.push_back("start C"); return true; }
void StopC() { g_calls.push_back("stop C"); }
bool StartT() { g_calls.push_back("start T"); return true; }
void StopT() { g_calls.push_back("stop T"); }

// The order is what the tests rely on. T starts only with option 1. N has no callbacks and is
// never counted as started. M sits before B, so when B fails, M has already been tried. With
// option 0 the expected start order is A, M, B, C.
const CEngineUnit kUnits[] = {
    {"A", 0, &StartA, &StopA, nullptr, nullptr, nullptr},
    {"T", ENGINE_UNIT_TSS_ONLY, &StartT, &StopT, nullptr, nullptr, nullptr},
    {"M", ENGINE_UNIT_MAY_FAIL, &StartM, &StopM, nullptr, nullptr, nullptr},
    {"N", 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"B", 0, &StartB, &StopB, nullptr, nullptr, nullptr},
    {"C", 0, &StartC, &StopC, nullptr, nullptr, nullptr},
};

// Each test installs the six-entry table fresh, so no test sees flags or journal lines left by
// another.
class UnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_failB = false;
        g_failM = false;
        // The count is the length of kUnits.
        EngineSetUnitTable(kUnits, 6);
    }
    void TearDown() override
    {
        // Stopping runs while the table is still installed, so units a failed test left started
        // are stopped through their own callbacks.
        EngineStopUnits();
        EngineSetUnitTable(nullptr, 0);
    }
};

}  // namespace

TEST_F(UnitTest, StartInOrderStopInReverse)
{
    // Option 0 leaves T out, and N, having no start function, is skipped: A, M, B and C start.
    ASSERT_TRUE(EngineStartUnits(0));
    EXPECT_TRUE(EngineIsUnitStarted("A"));
    EXPECT_FALSE(EngineIsUnitStarted("N"));
    EXPECT_FALSE(EngineIsUnitStarted("T"));
    // Stops run in reverse start order and only for units that started, so neither T nor N adds a
    // line.
    EngineStopUnits();
    std::vector<std::string> expected = {"start A", "start M", "start B", "start C",
                                         "stop C",  "stop B",  "stop M",  "stop A"};
    EXPECT_EQ(g_calls, expected);
    g_calls.clear();
    // A second stop finds nothing started, so the journal stays empty.
    EngineStopUnits();  // twice: nothing more
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(UnitTest, TssOnlyUnitsStartWithTheOption)
{
    // Option 1 admits the TSS-only unit T along with the others.
    ASSERT_TRUE(EngineStartUnits(1));
    EXPECT_TRUE(EngineIsUnitStarted("T"));
}

TEST_F(UnitTest, AUnitWhoseResultCountsStopsStartUpAndOnlyTriedUnitsStop)
{
    // B fails after A and M have started, so C is never tried.
    g_failB = true;
    EXPECT_FALSE(EngineStartUnits(0));
    // The expected journal shows that B is stopped despite its failed start: every unit tried is
    // stopped, in reverse order, while the untried C is not.
    EngineStopUnits();
    std::vector<std::string> expected = {"start A", "start M", "start B", "stop B", "stop M", "stop A"};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(UnitTest, AUnitThatMayFailLetsStartUpGoOn)
{
    // M's failed start is tolerated: start-up returns true, M is not marked started, and C after
    // it still starts.
    g_failM = true;
    EXPECT_TRUE(EngineStartUnits(0));
    EXPECT_FALSE(EngineIsUnitStarted("M"));
    EXPECT_TRUE(EngineIsUnitStarted("C"));
}

// Checks the engine's built-in table: its names in start-up order, and that Midi and Sound are the
// only may-fail units.
TEST(EngineUnits, TheEngineTableHasTheStartUpOrder)
{
    int count = 0;
    const CEngineUnit* units = EngineUnitTable(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(units[i].name);
    std::vector<std::string> expected = {"Window", "Draw",  "TSS", "Midi",  "Time",   "Input", "Text",
                                         "Sound",  "Movie", "File", "Net", "Event", "Plugin", "VM"};
    EXPECT_EQ(names, expected);
    for (int i = 0; i < count; ++i) {
        bool mayFail = (units[i].flags & ENGINE_UNIT_MAY_FAIL) != 0;
        // The streamed name shows which entry broke the expectation.
        EXPECT_EQ(mayFail, names[static_cast<size_t>(i)] == "Midi" || names[static_cast<size_t>(i)] == "Sound")
            << names[static_cast<size_t>(i)];
    }
}

namespace {

// The engine's own units of the given names, in the order of its table.
std::vector<CEngineUnit> EngineUnitsNamed(const std::vector<std::string>& names)
{
    int count = 0;
    const CEngineUnit* units = EngineUnitTable(&count);
    std::vector<CEngineUnit> picked;
    // The outer loop walks the engine table, so the result keeps table order whatever order the
    // names come in. A name missing from the table is just absent, which callers catch by checking
    // the size.
    for (int i = 0; i < count; ++i)
        for (const std::string& name : names)
            if (name == units[i].name)
                picked.push_back(units[i]);
    return picked;
}

// Dereferences the VM's current-object slot for a value kind and tests whether it holds an object.
bool Held(int32_t kind) { return static_cast<bool>(*VmCurrentObject(kind)); }

}  // namespace

TEST(EngineUnits, TheVmUnitMakesTheDefaultObjectsAndReleasesThemWhenItStops)
{
    // In Draw mode the VM unit's start makes the screen image, the keyboard
    // and the default text object the defaults that its reset makes current;
    // its stop lets them go, before the Draw, Input and Text units they
    // belong to stop.
    Engine().options = 0;
    // Only Window, Draw and the units the VM's defaults belong to, kept in table order so they
    // start before VM.
    std::vector<CEngineUnit> units = EngineUnitsNamed({"Window", "Draw", "Input", "Text", "VM"});
    ASSERT_EQ(units.size(), 5u);
    EngineSetUnitTable(units.data(), static_cast<int>(units.size()));
    ASSERT_TRUE(EngineStartUnits(0));
    EXPECT_TRUE(EngineIsUnitStarted("VM"));
    VmReset();  // as before the main script
    EXPECT_TRUE(Held(VALUE_IMAGE));
    EXPECT_TRUE(Held(VALUE_INPUT));
    EXPECT_TRUE(Held(VALUE_TEXT));
    // VM started last, so it stops first and lets its defaults go while Input, Text and Draw are
    // still running.
    EngineStopUnits();
    EXPECT_FALSE(Held(VALUE_IMAGE));
    EXPECT_FALSE(Held(VALUE_INPUT));
    EXPECT_FALSE(Held(VALUE_TEXT));
    EngineSetUnitTable(nullptr, 0);
}

TEST(EngineUnits, WithoutItsDefaultObjectsTheVmUnitFailsStartUp)
{
    // No Input unit: there is no keyboard to make the default input device.
    Engine().options = 0;
    std::vector<CEngineUnit> units = EngineUnitsNamed({"Window", "Draw", "Text", "VM"});
    EngineSetUnitTable(units.data(), static_cast<int>(units.size()));
    // VM is not a may-fail unit, so its failed start makes start-up as a whole fail.
    EXPECT_FALSE(EngineStartUnits(0));
    EXPECT_FALSE(EngineIsUnitStarted("VM"));
    EngineStopUnits();
    // The image and text object made before the failure must not stay held once start-up is
    // unwound.
    EXPECT_FALSE(Held(VALUE_IMAGE));
    EXPECT_FALSE(Held(VALUE_TEXT));
    EngineSetUnitTable(nullptr, 0);
}

TEST(EngineUnits, TheVmResetGivesTheScreenImageANewTextState)
{
    // In Draw mode the reset makes the screen image current with the text
    // state of a new image, whatever an earlier script left in it.
    Engine().options = 0;
    std::vector<CEngineUnit> units = EngineUnitsNamed({"Window", "Draw", "Input", "Text", "VM"});
    EngineSetUnitTable(units.data(), static_cast<int>(units.size()));
    ASSERT_TRUE(EngineStartUnits(0));
    // The test's own reference lets it check the screen image's fields across the reset.
    DRefPtr<CImage> screen = g_imageDisplay.Get().screen;
    ASSERT_TRUE(screen);
    // Every text field gets a non-default value, so each check below proves that the reset wrote
    // it.
    screen->textPos = DPoint(12, 34);
    screen->textRect = DRect(1, 2, 3, 4);
    screen->textColor = 0x1234;
    screen->textMode = 2;
    screen->textFormat = 1;
    VmReset();
    EXPECT_EQ(screen->textPos.x, 0);
    EXPECT_EQ(screen->textPos.y, 0);
    EXPECT_EQ(screen->textColor, 0u);
    EXPECT_EQ(screen->textMode, 0);
    EXPECT_EQ(screen->textFormat, CImage::kDefaultTextFormat);
    // The text rectangle is expected to span the screen's backing image, so the expected size is
    // read from there.
    const DRefPtr<DSpriteImage> back = screen->GetImage();
    ASSERT_TRUE(back);
    EXPECT_EQ(screen->textRect.x, 0);
    EXPECT_EQ(screen->textRect.y, 0);
    EXPECT_EQ(screen->textRect.width, static_cast<int32_t>(back->GetWidth()));
    EXPECT_EQ(screen->textRect.height, static_cast<int32_t>(back->GetHeight()));
    EXPECT_EQ(VmCurrentObject(VALUE_IMAGE)->Get(), screen.Get());
    // Drops the test's reference before the units stop.
    screen.Release();
    EngineStopUnits();
    EngineSetUnitTable(nullptr, 0);
}

TEST(EngineUnits, InTssModeTheVmUnitMakesTheDefaultTextObjectToo)
{
    // Option 1 is TSS mode, where TSS takes the place of Draw in the unit list and no screen image
    // is made.
    Engine().options = 1;
    std::vector<CEngineUnit> units = EngineUnitsNamed({"Window", "TSS", "Input", "Text", "VM"});
    ASSERT_EQ(units.size(), 5u);
    EngineSetUnitTable(units.data(), static_cast<int>(units.size()));
    ASSERT_TRUE(EngineStartUnits(1));
    EXPECT_TRUE(EngineIsUnitStarted("VM"));
    VmReset();
    EXPECT_TRUE(Held(VALUE_TEXT));
    EXPECT_TRUE(Held(VALUE_INPUT));
    // TSS mode makes only the text and input defaults.
    EXPECT_FALSE(Held(VALUE_IMAGE));
    EngineStopUnits();
    EXPECT_FALSE(Held(VALUE_TEXT));
    EngineSetUnitTable(nullptr, 0);
    // Engine() outlives this test, and the other tests assume options 0.
    Engine().options = 0;
}
