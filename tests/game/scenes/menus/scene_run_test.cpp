// The menu screens as a player meets them, against the fake host on the
// generated data set with the keyboard scripted: the course's screens in
// order (player count, character select, program list, pre-event, event
// start, ranking, standing, awards and the closing guides), each ending on
// Front and giving back every sprite and image it made; the frames they take
// where the rules fix them; the editor and the stage-type menu.
#include <gtest/gtest.h>

#include <string>

#include "game/frame/gamerand.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/edit/stageedit.h"
#include "game/scenes/event/eventscreens.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/menu/menuwidgets.h"
#include "tests/game/scenes/menus/scene_support.h"

namespace {

class SceneRunTest : public SceneTest {
protected:
    SceneRunTest() { gameSrand(1); }
    // Front every `every` frames from `from` to `to`.
    void FrontEvery(int32_t from, int32_t to, int32_t every)
    {
        for (int32_t f = from; f < to; f += every)
            Press(f, kKeyFront);
    }
    // The screen's sprites are all gone (the shared background stays).
    int32_t SpritesBeyondBackground() const
    {
        return host.Live(FakeHost::Kind::Sprite) - (menuBack() ? CMenuBack::kColumns * CMenuBack::kRows : 0);
    }
};

CourseInfo OneHumanCourse()
{
    CourseInfo course;
    const int32_t types[4] = {1, 3, 3, 3};
    for (int32_t p = 0; p < 4; ++p)
        course.playerType[p] = types[p];
    course.teamSize = 1;
    course.MakeTeams();
    for (int32_t p = 0; p < 4; ++p) {
        course.team[p][0] = TeamMember{p + 1, 40.0f, 100.0f, 8, 10 * p, 5 * p};
        course.points[p] = 10 * p;
    }
    course.SetDefaultProgram();
    return course;
}

}  // namespace

TEST_F(SceneRunTest, ACourseOfScreensRunsOnFrontPressesAndGivesEverythingBack)
{
    FrontEvery(10, 5000, 20);
    CourseInfo course;
    ASSERT_TRUE(menuPlayer(course));
    EXPECT_EQ(std::vector<int32_t>(course.playerType, course.playerType + 4), (std::vector<int32_t>{1, 3, 3, 3}));
    EXPECT_EQ(SpritesBeyondBackground(), 0);
    ASSERT_TRUE(menuTeamSize(course));
    EXPECT_EQ(course.teamSize, 1);
    const int32_t charaStart = host.Frame();
    menuChara(course);
    // The human picks at the next Front; the computer fills 30 frames later,
    // and the select ends 30 frames after that.
    EXPECT_EQ(course.team[0][0].charaId, 1);
    for (int32_t p = 1; p < 4; ++p)
        EXPECT_GE(course.team[p][0].charaId, 1);
    EXPECT_GE(host.Frame() - charaStart, 60);
    EXPECT_LE(host.Frame() - charaStart, 20 + 60 + 2);
    EXPECT_EQ(SpritesBeyondBackground(), 0);
    course.SetDefaultProgram();
    for (int32_t p = 0; p < 4; ++p)
        course.team[p][0].hp = course.team[p][0].hpMax = 100;
    menuProgList(course);
    menuPlayChara(course, 1, 1, 0);
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(course.current[p], &course.team[p][0]);
    menuShowStart(course, 1, 0);
    const int32_t places[4] = {1, 0, -1, 2};
    const int32_t rankStart = host.Frame();
    menuRank(course, places);
    EXPECT_GE(host.Frame() - rankStart, 240);  // four lines, one a second
    menuGuideCourse(course);
    menuElapse(course, 0);
    menuGuideTotal(course);
    const int32_t before = course.points[0] + course.points[1] + course.points[2] + course.points[3];
    const int32_t awardStart = host.Frame();
    menuAward(course);
    EXPECT_GE(host.Frame() - awardStart, 9 * 60);
    EXPECT_EQ(course.points[0] + course.points[1] + course.points[2] + course.points[3], before + 200 + 150 - 150);
    menuGuideFinal(course);
    menuElapse(course, 2);
    menuGuideWinner(course);
    EXPECT_EQ(SpritesBeyondBackground(), 0);
    EXPECT_LT(host.Frame(), 5000);
}

TEST_F(SceneRunTest, TheStandingAndTheRankingIgnoreFrontUntilEveryLineIsShown)
{
    CourseInfo course = OneHumanCourse();
    // Front at 30, 100 and 150 (too early) and at 300.
    for (int32_t f : {30, 100, 150, 300})
        Press(f, kKeyFront);
    menuElapse(course, 1);
    EXPECT_GE(host.Frame(), 299);
    EXPECT_LE(host.Frame(), 302);

    const int32_t start = host.Frame();
    // The rank guide ends at the first Front; then 4 lines (240 frames).
    Press(start + 5, kKeyFront);
    Press(start + 100, kKeyFront);
    Press(start + 400, kKeyFront);
    const int32_t places[4] = {0, -1, -1, -1};
    menuRank(course, places);
    EXPECT_GE(host.Frame(), start + 399);
    EXPECT_LE(host.Frame(), start + 402);
}

TEST_F(SceneRunTest, TheAwardCeremonyChangesThePointsOnceAndShowsItsParts)
{
    CourseInfo course = OneHumanCourse();
    Press(5, kKeyFront);
    Press(5 + 9 * 60 + 10, kKeyFront);
    menuAward(course);
    // Player 3 (30 points) wins A, player 2 B, player 0 C (match points 0).
    EXPECT_EQ(course.points[3], 230);
    EXPECT_EQ(course.points[2], 170);
    EXPECT_EQ(course.points[0], -150);
    EXPECT_EQ(course.team[3][0].points, 230);
    int32_t parts = 0;
    for (const std::string& call : host.CallsOf("kstsSetSpriteMap"))
        parts += call.find("238") != std::string::npos ? 1 : 0;
    EXPECT_EQ(parts, 0);  // everybody had an award: no "nobody" cell
}

TEST_F(SceneRunTest, TheEditorBuildsAProgramAndTheStageTypeMenuWraps)
{
    CourseInfo course = OneHumanCourse();
    // Front: type 1; right twice: count 4; Front: done.
    Press(5, kKeyFront);
    Press(8, kKeyRight);
    Press(11, kKeyRight);
    Press(14, kKeyFront);
    EXPECT_TRUE(menuStageEdit(course));
    EXPECT_EQ(course.program[0].stageType, 1);
    EXPECT_EQ(course.program[0].eventCount, 4);
    EXPECT_EQ(course.program[1].stageType, 0);
    EXPECT_EQ(SpritesBeyondBackground(), 0);

    const int32_t at = host.Frame();
    Press(at + 5, kKeyFront);
    Press(at + 8, kKeyBack);
    EXPECT_FALSE(menuStageEdit(course));
    EXPECT_EQ(course.program[0].eventCount, 2);  // written so far

    const int32_t then = host.Frame();
    int32_t choice = -1;
    Press(then + 5, kKeyRight);
    Press(then + 8, kKeyRight);
    Press(then + 11, kKeyUp);
    Press(then + 14, kKeyFront);
    EXPECT_TRUE(menuStageType(course, &choice));
    EXPECT_EQ(choice, 1);
    Press(host.Frame() + 5, kKeyBack);
    EXPECT_FALSE(menuStageType(course, &choice));
    EXPECT_EQ(SpritesBeyondBackground(), 0);
}

TEST_F(SceneRunTest, BackOnThePlayerCountLeavesTheCourse)
{
    host.AddPad("pad one");
    g_config.padDevice[1] = 1;
    g_config.padDevice[0] = 1;
    Press(5, kKeyRight);
    Press(8, kKeyRight);
    Press(11, kKeyBack);
    int32_t types[4] = {7, 7, 7, 7};
    EXPECT_FALSE(menuPlayer(types));
    EXPECT_EQ(types[0], 7);
    Press(host.Frame() + 5, kKeyRight);
    Press(host.Frame() + 8, kKeyRight);
    Press(host.Frame() + 11, kKeyFront);
    EXPECT_TRUE(menuPlayer(types));
    EXPECT_EQ(std::vector<int32_t>(types, types + 4), (std::vector<int32_t>{1, 1, 3, 3}));
}
