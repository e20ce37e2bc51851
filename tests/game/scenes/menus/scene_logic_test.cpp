// The menu screens' rules as tables: the title's selection, the awards, the
// standing's order and rows, the ranking's reveal, the player count, the
// character select's cursors, picks and computer fill, the member choice and
// the program editor's cursor and limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frame/gamerand.h"
#include "game/scenes/chara/charalogic.h"
#include "game/scenes/edit/editlogic.h"
#include "game/scenes/event/ranklogic.h"
#include "game/scenes/guide/guidelogic.h"
#include "game/scenes/title/titlelogic.h"

namespace {

// A controller whose flags the test sets for one frame.
class FlagController : public CController {
public:
    int32_t GetType() const override { return 0; }
    void Update() override {}
    FlagController& Dir(int32_t k)
    {
        dirPressed[k] = true;
        return *this;
    }
    FlagController& Button(int32_t k)
    {
        buttonPressed[k] = true;
        return *this;
    }
};
constexpr int32_t kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kFront = 0, kBack = 1;

CourseInfo Course(std::vector<std::vector<int32_t>> points, std::vector<std::vector<int32_t>> matchPoints)
{
    CourseInfo c;
    for (int32_t p = 0; p < 4; ++p) {
        for (size_t m = 0; m < points[p].size(); ++m) {
            TeamMember t;
            t.charaId = p * 2 + static_cast<int32_t>(m) + 1;
            t.points = points[p][m];
            t.matchPoints = matchPoints[p][m];
            c.team[p].push_back(t);
        }
    }
    return c;
}

}  // namespace

TEST(TitleLogic, SelectionSkipsTheHiddenEntryAndWraps)
{
    const struct {
        int32_t from;
        bool up, down;
        int32_t to;
        bool moved;
    } rows[] = {
        {0, true, false, 3, true},  {3, false, true, 0, true}, {1, false, true, 3, true},
        {3, true, false, 1, true},  {1, true, false, 0, true}, {0, false, true, 1, true},
        {1, true, true, 1, false},  {0, false, false, 0, false},
    };
    for (const auto& r : rows) {
        bool moved = false;
        EXPECT_EQ(titleMoveSelection(r.from, r.up, r.down, &moved), r.to) << r.from << r.up << r.down;
        EXPECT_EQ(moved, r.moved);
    }
    // Walking either way never lands on entry 2.
    int32_t s = 0;
    for (int i = 0; i < 12; ++i) {
        bool moved;
        s = titleMoveSelection(s, i % 2 == 0, i % 2 != 0, &moved);
        EXPECT_NE(s, kTitleHiddenEntry);
    }
    EXPECT_FLOAT_EQ(titlePulseScale(0), 0.8f);
    EXPECT_FLOAT_EQ(titlePulseScale(20), 1.0f);
    EXPECT_FLOAT_EQ(titlePulseScale(39), 0.81f);
}

TEST(GuideLogic, AwardsGoByPointsAndMatchPoints)
{
    // A: the most points; B: the next; C: the lowest non-negative match points
    // among the rest.
    CourseInfo c = Course({{10, 50}, {80}, {30}, {5}}, {{3, -1}, {7}, {2}, {4}});
    Awards a = awardPick(c);
    EXPECT_EQ(a.a.player, 1);
    EXPECT_EQ(a.a.member, 0);
    EXPECT_EQ(a.b.player, 0);
    EXPECT_EQ(a.b.member, 1);
    EXPECT_EQ(a.c.player, 2);  // 2 beats 3 and 4; -1 is left out
    c.points[0] = 60;
    c.points[1] = 80;
    c.points[2] = 30;
    awardApply(c, a);
    EXPECT_EQ(c.team[1][0].points, 280);
    EXPECT_EQ(c.points[1], 280);
    EXPECT_EQ(c.team[0][1].points, 200);
    EXPECT_EQ(c.points[0], 210);
    EXPECT_EQ(c.team[2][0].points, -120);
    EXPECT_EQ(c.points[2], -120);
    EXPECT_EQ(c.team[2][0].matchPoints, 2);  // match points never change
}

TEST(GuideLogic, AwardTiesAndNobodyForC)
{
    // Equal points: A player 0's first member, B the next member found.
    CourseInfo even = Course({{0, 0}, {0}, {0}, {0}}, {{0, 0}, {0}, {0}, {0}});
    Awards a = awardPick(even);
    EXPECT_EQ(a.a.player, 0);
    EXPECT_EQ(a.a.member, 0);
    EXPECT_EQ(a.b.player, 0);
    EXPECT_EQ(a.b.member, 1);
    EXPECT_EQ(a.c.player, 1);  // lowest 0, first found after A and B
    // Every match score negative: C goes to nobody and changes nothing.
    CourseInfo neg = Course({{1}, {2}, {3}, {4}}, {{-1}, {-2}, {-3}, {-4}});
    a = awardPick(neg);
    EXPECT_EQ(a.a.player, 3);
    EXPECT_EQ(a.b.player, 2);
    EXPECT_FALSE(a.c.Given());
    awardApply(neg, a);
    EXPECT_EQ(neg.points[0] + neg.points[1], 0);
    // The ceremony skips C's player line: phases 1..9 shown are 1-8 without 9.
    CAwardReveal reveal(a);
    std::vector<int32_t> shown;
    EXPECT_EQ(reveal.Step(false), CAwardReveal::kNone);
    EXPECT_EQ(reveal.Step(true), CAwardReveal::kStarted);
    int32_t frames = 0;
    while (reveal.Phase() < 10 && frames < 1000) {
        if (reveal.Step(false) == CAwardReveal::kShown)
            shown.push_back(reveal.Shown());
        ++frames;
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(frames, 8 * 60);
    EXPECT_EQ(reveal.Step(false), CAwardReveal::kNone);
    EXPECT_EQ(reveal.Step(true), CAwardReveal::kEnded);
    EXPECT_EQ(awardNameCell(0).x, 238);
    EXPECT_EQ(awardNameCell(99).x, 238);  // out of range: the nobody cell
    EXPECT_EQ(awardPlayerCell(3).x, 113);
}

TEST(GuideLogic, StandingOrderClampAndRows)
{
    CourseInfo c;
    const int32_t points[4] = {50, 120000, 50, -20000};
    for (int32_t p = 0; p < 4; ++p)
        c.points[p] = points[p];
    int32_t order[4];
    elapseOrder(c, order);
    EXPECT_EQ(std::vector<int32_t>(order, order + 4), (std::vector<int32_t>{1, 0, 2, 3}));
    EXPECT_EQ(elapseRowText(0, 1, c.points[1]), " 1位 2Player 9999点");
    EXPECT_EQ(elapseRowText(3, 3, c.points[3]), " 4位 4Player -9999点");
    EXPECT_EQ(elapseRowText(1, 0, 50), " 2位 1Player   50点");
    EXPECT_EQ(c.points[1], 120000);  // the record keeps the real value
    EXPECT_EQ(guideWinner(c), 1);
    c.points[1] = 50;
    EXPECT_EQ(guideWinner(c), 0);  // a tie: the lower number
    // Program pictures: up to the end entry, at most five.
    c.SetDefaultProgram();
    EXPECT_EQ(progListCount(c), 1);
    for (CourseProgramEntry& e : c.program)
        e = {2, 3};
    EXPECT_EQ(progListCount(c), 5);
}

TEST(RankLogic, RevealLinesAndTiming)
{
    const struct {
        int32_t places[4];
        std::vector<std::string> lines;
    } cases[] = {
        {{1, 0, -1, 2}, {" 1位 2Player 150点", " 2位 1Player 100点", " 3位 4Player  50点", "失格 3Player -50点"}},
        {{0, -1, -1, -1}, {" 1位 1Player 150点", "失格 2Player -50点", "失格 3Player -50点", "失格 4Player -50点"}},
        {{3, 2, 1, 0}, {" 1位 4Player 150点", " 2位 3Player 100点", " 3位 2Player  50点", " 4位 1Player  10点"}},
    };
    for (const auto& c : cases) {
        CRankReveal reveal(c.places);
        std::vector<std::string> lines;
        std::vector<int32_t> frames;
        for (int32_t f = 0; f < 600 && !reveal.Done(); ++f) {
            std::string line;
            if (reveal.Step(f, &line)) {
                lines.push_back(line);
                frames.push_back(f);
            }
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(frames, (std::vector<int32_t>{59, 119, 179, 239}));
        EXPECT_TRUE(reveal.Done());
    }
}

TEST(RankLogic, MemberChoiceMovesWrapsConfirmsAndTakesBack)
{
    CMemberChoice c;
    EXPECT_EQ(c.Step(FlagController().Dir(kLeft), 3), CMemberChoice::kMoved);
    EXPECT_EQ(c.index, 2);
    EXPECT_EQ(c.Step(FlagController().Dir(kUp), 3), CMemberChoice::kMoved);
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.Step(FlagController().Dir(kLeft).Dir(kRight), 3), CMemberChoice::kNone);  // both apply
    EXPECT_EQ(c.Step(FlagController().Button(kFront), 3), CMemberChoice::kConfirmed);
    EXPECT_TRUE(c.confirmed);
    // Confirmed: directions do nothing; Back takes it back and nothing else.
    EXPECT_EQ(c.Step(FlagController().Dir(kRight), 3), CMemberChoice::kNone);
    EXPECT_EQ(c.Step(FlagController().Button(kBack).Button(kFront), 3), CMemberChoice::kCancelled);
    EXPECT_FALSE(c.confirmed);
    // A one-member team keeps index 0.
    CMemberChoice one;
    EXPECT_EQ(one.Step(FlagController().Dir(kLeft), 1), CMemberChoice::kNone);
    EXPECT_EQ(one.Step(FlagController().Dir(kRight).Button(kFront), 1), CMemberChoice::kConfirmed);
    EXPECT_EQ(one.index, 0);
}

TEST(CharaLogic, PlayerCountFollowsTheAttachedPads)
{
    struct Row {
        int32_t devices[4];
        int32_t inputs;  // keyboard + pads
        int32_t presses;  // up presses before Front
        int32_t types[4];
    };
    const Row rows[] = {
        // The keyboard and one joystick configured for slot 0: one human.
        {{1, 2, 3, 4}, 2, 3, {1, 3, 3, 3}},
        // Joysticks for slots 0 and 2 only, two players: 0 and 2 are pads.
        {{1, 0, 2, 0}, 3, 1, {1, 3, 1, 3}},
        {{1, 2, 3, 4}, 5, 9, {1, 1, 1, 1}},
        {{1, 2, 3, 4}, 5, 1, {1, 1, 3, 3}},
    };
    for (const Row& r : rows) {
        const int32_t most = playerCountMax(r.devices, r.inputs);
        int32_t choice = 0;
        for (int i = 0; i < r.presses; ++i)
            choice = playerCountStep(choice, true, false, most);
        int32_t types[4];
        playerCountAssign(choice, r.devices, r.inputs, types);
        EXPECT_EQ(std::vector<int32_t>(types, types + 4), std::vector<int32_t>(r.types, r.types + 4));
    }
    EXPECT_EQ(playerCountStep(0, false, true, 4), 0);
    EXPECT_EQ(playerCountStep(2, true, true, 4), 2);
}

namespace {

constexpr bool kAll[9] = {false, true, true, true, true, true, true, true, true};

CourseInfo Players(int32_t a, int32_t b, int32_t c, int32_t d, int32_t teamSize = 1)
{
    CourseInfo course;
    const int32_t t[4] = {a, b, c, d};
    for (int32_t p = 0; p < 4; ++p)
        course.playerType[p] = t[p];
    course.teamSize = teamSize;
    return course;
}

}  // namespace

TEST(CharaLogic, CursorsWrapAndShareACellInColumns)
{
    CourseInfo course = Players(1, 1, 1, 1);
    CCharaSelect s(course, kAll);
    EXPECT_EQ(s.Count(), 8);
    EXPECT_EQ(std::vector<int32_t>({s.Cursor(0), s.Cursor(1), s.Cursor(2), s.Cursor(3)}),
              (std::vector<int32_t>{0, 3, 4, 7}));
    const struct {
        int32_t dir;
        int32_t from, to;
    } moves[] = {{kLeft, 0, 7}, {kRight, 7, 0}, {kUp, 0, 4}, {kDown, 4, 0}, {kRight, 0, 1}, {kDown, 1, 5}};
    for (const auto& m : moves) {
        EXPECT_EQ(s.Cursor(0), m.from);
        s.StepPlayer(0, FlagController().Dir(m.dir));
        EXPECT_EQ(s.Cursor(0), m.to);
    }
    EXPECT_EQ(s.Sounds(), std::vector<int32_t>(6, 0));
    // Player 2 moves onto player 0's cell (5): it takes the next column.
    s.StepPlayer(2, FlagController().Dir(kRight));
    EXPECT_EQ(s.Cursor(2), 5);
    EXPECT_EQ(s.CursorColumn(0), 0);
    EXPECT_EQ(s.CursorColumn(2), 1);
    EXPECT_EQ(s.CursorColumn(1), 0);
    // Fewer than three characters: starts 0, 1, 0, 1, clamped.
    const bool two[9] = {false, true, false, false, false, false, false, false, true};
    CCharaSelect small(course, two);
    EXPECT_EQ(std::vector<int32_t>({small.Cursor(0), small.Cursor(1), small.Cursor(2), small.Cursor(3)}),
              (std::vector<int32_t>{0, 1, 0, 1}));
}

TEST(CharaLogic, PicksBackAndDuplicates)
{
    CourseInfo course = Players(1, 1, 3, 3, 2);
    CCharaSelect s(course, kAll);
    s.StepPlayer(0, FlagController().Button(kFront));
    EXPECT_EQ(course.team[0][0].charaId, 1);
    s.StepPlayer(0, FlagController().Button(kFront));  // already in the team
    EXPECT_EQ(course.team[0][1].charaId, 0);
    s.StepPlayer(1, FlagController().Dir(kLeft).Dir(kLeft).Dir(kLeft));
    // One press of each direction per frame: three lefts are one move.
    EXPECT_EQ(s.Cursor(1), 2);
    s.StepPlayer(1, FlagController().Dir(kLeft).Dir(kUp));  // -1 and -4, wrapped
    EXPECT_EQ(s.Cursor(1), 5);
    EXPECT_EQ(s.Sounds(), (std::vector<int32_t>{1, 2, 0, 0}));
    s.Sounds().clear();
    // Back empties the last pick; with nothing picked it does nothing.
    s.StepPlayer(0, FlagController().Button(kBack));
    EXPECT_EQ(course.team[0][0].charaId, 0);
    s.StepPlayer(0, FlagController().Button(kBack));
    EXPECT_EQ(s.Sounds(), (std::vector<int32_t>{2}));
    // Another player may pick the same character.
    s.StepPlayer(0, FlagController().Button(kFront));
    s.StepPlayer(1, FlagController().Dir(kUp));
    s.StepPlayer(1, FlagController().Dir(kLeft).Button(kFront));
    EXPECT_EQ(s.Cursor(1), 0);
    EXPECT_EQ(course.team[1][0].charaId, 1);
    EXPECT_EQ(course.team[0][0].charaId, 1);
}

TEST(CharaLogic, PhasesWithFourHumansAndWithComputerFill)
{
    // Four humans: phase 1 is skipped; the select ends 30 frames after the
    // last pick.
    CourseInfo humans = Players(1, 1, 1, 1);
    CCharaSelect all(humans, kAll);
    for (int32_t p = 0; p < 4; ++p)
        all.StepPlayer(p, FlagController().Button(kFront));
    EXPECT_FALSE(all.StepPhase());
    EXPECT_EQ(all.Phase(), 2);
    int32_t frames = 0;
    while (!all.StepPhase())
        ++frames;
    EXPECT_EQ(frames + 1, 30);

    // One human, three CPU players, team size 1: the CPU teams get one
    // character each at the 30th frame of phase 1, then phase 2.
    gameSrand(7);
    CourseInfo one = Players(1, 3, 3, 3);
    CCharaSelect s(one, kAll);
    s.StepPlayer(0, FlagController().Button(kFront));
    EXPECT_FALSE(s.StepPhase());
    EXPECT_EQ(s.Phase(), 1);
    for (int32_t f = 0; f < 29; ++f) {
        EXPECT_FALSE(s.StepPhase());
        EXPECT_EQ(one.team[1][0].charaId, 0);
    }
    EXPECT_FALSE(s.StepPhase());
    EXPECT_EQ(s.Phase(), 2);
    for (int32_t p = 1; p < 4; ++p)
        EXPECT_GE(one.team[p][0].charaId, 1);
    // The same seed gives the same picks (as every machine of a net game).
    gameSrand(7);
    CourseInfo again = Players(1, 3, 3, 3);
    CCharaSelect t(again, kAll);
    t.StepPlayer(0, FlagController().Button(kFront));
    for (int32_t f = 0; f < 31; ++f)
        t.StepPhase();
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(again.team[p][0].charaId, one.team[p][0].charaId);
}

TEST(CharaLogic, ComputerFillEndsWhenTheTeamHoldsEveryCharacter)
{
    // Team size 4 with two offered characters: the draw stops at two.
    const bool two[9] = {false, false, true, false, false, false, false, true, false};
    CourseInfo course = Players(3, 3, 3, 3, 4);
    CCharaSelect s(course, two);
    for (int32_t f = 0; f < 200 && s.Phase() < 2; ++f)
        s.StepPhase();
    EXPECT_EQ(s.Phase(), 2);
    EXPECT_EQ(course.team[0][0].charaId + course.team[0][1].charaId, 2 + 7);
    EXPECT_EQ(course.team[0][2].charaId, 0);
}

TEST(EditLogic, CursorCountLimitsAndCompletion)
{
    const bool offered[5] = {false, true, false, false, false};
    CourseInfo course;
    CStageEdit e(course, offered);
    EXPECT_EQ(e.CursorType(), 1);
    // An empty program cannot reach the end entry.
    EXPECT_EQ(e.Step(false, true, false, false), CStageEdit::kGoOn);
    EXPECT_EQ(e.CursorType(), 1);
    EXPECT_EQ(e.Step(false, false, true, false), CStageEdit::kGoOn);
    EXPECT_EQ(e.Mode(), 1);
    EXPECT_EQ(e.Count(), 2);
    const struct {
        bool back, on;
        int32_t count;
    } steps[] = {{true, false, 1}, {true, false, 1}, {false, true, 2}};
    for (const auto& s : steps) {
        e.Step(s.back, s.on, false, false);
        EXPECT_EQ(e.Count(), s.count);
    }
    for (int i = 0; i < 10; ++i)
        e.Step(false, true, false, false);
    EXPECT_EQ(e.Count(), 9);  // stops, no wrap
    // Confirming the count completes the program: type 1 is used up.
    EXPECT_EQ(e.Step(false, false, true, false), CStageEdit::kDone);
    EXPECT_EQ(course.program[0].stageType, 1);
    EXPECT_EQ(course.program[0].eventCount, 9);
    EXPECT_EQ(course.program[1].stageType, 0);
    EXPECT_EQ(e.Sounds().back(), 1);

    // Cancelling keeps the entries written so far.
    CourseInfo kept;
    CStageEdit c(kept, offered);
    c.Step(false, false, true, false);
    c.Step(false, true, false, false);
    EXPECT_EQ(c.Step(false, false, false, true), CStageEdit::kCancelled);
    EXPECT_EQ(kept.program[0].stageType, 1);
    EXPECT_EQ(kept.program[0].eventCount, 3);

    // Two offered types: after type 1 the cursor goes to type 2, and the end
    // entry becomes reachable.
    const bool twoTypes[5] = {false, true, true, false, false};
    CourseInfo more;
    CStageEdit m(more, twoTypes);
    m.Step(false, false, true, false);
    m.Step(false, false, true, false);
    EXPECT_EQ(m.CursorType(), 2);
    m.Step(false, true, false, false);
    EXPECT_EQ(m.CursorType(), 0);
    m.Step(true, false, false, false);
    EXPECT_EQ(m.CursorType(), 2);
    m.Step(false, true, false, false);
    EXPECT_EQ(m.Step(false, false, true, false), CStageEdit::kDone);
    EXPECT_EQ(more.program[1].stageType, 0);
}

TEST(EditLogic, StageTypeChoiceWraps)
{
    EXPECT_EQ(stageTypeStep(1, true, false), 0);
    EXPECT_EQ(stageTypeStep(0, true, false), 1);
    EXPECT_EQ(stageTypeStep(0, false, true), 1);
    EXPECT_EQ(stageTypeStep(1, false, true), 0);
    EXPECT_EQ(stageTypeStep(0, false, false), 0);
}
