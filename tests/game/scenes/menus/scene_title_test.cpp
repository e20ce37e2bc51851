// The opening and the title against the fake host on the generated data: the
// logo build-up's sprite positions at its key frames (rounding halves to
// even), the choice by keys and by the pointer, the skip of the opening, and
// the opening's clock started after its pictures are uploaded.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/scenes/title/title.h"
#include "tests/game/scenes/menus/scene_support.h"

namespace {

class TitleTest : public SceneTest {
protected:
    // The live sprite showing the picture "data/menu/<name>".
    const FakeHost::Sprite* Part(const std::string& name) const
    {
        for (ksHandle s : host.DrawOrder()) {
            const FakeHost::Sprite* sprite = host.FindSprite(s);
            const FakeHost::Image* image = sprite ? host.FindImage(sprite->image) : nullptr;
            if (image && image->name.find("data/menu/" + name + ".") != std::string::npos)
                return sprite;
        }
        return nullptr;
    }
};

// Frames of the build-up (100) and the slide-in (20): the choice starts here.
constexpr int32_t kChoice = 120;

}  // namespace

TEST_F(TitleTest, TheLogoBuildsUpFrameByFrame)
{
    struct Pos {
        int32_t x, y;
    };
    // Top-left corners (centre minus half the size): red and blue 256 x 64,
    // yellow 256 x 64, plenar 192 x 64, sub 256 x 32.
    const std::map<int32_t, std::map<std::string, Pos>> expected = {
        {0, {{"title_red", {-15, -127}}, {"title_blue", {-216, 72}}, {"title_yellow", {710, 124}},
             {"title_plenar", {725, 75}}, {"title_sub", {735, 164}}}},
        // 233 x 0.5 = 116.5 rounds to 116, 297 x 0.5 = 148.5 to 148.
        {45, {{"title_red", {-15, -11}}, {"title_blue", {-68, 72}}, {"title_yellow", {710, 124}}}},
        {60, {{"title_red", {-15, 106}}, {"title_blue", {81, 72}}, {"title_yellow", {506, 124}},
              {"title_plenar", {650, 75}}}},
        {99, {{"title_red", {-15, 106}}, {"title_blue", {81, 72}}, {"title_yellow", {302, 124}},
              {"title_plenar", {350, 75}}, {"title_sub", {370, 164}}}},
    };
    int32_t checked = 0;
    host.SetFrameHook([&](int32_t frame) {
        auto row = expected.find(frame);
        if (row != expected.end()) {
            for (const auto& part : row->second) {
                const FakeHost::Sprite* s = Part(part.first);
                ASSERT_NE(s, nullptr) << part.first;
                EXPECT_EQ(s->x, part.second.x) << part.first << " at " << frame;
                EXPECT_EQ(s->y, part.second.y) << part.first << " at " << frame;
                ++checked;
            }
        }
        if (frame == 45) {
            EXPECT_FLOAT_EQ(Part("title_red")->rotationZ, 180.0f);
        }
        if (frame == 30 || frame == 60) {
            EXPECT_FLOAT_EQ(Part("title_red")->rotationZ, 0.0f);
        }
        if (frame == 79 || frame == 80) {
            EXPECT_EQ(Part("title_white")->shown, frame == 80);
        }
        if (frame == 30) {
            EXPECT_FLOAT_EQ(Part("title_bg0")->color[0][3], 0.5f);
        }
        if (frame == 60) {
            EXPECT_EQ(Part("title_bg0")->blend, 0);
        }
    });
    Press(kChoice + 5, kKeyFront);
    EXPECT_EQ(menuTitle(), 0);
    EXPECT_EQ(checked, 17);
    EXPECT_EQ(host.Frame(), kChoice + 5 + 1 + 15);
}

TEST_F(TitleTest, KeysMoveOverTheHiddenEntryAndAClickChoosesTheEntryItLandsOn)
{
    // Down twice: entry 1, then 3 (2 is skipped).
    Press(kChoice + 3, kKeyDown);
    Press(kChoice + 6, kKeyDown);
    Press(kChoice + 9, kKeyFront);
    EXPECT_EQ(menuTitle(), 3);

    // A move and a press in one frame over entry 1 (centre 320, 340): the
    // press chooses entry 1.
    const int32_t start = host.Frame();
    host.SetMousePos(320, 340);
    host.ScriptMouse(start + kChoice + 4, 3, 320, 340);
    host.ScriptMouse(start + kChoice + 4, 0, 320, 340);
    EXPECT_EQ(menuTitle(), 1);
    // A click on the hidden entry's place (320, 390) chooses nothing.
    const int32_t again = host.Frame();
    host.ScriptMouse(again + kChoice + 4, 0, 320, 390);
    Press(again + kChoice + 8, kKeyFront);
    EXPECT_EQ(menuTitle(), 0);
    EXPECT_GE(host.Frame(), again + kChoice + 8);
}

TEST_F(TitleTest, TheOpeningEndsOnAClickOrFrontButNotOnAMove)
{
    host.ScriptMouse(20, 3, 100, 100);
    host.ScriptMouse(40, 0, 100, 100);
    menuCredit();
    EXPECT_EQ(host.Frame(), 40);
    Press(host.Frame() + 10, kKeyFront);
    const int32_t start = host.Frame();
    menuCredit();
    EXPECT_EQ(host.Frame() - start, 10);
    const int32_t whole = host.Frame();
    menuCredit();
    EXPECT_EQ(host.Frame() - whole, 180);
}

// The opening's pictures are uploaded (one render, nothing presented) and
// only then the frame clock starts: its first frame is not late by the
// loading, and the fade keeps its 180 frames of 1/60 s.
TEST_F(TitleTest, TheOpeningStartsItsClockAfterItsPicturesAreUploaded)
{
    menuCredit();
    const std::vector<std::string>& calls = host.Calls();
    auto is = [](const std::string& call, const char* name) {
        return call == name || call.compare(0, std::strlen(name) + 1, std::string(name) + " ") == 0;
    };
    size_t firstWait = calls.size(), lastLoad = 0;
    for (size_t i = 0; i < calls.size() && firstWait == calls.size(); ++i) {
        if (is(calls[i], "kstsLoadImage"))
            lastLoad = i;
        if (is(calls[i], "ksWaitTime"))
            firstWait = i;
    }
    ASSERT_LT(firstWait, calls.size());
    std::vector<size_t> renders, clears;
    for (size_t i = lastLoad; i < firstWait; ++i) {
        if (is(calls[i], "kstsRender"))
            renders.push_back(i);
        if (is(calls[i], "ksClearTime"))
            clears.push_back(i);
    }
    // The upload's render, the clock's restart, then the first frame's render.
    ASSERT_EQ(renders.size(), 2u);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_LT(renders[0], clears[0]);
    EXPECT_LT(clears[0], renders[1]);
    EXPECT_EQ(host.Frame(), 180);
}
