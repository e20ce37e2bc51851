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
    match.stage.LoadArea(0);  // 640 x 480, the screen's size: the view stays put
    int32_t x = -50, y = -50;
    match.SetScroll(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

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
    // Its one entry plays once.
    const std::vector<std::string> lists = host.CallsOf("ksAddStreamList");
    const auto fanfare = std::find_if(lists.begin(), lists.end(), [](const std::string& c) {
        return c.find("data/bgm/fanfare") != std::string::npos;
    });
    ASSERT_NE(fanfare, lists.end());
    // "#stream name repeat loopStart flags": repeat 0.
    EXPECT_EQ(fanfare->substr(fanfare->size() - 6), " 0 0 0") << *fanfare;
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

// The layers in view get new sprites whenever the view moved, so a layer
// that comes back into view is drawn in its place among the others.
TEST_F(MatchLoopTest, LayersKeepTheirOrderWhenOneComesBack) {
    SetUpMatch(2, 2);  // 1280 wide: layer tiles at 0, 512 and 1024
    const CStageArea& area = *match.stage.Current();
    ASSERT_EQ(area.layerCount, 3u);
    auto order = [&] {
        std::vector<int> layers;
        for (ksHandle h : host.DrawOrder())
            for (uint32_t j = 0; j < area.layerCount; ++j)
                if (area.layers[j].sprite && hostHandle(area.layers[j].sprite) == h)
                    layers.push_back(static_cast<int>(j));
        return layers;
    };
    const ksHandle root = hostHandle(match.worldRoot);
    const int32_t views[] = {-1, -600, -1, -100};
    const std::vector<int> expected[] = {{0, 1}, {1, 2}, {0, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        g_host.kstsSetSpritePos(root, views[k], 0);
        const int made = host.Made(FakeHost::Kind::Sprite);
        match.stage.Draw();
        EXPECT_EQ(order(), expected[k]) << "view " << views[k];
        EXPECT_EQ(host.Made(FakeHost::Kind::Sprite) - made, static_cast<int>(expected[k].size()));
    }
    // An unmoved view changes nothing.
    const int made = host.Made(FakeHost::Kind::Sprite);
    match.stage.Draw();
    EXPECT_EQ(host.Made(FakeHost::Kind::Sprite), made);
}

// Every 600 frames after the start signal the arena drops an item in: it
// pops up 120 pixels with sound 26 and falls back spinning; an attempt that
// finds no room (more than seven items lying) drops nothing, and the next
// one follows 600 frames later all the same.
TEST_F(MatchLoopTest, TheArenaDropsAnItemInEverySixHundredFrames) {
    SetUpMatch(4);
    CItemManager& items = match.items;
    items.Reset();
    match.raceStarted = true;
    auto popSounds = [&] {
        int n = 0;
        const SeEntry& e = match.seGame.effects[26];
        for (const std::string& call : host.CallsOf("ksPlaySound"))
            for (int32_t v = 0; v < e.voiceCount; ++v)
                n += call.find("#" + std::to_string(FakeHost::Id(hostHandle(e.voices[v].sound))) +
                               " ") != std::string::npos;
        return n;
    };
    host.ClearCalls();
    for (int f = 0; f < 599; ++f)
        match.stage.StepDecor();
    EXPECT_EQ(items.activeCount, 0);
    match.stage.StepDecor();
    ASSERT_EQ(items.activeCount, 1);
    const ItemSlot& s = items.slots[items.order[0]];
    EXPECT_EQ(s.state, ItemPopping);
    EXPECT_EQ(s.z - s.baseZ, 120);
    EXPECT_EQ(popSounds(), 1);
    std::vector<int32_t> heights;
    for (int f = 0; f < 100 && s.state == ItemPopping; ++f) {
        items.Update();
        heights.push_back(s.z - s.baseZ);
    }
    EXPECT_EQ(s.state, ItemLying);
    EXPECT_EQ(s.z, s.baseZ);
    EXPECT_GT(heights.size(), 10u);
    EXPECT_EQ(*std::max_element(heights.begin(), heights.end()), 120);

    // Seven more lying: the next attempt finds no room.
    for (int k = 0; k < 7; ++k)
        items.Create(320, 300, 0, false);
    ASSERT_EQ(items.activeCount, 8);
    host.ClearCalls();
    const uint32_t before = random.State();
    for (int f = 0; f < 600; ++f)
        match.stage.StepDecor();
    EXPECT_EQ(items.activeCount, 8);
    EXPECT_EQ(popSounds(), 0);
    EXPECT_NE(random.State(), before);  // it drew a place
    EXPECT_EQ(match.stage.decor.itemDropTimer, 0);
    // Room again: the next drop comes 600 frames after the failed attempt.
    items.Free(items.order[7]);
    for (int f = 0; f < 599; ++f)
        match.stage.StepDecor();
    EXPECT_EQ(items.activeCount, 7);
    match.stage.StepDecor();
    EXPECT_EQ(items.activeCount, 8);
    EXPECT_EQ(popSounds(), 1);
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

// Each row: the area left (restarted when not advancing), places and states
// before, whether someone fell; the wait and start slot each player gets and
// the places and states after.
TEST_F(MatchLoopTest, AreaChangePlacesByRankWithWaits)
{
    constexpr int32_t F = PlayerFinished, P = PlayerPlaying, R = PlayerRetired, O = PlayerOut;
    struct Row {
        const char* what;
        int32_t area;
        bool advance, fell;
        int32_t rank[4], state[4];
        int32_t wait[4], slot[4];  // of players 0-3
        int32_t rankAfter[4], stateAfter[4];
    } rows[] = {
        {"by place, 15 apart", 4, true, false, {1, -1, 0, -1}, {F, P, F, O},
         {15, 30, 0, 30}, {1, 2, 0, 3}, {-1, -1, -1, -1}, {P, P, P, P}},
        {"someone fell: no wait after the first", 4, true, true, {1, -1, 0, -1}, {F, P, F, O},
         {0, 15, 0, 15}, {1, 2, 0, 3}, {-1, -1, -1, -1}, {P, P, P, P}},
        {"the retired keep state and place", 4, true, false, {0, 1, -1, 2}, {F, F, R, R},
         {0, 15, 45, 30}, {0, 1, 3, 2}, {-1, -1, -1, 2}, {P, P, R, R}},
        {"area 0: own start point, no wait", 0, false, true, {2, -1, 0, 1}, {F, P, F, R},
         {0, 0, 0, 0}, {0, 1, 2, 3}, {-1, -1, -1, 1}, {P, P, P, R}},
    };
    SetUpMatch(1, 4);
    for (const Row& r : rows) {
        match.stage.LoadArea(r.area);
        std::copy(r.rank, r.rank + 4, match.rank);
        std::copy(r.state, r.state + 4, match.state);
        match.someoneFell = r.fell;
        match.areaMayEnd = true;
        match.fallGuard[1] = match.backGuard[2] = 30;
        match.ChangeArea(r.advance);
        const CStageArea& area = *match.stage.Current();
        EXPECT_EQ(match.stage.currentArea, r.area + (r.advance ? 1 : 0)) << r.what;
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(match.charas[i]->waitFrames, r.wait[i]) << r.what << ", player " << i;
            EXPECT_EQ(match.charas[i]->x, area.start[r.slot[i]].x) << r.what << ", player " << i;
            EXPECT_EQ(match.rank[i], r.rankAfter[i]) << r.what << ", player " << i;
            EXPECT_EQ(match.state[i], r.stateAfter[i]) << r.what << ", player " << i;
        }
        EXPECT_FALSE(match.areaMayEnd) << r.what;
        EXPECT_FALSE(match.someoneFell) << r.what;
        EXPECT_EQ(match.fallGuard[1], 0) << r.what;
        EXPECT_EQ(match.backGuard[2], 0) << r.what;
        EXPECT_EQ(match.firstRuleStep, 1) << r.what;
    }
}

// The fall guard counts normal frames only: a second fall costs 10 points
// again only once 60 normal frames have passed; flash and freeze frames do
// not count. Each row: normal frames, then freeze frames, then normal
// frames between the two falls.
TEST_F(MatchLoopTest, FallGuardCountsNormalFramesOnly)
{
    struct Row {
        int32_t before, freeze, after;
        int32_t score;  // after the second fall
    } rows[] = {
        {0, 0, 0, -10}, {59, 0, 0, -10}, {60, 0, 0, -20}, {30, 40, 29, -10}, {30, 40, 30, -20},
    };
    SetUpMatch(2, 2);  // the sandbox: no rules, no CPU input
    for (const Row& r : rows) {
        match.score[1] = 0;
        match.fallGuard[1] = 0;
        match.PlayerFell(1);
        EXPECT_EQ(match.score[1], -10);
        for (int32_t f = 0; f < r.before; ++f)
            ASSERT_TRUE(match.RunFrame());
        match.SetFreeze(r.freeze, 0);
        for (int32_t f = 0; f < r.freeze; ++f)
            ASSERT_TRUE(match.RunFrame());
        for (int32_t f = 0; f < r.after; ++f)
            ASSERT_TRUE(match.RunFrame());
        match.PlayerFell(1);
        EXPECT_EQ(match.score[1], r.score) << r.before << "+" << r.freeze << "+" << r.after;
        EXPECT_EQ(match.fallGuard[1], 60);
        EXPECT_EQ(match.state[1], PlayerReturning);
    }
}

// The fall-out check of an updated frame: a playing character more than 50
// pixels left of the view has fallen; in race area 6 also one whose drawn
// row is more than 100 below the view's bottom edge; never in a battle, and
// never a player that is not playing.
TEST_F(MatchLoopTest, FallingOutOfTheView)
{
    struct Row {
        int32_t stageType, area, scrollX, scrollY;
        int32_t x, y, z;
        int32_t state;
        bool fell;
    } rows[] = {
        {1, 2, -100, 0, 50, 300, 0, PlayerPlaying, false},
        {1, 2, -100, 0, 49, 300, 0, PlayerPlaying, true},
        {1, 2, -100, 0, 49, 300, 0, PlayerFinished, false},
        {1, 2, 0, -80, 100, 2000, 0, PlayerPlaying, false},  // below: only in area 6
        {1, 6, 0, -480, 100, 1060, 0, PlayerPlaying, false},
        {1, 6, 0, -480, 100, 1061, 0, PlayerPlaying, true},
        {1, 6, 0, -480, 100, 1090, 30, PlayerPlaying, false},  // the drawn row counts
        {1, 6, -300, -480, 249, 300, 0, PlayerPlaying, true},
        {4, 0, 0, 0, -1000, 3000, 0, PlayerPlaying, false},
    };
    SetUpMatch(1, 2);
    for (const Row& r : rows) {
        if (match.stage.currentArea != r.area)
            match.stage.LoadArea(r.area);
        match.stage.stageType = r.stageType;  // the check reads only the type
        std::fill(match.state, match.state + 4, PlayerPlaying);
        for (int32_t i = 0; i < 4; ++i) {
            CChara& c = *match.charas[i];
            c.x = 400, c.y = 300, c.z = 0, c.onGround = 1;
        }
        CChara& c = *match.charas[2];
        c.x = r.x, c.y = r.y, c.z = r.z;
        match.state[2] = r.state;
        match.stage.scrollX = r.scrollX, match.stage.scrollY = r.scrollY;
        match.stage.Update();
        EXPECT_EQ(match.state[2] == PlayerReturning, r.fell)
            << "type " << r.stageType << " area " << r.area << " at " << r.x << ", " << r.y;
        EXPECT_EQ(match.state[0], PlayerPlaying);
    }
    match.stage.stageType = 1;
}

// The battle camera follows the mean of the characters still in the arena
// (not in states 61, 62 or 68); with none it stays where it is. The
// generated arena is 640 x 480, where every scroll clamps to (0, 0): here it
// counts as 800 x 600, room for the largest target (-160, -120).
TEST_F(MatchLoopTest, BattleCameraFollowsThoseInTheArena)
{
    struct Row {
        int32_t state[4];
        bool snap;
        int32_t wantX, wantY;
    } rows[] = {
        {{0, 0, 0, 0}, true, -80, -75},      // mean (400, 325)
        {{0, 0, 0, 62}, true, -40, -50},     // (300, 300)
        {{0, 0, 61, 68}, true, 0, -25},      // (200, 275)
        {{62, 61, 68, 62}, true, -7, -9},    // nobody: unchanged
        {{0, 0, 0, 0}, false, -11, -12},     // from (-7, -9): 4 and 3 a step
    };
    SetUpMatch(4);
    CStageArea& arena = *match.stage.Current();
    const uint32_t width = arena.width, height = arena.height;
    arena.width = 800, arena.height = 600;
    for (const Row& r : rows) {
        for (int32_t i = 0; i < 4; ++i) {
            CChara& c = *match.charas[i];
            c.x = 100 + 200 * i, c.y = 250 + 50 * i;
            c.state = r.state[i];
        }
        match.stage.scrollX = -7, match.stage.scrollY = -9;
        match.stage.decor.snapCamera = r.snap;
        match.stage.UpdateCamera();
        EXPECT_EQ(match.stage.scrollX, r.wantX) << r.state[0] << r.state[1] << r.state[2] << r.state[3];
        EXPECT_EQ(match.stage.scrollY, r.wantY) << r.state[0] << r.state[1] << r.state[2] << r.state[3];
        EXPECT_FALSE(match.stage.decor.snapCamera && r.state[0] == 0);
    }
    arena.width = width, arena.height = height;
}

// A false start restarts the area 60 frames on: the players still playing
// keep the kind of the item they hold and start the area holding one; the
// one halted for starting early does not.
TEST_F(MatchLoopTest, AFalseStartRestartKeepsTheItemsOfThoseStillPlaying)
{
    SetUpMatch(1);
    ASSERT_TRUE(match.RunFrame());
    ASSERT_GT(match.rules.startDelay, 1);
    for (int32_t i : {1, 2}) {
        const int32_t slot = match.items.Create(100, 300, 5 + i, false);
        ASSERT_GE(slot, 0);
        match.items.Hold(slot, i);
        match.charas[i]->held = slot + 4;
    }
    CChara& early = *match.charas[2];
    early.x = 300, early.y = 300, early.z = 0;
    const uint32_t changes = match.areaChanges;
    for (int32_t f = 0; f < 70 && match.areaChanges == changes; ++f)
        ASSERT_TRUE(match.RunFrame());
    ASSERT_EQ(match.areaChanges, changes + 1);
    const CChara& kept = *match.charas[1];
    ASSERT_GE(kept.held, 4);
    EXPECT_EQ(match.items.slots[kept.held - 4].kind, 6);
    EXPECT_EQ(match.charas[2]->held, -1);
    EXPECT_EQ(match.charas[0]->held, -1);
}
