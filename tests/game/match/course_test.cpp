// The course flow with screens and events of the test's own: the order of
// the screens, HP recovery, course, member and match points, place points,
// carried items, the steps before the course proper, and the net checks.
// Characters come from the generated set (maxHp 90 + 5 id, recovery 10 and
// 0.2), so character 2 is the 100-HP character of the worked examples.
#include <functional>
#include <string>
#include <vector>

#include "game/frame/gamerand.h"
#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/match/match.h"
#include "game/match/matchclock.h"
#include "game/match/netseam.h"
#include "game/scenes/course/course.h"
#include "tests/game/match/match_support.h"

namespace {

// What the screens and events of one run see and answer.
struct Script {
    std::vector<std::string> log;
    std::vector<CourseEvent> given;    // each event as the flow handed it over
    std::vector<CourseEvent> results;  // the answers, in turn
    std::vector<bool> playerAnswers, teamSizeAnswers;
    std::function<void(CourseInfo&, int32_t, int32_t, int32_t)> playChara;
    int32_t downAfter = -1;  // the net session breaks after this many log lines
    int32_t syncs = 0;
    float hpAtRank[4] = {};  // the playing members' HP on the last ranking screen
    int32_t pointsAtRank[4] = {};
};
Script* g_script = nullptr;

void Log(const std::string& line) { g_script->log.push_back(line); }
std::string N(int32_t n) { return std::to_string(n); }

bool Player(CourseInfo& c)
{
    Log("player");
    for (int32_t& t : c.playerType)
        t = 3;
    if (g_script->playerAnswers.empty())
        return true;
    const bool answer = g_script->playerAnswers.front();
    g_script->playerAnswers.erase(g_script->playerAnswers.begin());
    return answer;
}
bool TeamSize(CourseInfo& c)
{
    Log("teamSize");
    c.teamSize = 1;
    if (g_script->teamSizeAnswers.empty())
        return true;
    const bool answer = g_script->teamSizeAnswers.front();
    g_script->teamSizeAnswers.erase(g_script->teamSizeAnswers.begin());
    return answer;
}
void Chara(CourseInfo& c)
{
    Log("chara");
    c.MakeTeams();
    for (int32_t p = 0; p < 4; ++p)
        c.team[p][0].charaId = 2 + p;
}
void ProgList(const CourseInfo&) { Log("progList"); }
void PlayChara(CourseInfo& c, int32_t type, int32_t left, int32_t index)
{
    Log("playChara " + N(type) + " " + N(left) + " " + N(index));
    if (g_script->playChara)
        g_script->playChara(c, type, left, index);
}
void ShowStart(const CourseInfo&, int32_t type, int32_t index) { Log("showStart " + N(type) + " " + N(index)); }
void Rank(const CourseInfo& c, const int32_t places[4])
{
    for (int32_t p = 0; p < 4; ++p) {
        g_script->hpAtRank[p] = c.current[p]->hp;
        g_script->pointsAtRank[p] = c.points[p];
    }
    Log("rank " + N(places[0]) + " " + N(places[1]) + " " + N(places[2]) + " " + N(places[3]));
}
void GuideCourse(const CourseInfo&) { Log("guideCourse"); }
void Elapse(const CourseInfo&, int32_t mode) { Log("elapse " + N(mode)); }
void GuideTotal(const CourseInfo&) { Log("guideTotal"); }
void Award(CourseInfo&) { Log("award"); }
void GuideFinal(const CourseInfo&) { Log("guideFinal"); }
void GuideWinner(const CourseInfo&) { Log("guideWinner"); }

void RunEvent(CourseEvent& e)
{
    Log("event " + N(e.stageType));
    g_script->given.push_back(e);
    const size_t n = g_script->given.size() - 1;
    if (n < g_script->results.size()) {
        const CourseEvent& r = g_script->results[n];
        for (int32_t p = 0; p < 4; ++p) {
            e.score[p] = r.score[p];
            e.rank[p] = r.rank[p];
            e.hpAfter[p] = r.hpAfter[p];
            e.itemAfter[p] = r.itemAfter[p];
        }
    }
}

CCourseScreens AllScreens()
{
    CCourseScreens s;
    s.player = Player;
    s.teamSize = TeamSize;
    s.chara = Chara;
    s.progList = ProgList;
    s.playChara = PlayChara;
    s.showStart = ShowStart;
    s.rank = Rank;
    s.guideCourse = GuideCourse;
    s.elapse = Elapse;
    s.guideTotal = GuideTotal;
    s.award = Award;
    s.guideFinal = GuideFinal;
    s.guideWinner = GuideWinner;
    return s;
}

CourseEvent Result(std::vector<int32_t> score, std::vector<int32_t> rank, std::vector<float> hp,
                   std::vector<int32_t> item)
{
    CourseEvent r;
    for (int32_t p = 0; p < 4; ++p) {
        r.score[p] = score[p];
        r.rank[p] = rank[p];
        r.hpAfter[p] = hp[p];
        r.itemAfter[p] = item[p];
    }
    return r;
}

const std::vector<std::string> kClosing = {"guideTotal", "elapse 1", "award", "guideFinal", "elapse 2",
                                           "guideWinner"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The scripted net session: down once the log reaches downAfter lines.
bool SessionDown() { return g_script->downAfter >= 0 && int32_t(g_script->log.size()) >= g_script->downAfter; }
void SyncStart() { ++g_script->syncs; }

class CourseTest : public MatchTest {
protected:
    CourseTest()
    {
        g_script = &script;
        UseFiles("data/chara/");
        charaLoadTable();
    }
    ~CourseTest() override
    {
        g_script = nullptr;
        g_netSeam.Set(nullptr);
        courseNetMode = false;
    }
    Script script;
};

TEST(CourseRules, RecoveryFactorsAndPlacePoints)
{
    // 40 of 100 HP, amount 10, ratio 0.2: min(100, 40 + max(10 f, 0.2 f 60)).
    EXPECT_FLOAT_EQ(courseRecover(40, 100, 10, 0.2f, 1), 61.0f);
    EXPECT_FLOAT_EQ(courseRecover(40, 100, 10, 0.2f, 2), 58.0f);
    EXPECT_FLOAT_EQ(courseRecover(40, 100, 10, 0.2f, 3), 55.0f);
    EXPECT_FLOAT_EQ(courseRecover(40, 100, 10, 0.2f, 4), 52.0f);
    // The amount wins near the top, the ratio low down; never above the maximum.
    EXPECT_FLOAT_EQ(courseRecover(90, 100, 10, 0.2f, 4), 100.0f);
    EXPECT_FLOAT_EQ(courseRecover(95, 100, 10, 0.2f, 1), 100.0f);
    EXPECT_FLOAT_EQ(courseRecover(100, 100, 10, 0.2f, 1), 100.0f);
    EXPECT_FLOAT_EQ(courseRecover(0, 100, 0, 0.5f, 4), 50.0f);
    EXPECT_FLOAT_EQ(courseRecoveryFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(courseRecoveryFactor(5), 1.0f);
    const int32_t places[] = {0, 1, 2, 3, -1, 4, 100};
    const int32_t points[] = {20, 10, 5, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(coursePlacePoints(places[i]), points[i]) << places[i];
}

TEST_F(CourseTest, TwoEntriesThreeEvents)
{
    CourseInfo c;
    c.teamSize = 2;
    c.MakeTeams();
    const int32_t ids[4][2] = {{2, 1}, {2, 3}, {4, 5}, {6, 7}};
    for (int32_t p = 0; p < 4; ++p) {
        c.playerType[p] = p == 0 ? 1 : 3;
        c.team[p][0].charaId = ids[p][0];
        c.team[p][1].charaId = ids[p][1];
    }
    c.program[0] = {1, 2};
    c.program[1] = {4, 1};
    // The race's two events are played by the first members, the battle by the second.
    script.playChara = [](CourseInfo& course, int32_t type, int32_t, int32_t) {
        for (int32_t p = 0; p < 4; ++p)
            course.current[p] = &course.team[p][type == 4 ? 1 : 0];
    };
    script.results = {Result({5, -10, 0, 30}, {1, 0, -1, 2}, {40, 100, 10, 0}, {2, 8, 8, 7}),
                      Result({0, 0, 0, 0}, {0, 1, 2, 3}, {58, 100, 40, 36}, {8, 8, 3, 7}),
                      Result({-50, 20, 0, 0}, {-1, 0, 1, 2}, {20, 50, 60, 70}, {8, 1, 8, 8})};
    coursePlay(c, false, AllScreens(), RunEvent);

    EXPECT_EQ(script.log,
              Join({"progList", "playChara 1 2 0", "showStart 1 0", "event 1", "rank 1 0 -1 2", "playChara 1 1 1",
                    "showStart 1 1", "event 1", "rank 0 1 2 3", "guideCourse", "elapse 0", "playChara 4 1 0",
                    "showStart 4 0", "event 4", "rank -1 0 1 2"},
                   kClosing));
    ASSERT_EQ(script.given.size(), 3u);
    // Event 1: full HP, no items, the player types of the course.
    for (int32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(script.given[0].charaId[p], ids[p][0]);
        EXPECT_FLOAT_EQ(script.given[0].hp[p], charaMaxHp(ids[p][0]));
        EXPECT_EQ(script.given[0].item[p], 8);
        EXPECT_EQ(script.given[0].playerType[p], p == 0 ? 1 : 3);
        EXPECT_FALSE(script.given[0].netMode);
    }
    // Event 2: the HP left, recovered with the factor of team size 2 (1.5):
    // 40/100 -> 40 + max(15, 18); 100 stays; 10/110 -> 10 + max(15, 30);
    // 0/120 -> 36. The items held at the end of event 1 come along.
    const float hp2[] = {58, 100, 40, 36};
    const int32_t item2[] = {2, 8, 8, 7};
    for (int32_t p = 0; p < 4; ++p) {
        EXPECT_FLOAT_EQ(script.given[1].hp[p], hp2[p]) << p;
        EXPECT_EQ(script.given[1].item[p], item2[p]) << p;
    }
    // Event 3: the second members, who never played: full HP, no item.
    for (int32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(script.given[2].charaId[p], ids[p][1]);
        EXPECT_FLOAT_EQ(script.given[2].hp[p], charaMaxHp(ids[p][1]));
        EXPECT_EQ(script.given[2].item[p], 8);
    }
    // Points: scores plus place points (20, 10, 5, 0) for the course and the
    // member; matchPoints hold the scores only.
    const int32_t course[] = {5 + 10 + 0 + 20 - 50, -10 + 20 + 0 + 10 + 20 + 20, 0 + 5 + 10, 30 + 5 + 0 + 5};
    const int32_t first[][2] = {{35, 5}, {20, -10}, {5, 0}, {35, 30}};   // points, matchPoints
    const int32_t second[][2] = {{-50, -50}, {40, 20}, {10, 0}, {5, 0}};
    for (int32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(c.points[p], course[p]) << p;
        EXPECT_EQ(c.team[p][0].points, first[p][0]) << p;
        EXPECT_EQ(c.team[p][0].matchPoints, first[p][1]) << p;
        EXPECT_EQ(c.team[p][1].points, second[p][0]) << p;
        EXPECT_EQ(c.team[p][1].matchPoints, second[p][1]) << p;
    }
    // After the last event: items kept, HP recovered (player 0's second
    // member, character 1 with 95 HP: 20 -> 20 + max(15, 0.3 x 75)).
    EXPECT_EQ(c.team[1][1].item, 1);
    EXPECT_EQ(c.team[0][0].item, 8);
    EXPECT_FLOAT_EQ(c.team[0][1].hp, 42.5f);
    EXPECT_FLOAT_EQ(c.team[0][1].hpMax, 95.0f);
}

TEST_F(CourseTest, OneEventGoesStraightToTheClosingScreens)
{
    script.results = {Result({3, 0, 0, 0}, {0, -1, -1, -1}, {40, 10, 10, 10}, {8, 8, 8, 8})};
    courseRunWith(0, AllScreens(), RunEvent);
    EXPECT_EQ(script.log, Join({"player", "teamSize", "chara", "progList", "playChara 1 1 0", "showStart 1 0",
                                "event 1", "rank 0 -1 -1 -1"},
                               kClosing));
    // Character 2 at 40 of 100 HP with team size 1 is at 61 after the event;
    // nobody without a place earns place points.
    ASSERT_EQ(script.given.size(), 1u);
    EXPECT_EQ(script.given[0].charaId[0], 2);
    EXPECT_EQ(script.given[0].playerType[3], 3);
    EXPECT_FLOAT_EQ(script.hpAtRank[0], 61.0f);
    EXPECT_EQ(script.pointsAtRank[0], 3);  // the place points come after the ranking screen
    EXPECT_FALSE(courseNetMode);
}

TEST_F(CourseTest, BackingOutAndGoingBack)
{
    script.playerAnswers = {false};
    courseRunWith(0, AllScreens(), RunEvent);
    EXPECT_EQ(script.log, std::vector<std::string>({"player"}));
    EXPECT_TRUE(script.given.empty());

    // Back from the team size to the player screen, then out.
    script.log.clear();
    script.playerAnswers = {true, false};
    script.teamSizeAnswers = {false};
    courseRunWith(0, AllScreens(), RunEvent);
    EXPECT_EQ(script.log, std::vector<std::string>({"player", "teamSize", "player"}));
    EXPECT_TRUE(script.given.empty());
}

TEST_F(CourseTest, WithoutScreensThePlayersFirstMembersPlay)
{
    // No screens at all: CPU players, one member each, the default program.
    courseRunWith(0, CCourseScreens(), RunEvent);
    EXPECT_EQ(script.log, std::vector<std::string>({"event 1"}));
    ASSERT_EQ(script.given.size(), 1u);
    for (int32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(script.given[0].playerType[p], 3);
        EXPECT_EQ(script.given[0].charaId[p], p + 1);
    }
}

TEST_F(CourseTest, ACourseOfComputerPlayers)
{
    CourseInfo c;
    const int32_t charas[4] = {8, 3, 5, 1};
    const CourseProgramEntry program[] = {{1, 1}, {4, 1}, {2, 1}, {3, 1}, {1, 1}};
    courseSetCpu(c, charas, program, 5);  // the fifth entry is the end
    EXPECT_EQ(c.program[3].stageType, 3);
    EXPECT_EQ(c.program[4].stageType, 0);
    coursePlay(c, false, CCourseScreens(), RunEvent);
    EXPECT_EQ(script.log, std::vector<std::string>({"event 1", "event 4", "event 2", "event 3"}));
    for (int32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(script.given[3].playerType[p], 3);
        EXPECT_EQ(script.given[3].charaId[p], charas[p]);
    }
}

TEST_F(CourseTest, NetCourseLeavesWhenTheSessionBreaks)
{
    CNetSeam net;
    net.sessionDown = SessionDown;
    net.syncStart = SyncStart;
    g_netSeam.Set(&net);
    // Up throughout: all four players net, a barrier before each step.
    CCourseScreens screens = AllScreens();
    courseRunWith(1, screens, RunEvent);
    EXPECT_TRUE(courseNetMode);
    EXPECT_EQ(script.syncs, 4);
    ASSERT_EQ(script.given.size(), 1u);
    EXPECT_TRUE(script.given[0].netMode);
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(script.given[0].playerType[p], 2);
    EXPECT_EQ(script.log.back(), "guideWinner");
    EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "player"), 0);

    // Down during the event: nothing after it.
    script.log.clear();
    script.given.clear();
    script.downAfter = 6;  // teamSize chara progList playChara showStart event
    courseRunWith(1, screens, RunEvent);
    EXPECT_EQ(script.log.back(), "event 1");
    // Down during the award: the last screens are not shown.
    script.log.clear();
    script.downAfter = 10;
    courseRunWith(1, screens, RunEvent);
    EXPECT_EQ(script.log.back(), "award");
}

}  // namespace

namespace {

// At the end of a real battle each player's status area shows its place (the
// digit of place + 1 and the place mark), no gauge.
struct EndCheck {
    int32_t digitX[4] = {};  // the status sprite's source x (16 per digit)
    int32_t live[4] = {};    // status sprites alive
};
void CheckAtEnd(const CMatch& m, bool, void* context)
{
    EndCheck& c = *static_cast<EndCheck*>(context);
    for (int32_t i = 0; i < 4; ++i) {
        const HudPlayer& p = m.hud.player[i];
        for (const CSpriteRef& s : p.status)
            c.live[i] += s ? 1 : 0;
        if (const FakeHost::Sprite* s = FakeHost::Current()->FindSprite(hostHandle(p.status[0])))
            c.digitX[i] = s->map.x;
    }
}
uint32_t FixedClock() { return 1000; }

}  // namespace

TEST_F(CourseTest, ARealBattleEndsWithEveryPlaceOnTheOverlay)
{
    UseSet();
    bgmInit();
    CRandLcg random(7);
    gameRandInstall(&random);
    CMatchClock clock;
    clock.now = FixedClock;
    g_matchClock.Set(&clock);
    CourseEvent e;
    e.stageType = 4;
    const int32_t ids[4] = {2, 5, 7, 4};
    for (int32_t p = 0; p < 4; ++p) {
        e.playerType[p] = 3;
        e.charaId[p] = ids[p];
        e.hp[p] = charaMaxHp(ids[p]);
    }
    EndCheck check;
    CCourseWatch watch;
    watch.end = CheckAtEnd;
    watch.context = &check;
    EXPECT_TRUE(courseRunEventWatched(e, watch));
    g_matchClock.Set(nullptr);
    gameRandInstall(nullptr);
    bgmExit();
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_GE(e.rank[i], 0) << i;
        EXPECT_EQ(check.digitX[i], 16 * (e.rank[i] + 1)) << i;
        EXPECT_EQ(check.live[i], 2) << i;
        // The characters' HP as the battle left them.
        EXPECT_GE(e.hpAfter[i], 0.0f) << i;
        EXPECT_LE(e.hpAfter[i], charaMaxHp(ids[i])) << i;
        EXPECT_GE(e.itemAfter[i], 0) << i;
        EXPECT_LE(e.itemAfter[i], 8) << i;
    }
}
