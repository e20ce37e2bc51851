// The CPU controller's decisions from hand-made views: the race's area rules
// at chosen points, the busy states and the stuck test, the common rule's
// attacks and pick-ups (never for a fallback), the battle brain's phases
// (the approach's steering thresholds, attack, grab, and how each phase
// ends), and that two controllers seeded alike decide alike.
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

// A view of the battle arena after the start signal: four CPU players at
// (100 + 150 i, 300) with 100 HP each.
CpuView BattleView()
{
    CpuView v;
    v.stageType = 4;
    v.areaWidth = 640;
    v.raceStarted = true;
    for (int i = 0; i < 4; ++i) {
        v.playerType[i] = ControllerCpu;
        v.body[i] = Body(100 + 150 * i, 300);
        v.body[i].hp = 100;
    }
    return v;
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
        // Area 10 at row 300: the track lines xM0-xM7 lie at 303, 344, 466,
        // 533, 623, 720, 903, 1045 (at row 400: xM4 578, xM5 675; at row
        // 380: xM6 867, xM7 990).
        {10, Body(100, 300), kDashR | kRight},
        {10, Body(320, 300), kJump | kRight},                // off the track
        {10, Body(400, 300), kDashR | kRight},
        {10, Body(500, 300), kJump | kRight},
        {10, Body(650, 300), kJump | kRight},                // xM4-xM5 only from row 400
        {10, Body(600, 400), kDashR | kRight},
        {10, Body(600, 399), kJump | kRight},
        {10, Body(800, 300), kRight},                        // no dash past xM5 up to 950 above row 321
        {10, Body(800, 321), kDashR | kRight},
        {10, Body(950, 300), kRight},
        {10, Body(1000, 300), kDashR | kRight},
        {10, Body(950, 380), kJump | kRight},                // xM6-xM7 only above row 370
        {10, Body(1100, 300), kDashR | kRight},
        {10, Body(650, 300, 5), kRight},                     // in the air: Right only
        {10, Body(650, 300, 4), kRight},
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
    // Area 10 on the track and stuck: a jump as well.
    Decide(*cpu, RaceView(10, Body(600, 400)));
    EXPECT_EQ(Decide(*cpu, RaceView(10, Body(600, 400))), kDashR | kRight | kJump);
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
    CpuView v = BattleView();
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

// The battle phases from a target already chosen: player 0 (a CPU at (200,
// 300) facing right: its front point is x 210) hunting the human player 1;
// players 2 and 3 far away at x 600. Each row: the target's body, the position of
// the previous update, an item lying at player 0's feet, whether player 0
// holds an item; the word given (Front in the attack phase is drawn with
// p = 0.1, so only the phase is fixed there) and the phase after.
TEST(CpuBattle, ApproachAttackAndGrab)
{
    struct Row {
        const char* what;
        CBodyView target;
        int32_t lastX, lastY;
        bool itemAtFeet, holdsItem;
        uint32_t word;
        int32_t phase;
    } rows[] = {
        {"far right", Body(300, 300), -1, -1, false, false, kRight, 1},
        {"far left", Body(100, 300), -1, -1, false, false, kLeft, 1},
        {"behind and up", Body(100, 250), -1, -1, false, false, kLeft | kUp, 1},
        {"ahead and down", Body(300, 350), -1, -1, false, false, kRight | kDown, 1},
        // Within 12 of the front point but more than 8: only when moving on.
        {"9 ahead, closing in", Body(219, 310), 199, 300, false, false, kRight | kDown, 1},
        {"9 ahead, moving away", Body(219, 310), 230, 300, false, false, kDown, 1},
        {"4 rows down, closing in", Body(300, 304), -1, 290, false, false, kRight | kDown, 1},
        {"4 rows down, moving away", Body(300, 304), -1, 310, false, false, kRight, 1},
        // The drawn rows count: one 20 up in the air is level.
        {"in the air ahead", [] { CBodyView b = Body(300, 300, 5, 20); b.baseZ = 0; return b; }(), -1, -1,
         false, false, kRight, 1},
        // At the front point, standing: the attack phase.
        {"at the front point", Body(220, 304), -1, -1, false, false, 0, 2},
        {"at the front point, in the air", Body(220, 304, 5, 10), -1, -1, false, false, kRight | kDown, 1},
        // Lying near: grab (Back on the first run).
        {"lying within reach", Body(215, 308, 7), -1, -1, false, false, kBack, 3},
        {"lying 21 away", Body(221, 300, 7), -1, -1, false, false, kRight, 1},
        // The pick-up test of the approach: an item within 5 pixels.
        {"an item at its feet", Body(300, 300), -1, -1, true, false, kFront | kRight, 1},
        {"an item, one held", Body(300, 300), -1, -1, true, true, kRight, 1},
    };
    for (const Row& r : rows) {
        CpuView v = BattleView();
        v.playerType[1] = ControllerPad;
        v.body[0] = Body(200, 300);
        v.body[0].hp = 100;
        v.body[1] = r.target;
        v.body[1].hp = 100;
        v.body[2].x = v.body[3].x = 600;
        if (r.holdsItem)
            v.body[0].held = 4;
        if (r.itemAtFeet) {
            v.itemCount = 1;
            v.items[0].x = 203, v.items[0].y = 302;
        }
        kevra::DRefPtr<CCpuController> cpu = NewCpu(0, true, 4);
        cpu->lastHp = 100;
        cpu->target = 1;
        cpu->phase = 1;
        cpu->phaseChanged = false;
        cpu->phaseFrames = 0;
        cpu->phaseLength = 50;
        cpu->lastX = r.lastX, cpu->lastY = r.lastY;
        const uint32_t w = Decide(*cpu, v);
        EXPECT_EQ(cpu->phase, r.phase) << r.what;
        EXPECT_EQ(cpu->target, 1) << r.what;
        if (r.phase == 2) {
            EXPECT_EQ(w & ~kFront, 0u) << r.what;
        } else {
            EXPECT_EQ(w, r.word) << r.what;
        }
    }
}

// Leaving a phase: a hit (the HP changed) or an approach that ran its
// length chooses again; the grab phase gives way on its second run; the
// carry phase ends with the carry, the struggle with the lying.
TEST(CpuBattle, PhasesEnd)
{
    CpuView v = BattleView();
    v.playerType[1] = ControllerPad;
    kevra::DRefPtr<CCpuController> cpu = NewCpu(0, true, 4);
    cpu->lastHp = 100;
    cpu->target = 1;
    cpu->phase = 1;
    cpu->phaseLength = 50;
    cpu->phaseFrames = 10;
    // A hit: a new choice, then an approach from its first run.
    v.body[0].hp = 90;
    Decide(*cpu, v);
    EXPECT_EQ(cpu->lastHp, 90.0f);
    EXPECT_EQ(cpu->phase, 1);
    EXPECT_EQ(cpu->phaseFrames, 0);
    EXPECT_GE(cpu->phaseLength, 25);
    EXPECT_LE(cpu->phaseLength, 50);
    // The approach runs out: phase 0 or 1 again, either way a fresh approach.
    cpu->phaseFrames = cpu->phaseLength - 1;
    Decide(*cpu, v);
    EXPECT_EQ(cpu->phase, 1);
    EXPECT_EQ(cpu->phaseFrames, 0);
    // Grab: Back on the first run, then back to choosing.
    cpu->target = 1;
    cpu->phase = 3;
    cpu->phaseChanged = true;
    v.body[1] = Body(215, 300, 7);
    v.body[1].hp = 100;
    EXPECT_EQ(Decide(*cpu, v), kBack);
    Decide(*cpu, v);
    EXPECT_NE(cpu->phase, 3);
    // Carrying: phase 4 until the carried player is gone.
    v.body[0].held = 1;
    v.body[0].state = 38;
    Decide(*cpu, v);
    EXPECT_EQ(cpu->phase, 4);
    v.body[0].held = -1;
    v.body[0].state = 0;
    Decide(*cpu, v);
    EXPECT_NE(cpu->phase, 4);
    // Lying: struggle until up.
    v.body[0].state = 7;
    Decide(*cpu, v);
    EXPECT_EQ(cpu->phase, 5);
    v.body[0].state = 0;
    Decide(*cpu, v);
    EXPECT_NE(cpu->phase, 5);
}
