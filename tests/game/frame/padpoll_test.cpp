// The pad dialog's rules without its window: presses with the focus in each
// field, the pad taken from another player, buttons kept distinct by
// swapping, the presses ignored while the dialog opens, and the field texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/frame/config.h"
#include "game/frame/launch/padpoll.h"
#include "game/frame/launch/padsource.h"
#include "tests/game/frame/frame_support.h"
#include "tests/game/frame/memory_profile.h"

namespace {

// Scripted pads: each with a name, a button count and the buttons down now.
class ScriptedPads : public CPadSource {
public:
    struct Pad {
        std::string name;
        int32_t buttons;
        std::set<int32_t> down;
    };
    std::vector<Pad> pads;
    int released = 0;

    int32_t Count() override { return static_cast<int32_t>(pads.size()); }
    void Name(int32_t pad, char* buffer, int32_t size) override
    {
        snprintf(buffer, static_cast<size_t>(size), "%s", pads[static_cast<size_t>(pad)].name.c_str());
    }
    int32_t ButtonCount(int32_t pad) override { return pads[static_cast<size_t>(pad)].buttons; }
    bool Poll(int32_t) override { return true; }
    bool IsDown(int32_t pad, int32_t button) override { return pads[static_cast<size_t>(pad)].down.count(button) != 0; }
    void Release() override { ++released; }
};

class PadPollTest : public FrameTest {
protected:
    PadPollTest()
    {
        saved_ = configMakeProfile;
        configMakeProfile = CMemoryProfile::Make;
        CMemoryProfile::Files().clear();
        configSetFolder("game/");
        configRead();
        pads.pads = {{"Pad A", 8, {}}, {"Pad B", 4, {}}};
        padSetSource(&pads);
    }
    ~PadPollTest() override
    {
        padSetSource(nullptr);
        configMakeProfile = saved_;
        configSetFolder("");
    }
    // Opens the dialog's poll for the player and lets the ignored ticks pass,
    // and one more that sees every button up.
    CPadPoll Open(int32_t player)
    {
        CPadPoll poll(player);
        EXPECT_TRUE(poll.BuildDeviceList());
        CPadField next;
        for (int i = 0; i <= CPadPoll::kIgnoreTicks; ++i)
            EXPECT_FALSE(poll.Step(kPadFieldFront, &next));
        return poll;
    }
    // One tick with pad's button pressed (down this tick, up before the next).
    bool Press(CPadPoll& poll, int pad, int button, CPadField focused, CPadField* next)
    {
        pads.pads[static_cast<size_t>(pad)].down = {button};
        bool refresh = poll.Step(focused, next);
        pads.pads[static_cast<size_t>(pad)].down.clear();
        CPadField ignored;
        poll.Step(kPadFieldNone, &ignored);
        return refresh;
    }
    void SetButtons(int32_t player, std::vector<int32_t> values)
    {
        for (int b = 0; b < 4; ++b)
            configSetPadButton(b, values[static_cast<size_t>(b)], player);
    }
    std::vector<int32_t> Buttons(int32_t player)
    {
        return {g_config.padButton[player][0], g_config.padButton[player][1], g_config.padButton[player][2],
                g_config.padButton[player][3]};
    }

    ScriptedPads pads;

private:
    std::unique_ptr<CConfigProfile> (*saved_)();
};

}  // namespace

TEST_F(PadPollTest, APressOnTheOwnPadFillsTheFocusedButtonSwapsAndMovesOn)
{
    configSetPadDevice(1, 0);
    SetButtons(0, {7, 4, 5, 6});  // "キック" holds 4
    CPadPoll poll = Open(0);
    CPadField next = kPadFieldNone;
    EXPECT_TRUE(Press(poll, 0, 0, kPadFieldFront, &next));
    EXPECT_EQ(Buttons(0), (std::vector<int32_t>{4, 7, 5, 6}));
    EXPECT_EQ(next, kPadFieldBack);
    EXPECT_EQ(poll.ButtonText(0), "1 ボタン");
    EXPECT_EQ(poll.ButtonText(1), "4 ボタン");
    EXPECT_EQ(poll.DeviceText(), "Pad A");
    // The focus walks on and wraps from the last button to the first.
    const CPadField order[][2] = {{kPadFieldBack, kPadFieldJump},
                                  {kPadFieldJump, kPadFieldSpecial},
                                  {kPadFieldSpecial, kPadFieldFront}};
    for (const auto& step : order) {
        EXPECT_TRUE(Press(poll, 0, 3, step[0], &next));
        EXPECT_EQ(next, step[1]);
    }
    // Button 4 (value 7) went to Back, Jump and Special in turn, each time
    // swapping with the holder; the file holds the result.
    EXPECT_EQ(Buttons(0), (std::vector<int32_t>{4, 5, 6, 7}));
    configRead();
    EXPECT_EQ(Buttons(0), (std::vector<int32_t>{4, 5, 6, 7}));
}

TEST_F(PadPollTest, APressOnAnotherPlayersPadTakesItAndResetsTheButtons)
{
    configSetPadDevice(1, 0);
    configSetPadDevice(2, 1);
    SetButtons(0, {5, 6, 7, 4});
    CPadPoll poll = Open(0);
    CPadField next = kPadFieldNone;
    EXPECT_TRUE(Press(poll, 1, 2, kPadFieldFront, &next));
    EXPECT_EQ(g_config.padDevice[0], 2);
    EXPECT_EQ(g_config.padDevice[1], 0);
    // Reset to 4, 5, 6, 7, then Front takes 6 and Jump the old 4.
    EXPECT_EQ(Buttons(0), (std::vector<int32_t>{6, 5, 4, 7}));
    EXPECT_EQ(poll.DeviceText(), "Pad B");
}

TEST_F(PadPollTest, TheDeviceFieldTakesNoButtonAndNoFocusOnlyRefreshesOnANewPad)
{
    configSetPadDevice(1, 0);
    SetButtons(0, {5, 6, 7, 4});
    CPadPoll poll = Open(0);
    CPadField next = kPadFieldNone;
    EXPECT_TRUE(Press(poll, 0, 1, kPadFieldDevice, &next));
    EXPECT_EQ(next, kPadFieldFront);
    EXPECT_EQ(Buttons(0), (std::vector<int32_t>{5, 6, 7, 4}));
    // Nothing focused: a press on the own pad changes nothing; on the other
    // pad it makes it this player's and asks for a refresh.
    EXPECT_FALSE(Press(poll, 0, 1, kPadFieldNone, &next));
    EXPECT_EQ(next, kPadFieldNone);
    EXPECT_TRUE(Press(poll, 1, 0, kPadFieldNone, &next));
    EXPECT_EQ(g_config.padDevice[0], 2);
    EXPECT_EQ(Buttons(0), (std::vector<int32_t>{4, 5, 6, 7}));
}

TEST_F(PadPollTest, AButtonHeldWhileTheDialogOpensCountsOnlyWhenPressedAgain)
{
    configSetPadDevice(1, 0);
    SetButtons(0, {5, 6, 7, 4});
    pads.pads[0].down = {0};
    CPadPoll poll(0);
    ASSERT_TRUE(poll.BuildDeviceList());
    CPadField next = kPadFieldNone;
    for (int i = 0; i < CPadPoll::kIgnoreTicks + 3; ++i)
        EXPECT_FALSE(poll.Step(kPadFieldFront, &next)) << i;
    EXPECT_EQ(g_config.padButton[0][0], 5);
    pads.pads[0].down.clear();
    EXPECT_FALSE(poll.Step(kPadFieldFront, &next));
    pads.pads[0].down = {0};
    EXPECT_TRUE(poll.Step(kPadFieldFront, &next));
    EXPECT_EQ(g_config.padButton[0][0], 4);
    poll.FreeDevices();
    EXPECT_EQ(pads.released, 1);
}

TEST_F(PadPollTest, TheFieldsShowWhatTheStoredValuesAre)
{
    struct Case {
        int32_t device;
        int32_t value;
        const char* text;
    };
    // Pad B has 4 buttons: values 4 to 7 are its buttons 1 to 4.
    const Case cases[] = {
        {2, 4, "1 ボタン"}, {2, 7, "4 ボタン"}, {2, 8, "なし"},  // above the pad's buttons
        {2, 3, "なし"},                                         // a direction is no button
        {2, -5, "なし"},                                        // a hand-edited value
        {0, 4, "なし"}, {3, 4, "なし"},                          // no pad, a pad not attached
    };
    for (const Case& c : cases) {
        configSetPadDevice(c.device, 0);
        configSetPadButton(0, c.value, 0);
        CPadPoll poll(0);
        ASSERT_TRUE(poll.BuildDeviceList());
        EXPECT_EQ(poll.ButtonText(0), c.text) << c.device << " " << c.value;
        EXPECT_EQ(poll.DeviceText(), c.device == 2 ? "Pad B" : "なし");
    }
}

TEST_F(PadPollTest, NoPadGivesNoList)
{
    pads.pads.clear();
    CPadPoll poll(0);
    EXPECT_FALSE(poll.BuildDeviceList());
}
