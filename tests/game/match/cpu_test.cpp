// The CPU controller's decisions from hand-made views: the race's area rules
// at chosen points, the busy states and the stuck test, the common rule's
// attacks and pick-ups (never for a fallback), the battle brain's phases,
// and that two controllers seeded alike decide alike.
#include <gtest/gtest.h>

#include "game/match/cpucontroller.h"
#include "game/match/inputword.h"

namespace {

// Bits of the input word (inputword.h).
constexpr uint32_t kUp = 0x1, kUpPress = 0x2, kDown = 0x4, kLeft = 0x10, kRight = 0x40;
constexpr uint32_t kDashL = 0x100, kDashR = 0x200, kFront = 0xC00, kBack = 0x3000, kJump = 0xC000,
                   kJumpHeld = 0x4000, kSpecial = 0x30000;

kevra::DRefPtr<CCpuController> NewCpu(int32_t player, bool real, int32_t stageType, uint32_t seed = 99)
{
    CControllerRef c = CCpuController::Create(nullptr, player, real);
    kevra::DRefPtr<CCpuController> cpu = c.StaticCast<CCpuController>();
    cpu->random.Seed(seed);
    CpuView v;
    v.stageType = stageType;
    cpu->BeginWith(v);
    return cpu;
}

// A view of the race area with player 0's body; the others far away and out.
CpuView RaceView(int32_t area, const CBodyView& me)
{
    CpuView v;
    v.stageType = 1;
    v.area = area;
    v.areaWidth = 1400;
    v.raceStarted = true;
    for (int i = 0; i < 4; ++i) {
        v.body[i].state = 62;
        v.playerType[i] = ControllerCpu;
    }
    v.body[0] = me;
    return v;
}

CBodyView Body(int32_t x, int32_t y, int32_t state = 0, int32_t z = 0)
{
    CBodyView b;
    b.x = x, b.y = y, b.z = z, b.state = state;
    b.onGround = state != 5 && state != 51 && state != 4 && state != 50;
    return b;
}

uint32_t Decide(CCpuController& cpu, const CpuView& v)
{
    cpu.Decide(v);
    return inputWordOf(cpu);
}

}  // namespace

TEST(CpuLines, RoundHalvesToEven)
{
    kevra::DRefPtr<CCpuController> cpu = NewCpu(0, true, 1);
    EXPECT_EQ(cpu->lineL[0].At(300), 874);   // 873.5
    EXPECT_EQ(cpu->lineL[1].At(300), 1146);  // 1146.5
    EXPECT_EQ(cpu->lineL[2].At(300), 1118);  // 1117.5
    EXPECT_EQ(cpu->lineM[0].At(0), 438);
}

// Each row: area, body, coin, the word the area rule gives (a fallback, so
// the common rule adds nothing).
TEST(CpuRace, AreaRules)
{
    struct Row {
        int32_t area;
        CBodyView body;
        uint32_t word;
    } rows[] = {
        {0, Body(100, 300, 5), kJumpHeld | kRight},          // in the air
        {0, Body(100, 230), kDown},                           // above the band
        {0, Body(1146, 300), kDashR | kRight},                // at line 1
        {0, Body(1145, 300, 1), kJump | kRight},              // past line 2, walking
        {0, Body(1145, 300, 0), kRight},                      // past line 2, standing
        {0, Body(900, 300, 1), kJump | kRight},               // past line 0, walking
        {0, Body(900, 300, 0), kDashR | kRight},              // past line 0, standing
        {0, Body(100, 300, 2), kRight},                       // already dashing
        {1, Body(500, 300), kDashR | kRight},
        {1, Body(1100, 300, 2), kUp | kLeft},
        {1, Body(1100, 300, 1), kUp | kRight},
        {1, Body(1220, 300), kUp},
        {1, Body(1300, 300), kUp | kLeft},
        {2, Body(100, 360), kDashR | kRight},
        {2, Body(100, 390), kDashR | kRight | kUp},
        {2, Body(230, 300), kJump | kRight},
        {2, Body(300, 290), kDashR | kRight | kDown},
        {3, Body(100, 260), kDown},
        {3, Body(100, 300, 35), kUp | kUpPress},
        {3, Body(100, 300, 5), kJumpHeld | kRight | kUp},
        {3, Body(100, 300), kUp | kDashR | kRight},
        {3, Body(250, 360), kUp},                             // the held Right let go
        {3, Body(320, 300, 0, 5), kDashR | kRight},
        {3, Body(320, 300), kUp},
        {4, Body(100, 350), kDashR | kRight | kUp},
        {4, Body(200, 300, 1), kJump | kRight},
        {4, Body(360, 350), kDashR | kRight | kDown},
        {4, Body(400, 350), kRight | kDown},
        {4, Body(600, 220), kDashR | kRight | kDown},
        {5, Body(100, 300), kDashR | kRight},
        {5, Body(900, 380), kDashR | kRight | kDown},
        {5, Body(900, 360), kRight | kDown},
        {6, Body(100, 300), kDashR | kRight},
        {6, Body(150, 300), kRight},
        {6, Body(600, 300), kDashR | kRight},
        {7, Body(100, 300), kDashR | kRight | kDown},
        {7, Body(2000, 300), kDashR | kRight},
        {8, Body(100, 300, 0, 4), kDashR | kRight | kUp},
        {8, Body(1210, 300), kUp},
        {9, Body(980, 400), kDashL | kLeft | kUp},
        {9, Body(950, 400), kLeft | kUp},
        {9, Body(420, 400), kRight | kUp},                    // no dash inside the first box
        {9, Body(600, 300), kJump},
        {11, Body(100, 300), kDashR | kRight | kUp},
        {11, Body(100, 340), kDashR | kRight | kDown},
        {12, Body(100, 300, 5), kJumpHeld | kRight},
        {12, Body(100, 300), kDashR | kRight},
        {12, Body(100, 300, 2), kRight},
    };
    for (const Row& r : rows) {
        kevra::DRefPtr<CCpuController> cpu = NewCpu(0, false, 1);
        cpu->coin = false;
        cpu->lastX = -1;  // not stuck
        EXPECT_EQ(Decide(*cpu, RaceView(r.area, r.body)), r.word)
            << "area " << r.area << " x " << r.body.x << " y " << r.body.y << " state " << r.body.state;
    }
}

TEST(CpuRace, WaitsForTheStartAndGivesNothingInOtherStages)
{
    kevra::DRefPtr<CCpuController> cpu = NewCpu(0, true, 1);
    CpuView v = RaceView(0, Body(100, 300));
    v.raceStarted = false;
    EXPECT_EQ(Decide(*cpu, v), 0u);
    for (int32_t type : {2, 3}) {
        kevra::DRefPtr<CCpuController> other = NewCpu(0, true, type);
        CpuView w = RaceView(1, Body(100, 300));
        w.stageType = type;
        EXPECT_EQ(Decide(*other, w), 0u) << type;
    }
}

TEST(CpuRace, BusyStatesAndTheStuckTest)
{
    kevra::DRefPtr<CCpuController> cpu = NewCpu(0, false, 1);
    // Area 3 below x 311 jumps when stuck: the position of the last frame
    // that was not busy counts.
    EXPECT_EQ(Decide(*cpu, RaceView(3, Body(100, 300))) & kJump, 0u);
    EXPECT_EQ(Decide(*cpu, RaceView(3, Body(100, 300, 12))), 0u);  // busy: nothing, nothing kept
    // Down is not busy; the last free frame was at the same place: stuck.
    EXPECT_EQ(Decide(*cpu, RaceView(3, Body(100, 300, 7))), kUp | kDashR | kRight | kJump);
    EXPECT_EQ(Decide(*cpu, RaceView(3, Body(101, 300))) & kJump, 0u);
    for (int32_t s : {61, 62, 67, 68, 3, 6, 20, 37, 45, 55, 64})
        EXPECT_EQ(Decide(*cpu, RaceView(3, Body(100, 300, s))), 0u) << s;
}

TEST(CpuRace, CommonRuleAttacksCarriesAndPicksUp)
{
    // Opponent 1 right beside player 0: a real CPU attacks within 200
    // frames, facing right it presses Front and lets go of Up and Down.
    CpuView v = RaceView(5, Body(100, 300));
    v.body[1] = Body(110, 305);
    kevra::DRefPtr<CCpuController> cpu = NewCpu(0, true, 1);
    bool attacked = false;
    for (int f = 0; f < 200 && !attacked; ++f) {
        const uint32_t w = Decide(*cpu, v);
        if (w & kFront) {
            attacked = true;
            EXPECT_EQ(w & (kUp | kDown), 0u);
            EXPECT_EQ(w & kBack, 0u);
        }
    }
    EXPECT_TRUE(attacked);

    // Its own item: Special instead.
    v.body[0].held = 4;
    v.body[0].heldItemOwner = 3;
    cpu->charaId = 3;
    bool special = false;
    for (int f = 0; f < 200 && !special; ++f)
        special = (Decide(*cpu, v) & kSpecial) == kSpecial;
    EXPECT_TRUE(special);

    // Carrying a player: Back at once.
    v.body[0].held = 2;
    EXPECT_EQ(Decide(*cpu, v) & kBack, kBack);

    // A fallback never attacks nor picks up.
    kevra::DRefPtr<CCpuController> fallback = NewCpu(0, false, 1);
    CpuView w = RaceView(5, Body(100, 300));
    w.body[1] = Body(110, 305);
    w.itemCount = 1;
    w.items[0].x = 103, w.items[0].y = 302;
    for (int f = 0; f < 500; ++f)
        EXPECT_EQ(Decide(*fallback, w) & (kFront | kBack | kSpecial), 0u);

    // A real one picks the lying item up (no opponent near).
    w.body[1] = Body(900, 305);
    kevra::DRefPtr<CCpuController> picker = NewCpu(0, true, 1);
    bool picked = false;
    for (int f = 0; f < 100 && !picked; ++f)
        picked = (Decide(*picker, w) & kFront) == kFront;
    EXPECT_TRUE(picked);
}

TEST(CpuRace, ControllersSeededAlikeDecideAlike)
{
    kevra::DRefPtr<CCpuController> a = NewCpu(2, false, 1, 2 * 4357);
    kevra::DRefPtr<CCpuController> b = NewCpu(2, false, 1, 2 * 4357);
    CpuView v = RaceView(0, Body(0, 0));
    for (int f = 0; f < 300; ++f) {
        v.body[2] = Body(50 + f * 3, 250 + f % 100, f % 7 == 0 ? 5 : 1);
        ASSERT_EQ(Decide(*a, v), Decide(*b, v)) << f;
    }
    EXPECT_EQ(a->random.Index(), b->random.Index());
}

TEST(CpuBattle, Phases)
{
    // Four CPUs: nobody else is human, so every one idles: Down and towards
    // the nearer side.
    CpuView v;
    v.stageType = 4;
    v.areaWidth = 640;
    v.raceStarted = true;
    for (int i = 0; i < 4; ++i) {
        v.playerType[i] = ControllerCpu;
        v.body[i] = Body(100 + 150 * i, 300);
        v.body[i].hp = 100;
    }
    kevra::DRefPtr<CCpuController> cpu = NewCpu(0, true, 4);
    cpu->lastHp = 100;
    EXPECT_EQ(Decide(*cpu, v), kDown | kLeft);
    EXPECT_EQ(cpu->phase, 6);
    kevra::DRefPtr<CCpuController> right = NewCpu(3, true, 4);
    right->lastHp = 100;
    EXPECT_EQ(Decide(*right, v), kDown | kRight);

    // Before the start signal: nothing.
    v.raceStarted = false;
    kevra::DRefPtr<CCpuController> waiting = NewCpu(0, true, 4);
    EXPECT_EQ(Decide(*waiting, v), 0u);
    v.raceStarted = true;

    // A human player 1 in the arena: player 0 picks a valid target and
    // approaches it.
    v.playerType[1] = ControllerPad;
    kevra::DRefPtr<CCpuController> hunter = NewCpu(0, true, 4);
    hunter->lastHp = 100;
    const uint32_t w = Decide(*hunter, v);
    EXPECT_EQ(hunter->phase, 1);
    EXPECT_NE(hunter->target, 0);
    EXPECT_GE(hunter->target, 1);
    EXPECT_LE(hunter->target, 3);
    EXPECT_EQ(w & kRight, kRight);  // every other player is to its right

    // Down (states 7-11): struggle; carrying: phase 4.
    v.body[0].state = 8;
    Decide(*hunter, v);
    EXPECT_EQ(hunter->phase, 5);
    v.body[0].state = 38;
    v.body[0].held = 2;
    Decide(*hunter, v);
    EXPECT_EQ(hunter->phase, 4);

    // Once every human is out, back to idling.
    v.body[0].held = -1;
    v.body[0].state = 0;
    v.body[1].state = 62;
    Decide(*hunter, v);
    EXPECT_EQ(hunter->phase, 6);

    // A fallback does nothing in the battle.
    kevra::DRefPtr<CCpuController> fallback = NewCpu(0, false, 4);
    v.playerType[1] = ControllerPad;
    v.body[1].state = 0;
    EXPECT_EQ(Decide(*fallback, v), 0u);
}
