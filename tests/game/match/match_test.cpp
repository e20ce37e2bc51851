// The match object on the generated data set: set-up and the frame loop's
// branches from the host's call log, the scroll clamp and attack ids, the
// end test, the player-state operations, the start and battle rules, the
// draw list, the camera steps, the drift wrap and random item placement.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/match/bgm.h"
#include "game/match/camera.h"
#include "game/match/match.h"
#include "game/match/stagedecor.h"
#include "tests/game/match/match_support.h"

namespace {

// A set-up match of four CPU players on the stage (no characters needed).
class MatchLoopTest : public MatchTest {
protected:
    void SetUpMatch(int32_t stageType, int32_t area = 0)
    {
        UseSet();
        bgmInit();
        match.Reset();
        match.SetStage(stageType, area);
        for (int i = 0; i < 4; ++i) {
            match.SetPlayerType(i, ControllerCpu);
            match.SetPlayer(i, i + 1, 100, 8);
        }
        match.Setup();
        match.RunBegin(false);
    }
    ~MatchLoopTest() override
    {
        match.RunEnd();
        bgmExit();
    }

    CRandLcg random{7};
    struct RandGuard {
        explicit RandGuard(CRandLcg* r) { gameRandInstall(r); }
        ~RandGuard() { gameRandInstall(nullptr); }
    } randGuard{&random};
    CMatch match;
};

}  // namespace

TEST_F(MatchLoopTest, FlashThenFreezeThenNormalFrames)
{
    SetUpMatch(2);
    ASSERT_TRUE(match.RunFrame());
    host.ClearCalls();
    match.StartFlash(5);
    match.SetFreeze(3, 1);
    std::vector<MatchBranch> branches;
    std::vector<int> presents;
    for (int f = 0; f < 10; ++f) {
        const int before = host.Count("kstsPresent");
        ASSERT_TRUE(match.RunFrame());
        branches.push_back(match.lastBranch);
        presents.push_back(host.Count("kstsPresent") - before);
    }
    const std::vector<MatchBranch> expected = {BranchFlash,  BranchFlash,  BranchFlash,  BranchFlash, BranchFlash,
                                               BranchFreeze, BranchFreeze, BranchFreeze, BranchNormal, BranchNormal};
    EXPECT_EQ(branches, expected);
    // The flash presents once, on its first frame; every later frame draws.
    EXPECT_EQ(presents, (std::vector<int>{1, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    // The veil of the freeze is gone on the normal frames.
    EXPECT_FALSE(match.overlaySprite);
}

TEST_F(MatchLoopTest, ScrollClampsToTheAreaAndAttackIdsSkipZero)
{
    SetUpMatch(2, 2);  // 1280 x 480
    struct {
        int32_t x, y, wantX, wantY;
    } rows[] = {{0, 0, 0, 0}, {10, 10, 0, 0}, {-700, -10, -640, 0}, {-300, -480, -300, 0}};
    for (const auto& r : rows) {
        int32_t x = r.x, y = r.y;
        match.SetScroll(x, y);
        EXPECT_EQ(x, r.wantX);
        EXPECT_EQ(y, r.wantY);
    }
    match.stage.LoadArea(0);  // 400 x 400: narrower than the screen
    int32_t x = -50, y = -50;
    match.SetScroll(x, y);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 80);

    match.attackIdCounter = 0xFFFFFFFEu;
    EXPECT_EQ(match.NewAttackId(), -1);
    EXPECT_EQ(match.NewAttackId(), 1);
    EXPECT_EQ(match.NewAttackId(), 2);
}

TEST_F(MatchLoopTest, IsOverTable)
{
    SetUpMatch(1);
    struct Row {
        int32_t area;
        bool mayEnd;
        int32_t states[4];
        bool over;
        int32_t areaAfter;
    } rows[] = {
        {0, false, {1, 1, 1, 1}, false, 0},  // the area may not end yet
        {0, true, {1, 1, 0, 1}, false, 0},   // someone plays
        {0, true, {1, 1, 4, 1}, false, 0},   // halted counts as in play
        {0, true, {1, 3, 5, 1}, false, 0},   // so does returning
        {3, true, {2, 2, 2, 2}, true, 3},    // all retired
        {12, true, {1, 1, 3, 2}, true, 12},  // the goal area
        {4, true, {1, 1, 3, 2}, false, 5},   // the next area
    };
    for (const Row& r : rows) {
        match.stage.LoadArea(r.area);
        match.areaMayEnd = r.mayEnd;
        std::copy(r.states, r.states + 4, match.state);
        EXPECT_EQ(match.IsOver(), r.over) << "area " << r.area;
        EXPECT_EQ(match.stage.currentArea, r.areaAfter) << "area " << r.area;
    }
    // After the change every player but the retired one plays again, unplaced.
    EXPECT_EQ(match.state[2], PlayerPlaying);
    EXPECT_EQ(match.state[3], PlayerRetired);
    EXPECT_EQ(match.rank[0], -1);
    EXPECT_FALSE(match.areaMayEnd);
    EXPECT_EQ(match.firstRuleStep, 1);
}

TEST_F(MatchLoopTest, TheLastAreaOfAShortStageEndsTheMatch)
{
    SetUpMatch(2, 3);  // the sandbox has four areas and no end rule
    match.areaMayEnd = true;
    std::fill(match.state, match.state + 4, PlayerFinished);
    EXPECT_TRUE(match.IsOver());
    EXPECT_EQ(match.stage.currentArea, 3);
}

TEST_F(MatchLoopTest, StateOperations)
{
    SetUpMatch(1);
    match.AddScore(0, 5);
    match.AddScore(0, -3);
    EXPECT_EQ(match.score[0], 2);

    // Best takes the smallest free place, worst the largest.
    match.AssignRank(2, true);
    match.AssignRank(1, false);
    match.AssignRank(3, true);
    match.AssignRank(3, false);  // already placed: kept
    EXPECT_EQ(match.rank[2], 0);
    EXPECT_EQ(match.rank[1], 3);
    EXPECT_EQ(match.rank[3], 1);

    match.KnockOut(0);
    EXPECT_EQ(match.state[0], PlayerOut);
    EXPECT_EQ(match.score[0], -8);
    match.Disqualify(0);
    EXPECT_EQ(match.state[0], PlayerRetired);
    EXPECT_EQ(match.score[0], -58);

    // Two falls within 60 frames cost 10 once.
    match.PlayerFell(1);
    EXPECT_EQ(match.state[1], PlayerReturning);
    EXPECT_TRUE(match.someoneFell);
    match.ReturnToPlay(1);
    match.PlayerFell(1);
    EXPECT_EQ(match.score[1], -10);
    EXPECT_EQ(match.fallGuard[1], 60);
    EXPECT_EQ(match.backGuard[1], 60);
    match.fallGuard[1] = 0;
    match.PlayerFell(1);
    EXPECT_EQ(match.score[1], -20);

    match.stageType = 4;  // in a battle a knock-out places the player
    match.state[2] = PlayerPlaying;
    match.rank[2] = -1;
    match.Disqualify(2);
    EXPECT_EQ(match.state[2], PlayerFinished);
    EXPECT_EQ(match.rank[2], 2);
    EXPECT_EQ(match.score[2], 0);
}

TEST_F(MatchLoopTest, StartSignalComesAtTheSeededDelay)
{
    SetUpMatch(1);
    CRandLcg copy(random.State());
    const int32_t delay = 45 + copy.Next() * 46 / 32768;
    int32_t started = -1;
    for (int f = 0; f < 100 && started < 0; ++f) {
        ASSERT_TRUE(match.RunFrame());
        if (match.raceStarted)
            started = f;
    }
    EXPECT_EQ(started, delay);
    EXPECT_EQ(match.rules.startPhase, 1);
}

TEST_F(MatchLoopTest, BattleEndsWithTheLastPlayerStanding)
{
    SetUpMatch(4);
    ASSERT_TRUE(match.RunFrame());
    match.raceStarted = true;
    match.KnockOut(2);
    match.KnockOut(0);
    ASSERT_TRUE(match.RunFrame());
    EXPECT_EQ(match.rank[2], 3);
    EXPECT_EQ(match.rank[0], 2);
    EXPECT_EQ(match.rules.battleCountdown, 0);  // two still stand
    match.KnockOut(3);
    ASSERT_TRUE(match.RunFrame());
    EXPECT_EQ(match.rank[3], 1);
    EXPECT_EQ(match.rank[1], 0);  // the last one standing wins
    EXPECT_EQ(match.state[1], PlayerFinished);
    EXPECT_EQ(match.rules.battleCountdown, 359);
    int frames = 1;
    const int before = host.Count("ksPlayStream");
    while (match.RunFrame()) {
        ++frames;
        if (frames == 60) {
            EXPECT_EQ(host.Count("ksPlayStream"), before);
        }
        if (frames == 61) {
            EXPECT_EQ(host.Count("ksPlayStream"), before + 1);  // the fanfare, 60 frames on
        }
    }
    EXPECT_EQ(frames, 360);
}

TEST_F(MatchLoopTest, DrawLevelsFollowDepthCarryingAndTheFreeze)
{
    SetUpMatch(1, 4);  // six plain objects; the players at rows 280, 310, 340, 370
    const CStageArea& area = *match.stage.Current();
    auto objectLevel = [&](int k) { return host.FindSprite(hostHandle(area.objects[k].sprite))->level; };
    auto levels = [&] {
        std::vector<int32_t> v;
        for (int i = 0; i < 4; ++i)
            v.push_back(match.charas[i]->drawLevel);
        return v;
    };
    // By depth: objects 1 (183), 3 (198), 5 (245), 2 (260), player 0, object 0
    // (287), players 1 and 2, object 4 (353), player 3; a player takes 6
    // levels, an object 1.
    match.SortDrawOrder(false);
    ASSERT_EQ(match.drawCount, 10u);
    EXPECT_EQ(match.drawCapacity, 32u);
    EXPECT_EQ(levels(), (std::vector<int32_t>{9, 16, 22, 29}));
    EXPECT_EQ(objectLevel(1), 5);
    EXPECT_EQ(objectLevel(2), 8);
    EXPECT_EQ(objectLevel(0), 15);
    EXPECT_EQ(objectLevel(4), 28);
    EXPECT_EQ(match.overlayLevel, 29);
    EXPECT_EQ(host.FindSprite(hostHandle(match.charas[2]->trackSprite[0]))->level, 22 + 3);

    // A carried player is drawn over its carrier whatever the depths.
    match.charas[1]->held = 0;
    match.SortDrawOrder(false);
    EXPECT_GT(match.charas[0]->drawLevel, match.charas[1]->drawLevel);
    match.charas[1]->held = -1;

    // Freeze frames: every object below every player; the veil just above
    // the objects.
    match.overlaySprite = sysCreateSprite(match.flashImage, 0, 0);
    match.SortDrawOrder(true);
    EXPECT_EQ(match.overlayLevel, 11);
    EXPECT_EQ(levels(), (std::vector<int32_t>{11, 17, 23, 29}));
    EXPECT_EQ(host.FindSprite(hostHandle(match.overlaySprite))->level, 11);

    for (uint32_t k = 0; k < 40; ++k)
        match.PushDrawEntry(static_cast<int32_t>(k));
    EXPECT_EQ(match.drawCapacity, 64u);
    EXPECT_EQ(match.drawList[45], 35);
}

// The running level stops at 68: every entry after it gets 68. On race area
// 4 the entries before the items end at level 35 (the test above); items
// lie deeper than every other entry unless a player is moved behind them.
TEST_F(MatchLoopTest, DrawLevelsStopAt68)
{
    struct Row {
        int32_t items;      // lying at rows 400, 401, ...
        int32_t player2Row; // 0: where it starts (340)
        struct {
            int32_t item, level;
        } want[5];
        int32_t player2Level;
        int32_t overlayLevel;  // above the last object
    } rows[] = {
        {40, 0, {{0, 35}, {32, 67}, {33, 68}, {34, 68}, {39, 68}}, 22, 29},
        // Player 2 behind all 50 items: the items start at 29, the last
        // eleven and the player get 68 (its first track 68 + 3: only the
        // running level is capped).
        {50, 470, {{0, 29}, {38, 67}, {39, 68}, {40, 68}, {49, 68}}, 68, 23},
    };
    SetUpMatch(1, 4);
    const int32_t trackOffset = match.charas[2]->levelOffset[0];
    for (const Row& r : rows) {
        match.items.Reset();
        std::vector<int32_t> slots;
        for (int32_t k = 0; k < r.items; ++k) {
            const int32_t slot = match.items.Create(20 + k, 300, 0, false);
            ASSERT_GE(slot, 0);
            match.items.slots[slot].y = 400 + k;
            slots.push_back(slot);
        }
        match.charas[2]->y = r.player2Row ? r.player2Row : 340;
        match.SortDrawOrder(false);
        ASSERT_EQ(match.drawCount, 10u + r.items);
        for (const auto& w : r.want)
            EXPECT_EQ(host.FindSprite(hostHandle(match.items.slots[slots[w.item]].sprite))->level, w.level)
                << r.items << " items, item " << w.item;
        EXPECT_EQ(match.charas[2]->drawLevel, r.player2Level) << r.items << " items";
        EXPECT_EQ(host.FindSprite(hostHandle(match.charas[2]->trackSprite[0]))->level,
                  r.player2Level + trackOffset)
            << r.items << " items";
        EXPECT_EQ(match.overlayLevel, r.overlayLevel) << r.items << " items";
    }
    match.items.Reset();
}

TEST(MatchCamera, RaceSteps)
{
    struct {
        int32_t maxX;
        bool climb;
        int32_t x, y, wantX, wantY;
    } rows[] = {
        {100, false, 0, 0, 0, 0},        // the leader well inside the view
        {500, false, 0, 0, -120, 0},     // 380 from the left edge
        {300, false, -120, 0, -120, 0},  // the leader moved back: no return
        {-40, false, 0, 0, 0, 0},        // at least 0
        {600, true, 0, -480, -220, -315},
        {600, true, -220, -315, -220, -315},
    };
    for (const auto& r : rows) {
        int32_t x = r.x, y = r.y;
        cameraRaceStep(r.maxX, r.climb, x, y);
        EXPECT_EQ(x, r.wantX) << r.maxX;
        EXPECT_EQ(y, r.wantY) << r.maxX;
    }
}

TEST(MatchCamera, BattleSteps)
{
    int32_t x = 0, y = 0;
    cameraBattleStep(400, 300, true, x, y);
    EXPECT_EQ(x, -80);
    EXPECT_EQ(y, -50);
    cameraBattleStep(700, 500, true, x, y);
    EXPECT_EQ(x, -160);
    EXPECT_EQ(y, -120);
    x = -100, y = 0;
    cameraBattleStep(225, 300, false, x, y);  // target -10, -50
    EXPECT_EQ(x, -96);
    EXPECT_EQ(y, -3);
    for (int f = 0; f < 30; ++f)
        cameraBattleStep(225, 300, false, x, y);
    EXPECT_EQ(x, -10);
    EXPECT_EQ(y, -50);
}

TEST(MatchDecor, DriftWrapsAtTheEdgesOfItsBand)
{
    FakeHost host;
    CDriftGroup g;
    g.count = 1;
    g.x[0] = -255;
    g.y[0] = 599;
    g.fracX = -250;  // -276 / 256: one pixel left
    g.fracY = 200;   // 251 / 256: none down
    g.Step(kDriftStep[1][0], kDriftStep[1][1], 1, kDriftBattle);
    EXPECT_EQ(g.x[0], 800);
    EXPECT_EQ(g.y[0], 599);
    EXPECT_EQ(g.fracX, -20);
    g.Step(kDriftStep[1][0], kDriftStep[1][1], 1, kDriftBattle);
    EXPECT_EQ(g.y[0], 600 - 512);
    // Group 0 moves (46, 69) / 256 per frame: 0.18 and 0.27 pixel.
    CDriftGroup h;
    h.count = 1;
    h.x[0] = 1317;
    for (int f = 0; f < 6; ++f)
        h.Step(kDriftStep[0][0], kDriftStep[0][1], 0, kDriftArea7);
    EXPECT_EQ(h.x[0], 1318 - 1024);
    EXPECT_EQ(h.y[0], 1);
}

TEST_F(MatchLoopTest, RandomPlacementNeverSpins)
{
    SetUpMatch(4);
    // The arena has open cells: a placement draws until one is found.
    const uint32_t before = random.State();
    match.stage.PlaceRandomItem(8, 1);
    EXPECT_NE(random.State(), before);
    // Without any open cell nothing is drawn at all.
    match.stage.Current()->hasOpenCell = false;
    const uint32_t still = random.State();
    EXPECT_EQ(match.stage.PlaceRandomItem(8, 1), -1);
    EXPECT_EQ(random.State(), still);
}

TEST_F(MatchLoopTest, FalseStartsHaltTwiceThenRetire)
{
    SetUpMatch(1);  // race area 0: the start line runs through (256, 242) and (147, 479)
    ASSERT_TRUE(match.RunFrame());
    ASSERT_GT(match.rules.startDelay, 1);
    const float hp = match.charas[2]->hp;
    for (int32_t k = 1; k <= 3; ++k) {
        // Player 2 steps over the line (x 229 at row 300) before the signal.
        CChara& c = *match.charas[2];
        c.x = 300, c.y = 300, c.z = 0;
        const uint32_t changes = match.areaChanges;
        ASSERT_TRUE(match.RunFrame());
        EXPECT_EQ(match.falseStarts[2], k);
        EXPECT_EQ(match.rules.startPhase, 2);
        EXPECT_FALSE(match.raceStarted);
        if (k < 3) {
            EXPECT_EQ(match.state[2], PlayerHalted);
            EXPECT_EQ(match.score[2], 0);
        }
        for (int32_t f = 0; f < 70 && match.areaChanges == changes; ++f)
            ASSERT_TRUE(match.RunFrame());
        EXPECT_EQ(match.areaChanges, changes + 1);  // the area restarts about 60 frames on
        EXPECT_EQ(match.stage.currentArea, 0);
        ASSERT_TRUE(match.RunFrame());
    }
    EXPECT_EQ(match.state[2], PlayerRetired);  // kept across the restart
    EXPECT_EQ(match.score[2], -50);
    EXPECT_FLOAT_EQ(match.charas[2]->hp, hp * 0.5f);
    EXPECT_EQ(match.state[1], PlayerPlaying);
}

TEST_F(MatchLoopTest, GoalOrderInOneFrameAndTheCarriedPlayer)
{
    SetUpMatch(1, 12);  // the goal line runs through (1057, 268) and (958, 479)
    match.UpdateRules();
    auto cross = [&](int32_t i) {
        CChara& c = *match.charas[i];
        c.x = 1100, c.y = 300, c.z = 0;
    };
    // Players 3 and 1 cross in the same frame: the lower index places first.
    cross(3);
    cross(1);
    match.UpdateRules();
    EXPECT_EQ(match.rank[1], 0);
    EXPECT_EQ(match.rank[3], 1);
    EXPECT_EQ(match.state[1], PlayerFinished);
    // Player 0 carries player 2 over: the carried one places right after.
    match.charas[0]->held = 2;
    cross(0);
    cross(2);
    const int before = host.Count("ksPlaySound");
    match.UpdateRules();
    EXPECT_EQ(match.rank[0], 2);
    EXPECT_EQ(match.rank[2], 3);
    EXPECT_GE(host.Count("ksPlaySound") - before, 2);  // two place sounds
    // Nobody in play: the area ends 300 frames on.
    EXPECT_EQ(match.rules.goalCountdown, 299);
    EXPECT_FALSE(match.areaMayEnd);
    for (int32_t f = 0; f < 298; ++f)
        match.UpdateRules();
    EXPECT_FALSE(match.areaMayEnd);
    match.UpdateRules();  // the 300th frame
    EXPECT_TRUE(match.areaMayEnd);
    EXPECT_TRUE(match.IsOver());
}

TEST_F(MatchLoopTest, AreaChangePlacesByRankWithWaits)
{
    struct Row {
        bool fell;
        int32_t wait[4];  // of players 0-3
        int32_t slot[4];
    } rows[] = {
        {false, {15, 30, 0, 30}, {1, 2, 0, 3}},
        {true, {0, 15, 0, 15}, {1, 2, 0, 3}},
    };
    SetUpMatch(1, 4);
    for (const Row& r : rows) {
        match.stage.LoadArea(4);
        std::fill(match.rank, match.rank + 4, -1);
        match.rank[2] = 0;
        match.rank[0] = 1;
        match.state[2] = match.state[0] = PlayerFinished;
        match.someoneFell = r.fell;
        match.ChangeArea(true);
        const CStageArea& area = *match.stage.Current();
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(match.charas[i]->waitFrames, r.wait[i]) << "player " << i << " fell " << r.fell;
            EXPECT_EQ(match.charas[i]->x, area.start[r.slot[i]].x) << "player " << i;
            EXPECT_EQ(match.state[i], PlayerPlaying);
            EXPECT_EQ(match.rank[i], -1);
        }
        EXPECT_EQ(match.stage.currentArea, 5);
    }
}
