// Characters against the generated data set on the fake host: the 8.8
// movement, jump arcs and steering, landing outcomes, the input categories
// as one decision table, grabs, the damage sequence, goal and deadly cells
// with a carried player, the animation tracks and damaged data.
//
// The generated tuning (tools/mkgamedata/characters.cpp), in 8.8: walk 384,
// dash 768, brake 64, depth 256, air 384, air dash 768, jump 1024, gravity
// 64, lowest fall -2048, apex band 128, knock 512; jumpHoldFrames 8; body
// box {-12, -60, 24, 60}; maxHp 90 + 5 id.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/match/chara.h"
#include "game/match/charadata.h"
#include "game/match/entries.h"
#include "game/match/match.h"
#include "tests/game/match/match_support.h"

namespace {

// Flags set by the test, never by Update.
class CTestPad : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    void Update() override {}
    void Clear()
    {
        for (int k = 0; k < kDirCount; ++k)
            dirHeld[k] = dirPressed[k] = false;
        for (int k = 0; k < kButtonCount; ++k)
            buttonHeld[k] = buttonPressed[k] = false;
    }
};

CControllerRef MakeTestPad(CMatch* match, int32_t i, int32_t, void*)
{
    kevra::DRefPtr<CTestPad> c;
    c.Create(1);
    c->match = match;
    c->player = i;
    return c;
}

class CharaTest : public MatchTest {
protected:
    // A match on the sandbox's area (3: the character course; 0: the strips
    // of goal and hazard cells) with characters 1-4 and test pads.
    void Start(int32_t area = 3, int32_t stageType = 2)
    {
        UseSet();
        charaLoadTable();
        match.Reset();
        match.SetStage(stageType, area);
        for (int32_t i = 0; i < 4; ++i) {
            match.SetPlayer(i, i + 1, charaMaxHp(i + 1), kItemRandomKind);
            match.SetPlayerType(i, ControllerPad);
        }
        match.controllerFactory = MakeTestPad;
        match.Setup();
        // Out of the Wait state into Stand.
        for (const CCharaRef& c : match.charas)
            c->Update();
    }

    CChara& C(int i) { return *match.charas[i]; }
    CTestPad& Pad(int i) { return static_cast<CTestPad&>(*match.controllers[i]); }

    // Puts character i on the floor of the area at (x, ground row y), in
    // state s with its enter action run, facing right, nothing pressed.
    void Place(int i, int32_t x, int32_t y, int32_t s = CharaStand, int32_t facing = 1)
    {
        CChara& c = C(i);
        c.x = x;
        c.y = y;
        c.z = 0;
        match.stage.PlaceOnGround(c.x, c.y, c.z);
        c.onGround = 1;
        c.facing = facing;
        c.held = -1;
        c.inWater = 0;
        c.deferredPending = 0;
        c.SetState(s);
        c.enterPending = 0;
        c.stateFrame = 0;
        c.Enter();
        Pad(i).Clear();
    }

    CMatch match;
};

// --- 8.8 movement ---

TEST_F(CharaTest, WalkingAt384MovesOneThenTwoPixels)
{
    Start();
    Place(0, 100, 250, CharaWalk);
    Pad(0).dirHeld[DirRight] = true;
    std::vector<int32_t> steps;
    for (int f = 0; f < 6; ++f) {
        const int32_t x = C(0).x;
        C(0).Update();
        steps.push_back(C(0).x - x);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
    // Facing left the same steps go the other way.
    Place(0, 200, 250, CharaWalk, 0);
    Pad(0).dirHeld[DirLeft] = true;
    steps.clear();
    for (int f = 0; f < 4; ++f) {
        const int32_t x = C(0).x;
        C(0).Update();
        steps.push_back(C(0).x - x);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{-1, -2, -1, -2}));
}

TEST_F(CharaTest, NegativeSpeedsTruncateTowardZero)
{
    Start();
    Place(0, 150, 300, CharaJump);
    // -282 a frame: nine steps of -1 (the remainder reaching -234), then -2.
    C(0).StartAirborne(-282, 0);
    C(0).vz = 0;
    C(0).z = 40;
    C(0).baseZ = 0;
    std::vector<int32_t> steps;
    for (int f = 0; f < 10; ++f) {
        const int32_t x = C(0).x;
        C(0).vz = 0;  // hold the height: only the across axis is looked at
        C(0).UpdateAir(100, false, false);
        steps.push_back(C(0).x - x);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -2}));
}

// --- Jumps ---

// The highest point and the air frames of a standing jump from the squat,
// with Jump held for `hold` air frames (-1: all the way).
struct Arc {
    int32_t top = 0, frames = 0;
};

TEST_F(CharaTest, JumpArcsByHold)
{
    Start();
    auto jump = [&](int32_t hold) {
        Place(0, 100, 250, CharaStand);
        C(0).prevState = CharaStand;
        C(0).StartJump(false);
        C(0).enterPending = 0;
        Arc a;
        for (int f = 0; f < 200 && C(0).state == CharaJump; ++f) {
            Pad(0).buttonHeld[ButtonJump] = hold < 0 || f < hold;
            if (C(0).UpdateAir(C(0).airHoldFrames, true, true))
                break;
            a.top = std::max(a.top, C(0).z);
            ++a.frames;
        }
        return a;
    };
    const struct {
        int32_t hold;
        int32_t top, frames;
    } rows[] = {
        // Released at once: gravity from the first frame, 16 frames up.
        {0, 29, 28},
        // Held 4 frames: four at the jump speed first.
        {4, 45, 36},
        // Held through: jumpHoldFrames (8) at the jump speed.
        {-1, 61, 43},
    };
    for (const auto& r : rows) {
        const Arc a = jump(r.hold);
        EXPECT_EQ(a.top, r.top) << "hold " << r.hold;
        EXPECT_EQ(a.frames, r.frames) << "hold " << r.hold;
    }
}

TEST_F(CharaTest, AirSteeringLimits)
{
    Start();
    // A standing jump steers up to airSpeed in its own direction: +38 a frame.
    Place(0, 100, 330, CharaJump);
    C(0).StartAirborne(0, 0);
    C(0).z = 50;
    C(0).vz = -1;
    Pad(0).dirHeld[DirRight] = true;
    std::vector<int32_t> vx;
    for (int f = 0; f < 12; ++f) {
        C(0).UpdateAir(0, false, true);
        vx.push_back(C(0).vx);
        C(0).z = 50;
    }
    EXPECT_EQ(vx[0], 38);
    EXPECT_EQ(vx[1], 76);
    EXPECT_EQ(vx.back(), 384);
    // A moving jump turned around: the speed flips and only brakes to 0 (19 a frame).
    Place(0, 200, 330, CharaJump);
    C(0).StartAirborne(384, 0);
    C(0).z = 50;
    C(0).vz = 0;
    Pad(0).dirHeld[DirLeft] = true;
    vx.clear();
    for (int f = 0; f < 25; ++f) {
        C(0).UpdateAir(0, false, true);
        vx.push_back(C(0).vx);
        C(0).z = 50;
    }
    EXPECT_EQ(C(0).facing, 0);
    EXPECT_EQ(vx[0], -384 + 19);
    EXPECT_EQ(vx.back(), 0);
}

// --- Landing ---

TEST_F(CharaTest, LandingOutcomes)
{
    Start();
    const struct {
        int32_t state;
        float hp;
        int32_t x, y;  // (220, 320) lies in the water
        int32_t next;
        float hpAfter;
    } rows[] = {
        {CharaJump, 50, 100, 300, CharaLand, 50},
        {CharaKnockedFromBehind, 50, 100, 300, CharaDown, 50},
        {CharaKnockedFromFront, 0, 100, 300, CharaKnockOut, 0},
        {CharaThrown, 20, 100, 300, CharaDown, 12},
        {CharaThrown, 8, 100, 300, CharaKnockOut, 0},
        {CharaAirThrow, 50, 100, 300, CharaCarryLand, 50},
        {CharaAirPutDown, 50, 100, 300, CharaCarryLand, 50},
        {CharaCarryJump, 50, 100, 300, CharaCarryLand, 50},
        {CharaCarryStepHop, 50, 100, 300, CharaCarryLand, 50},
        {CharaKnockedFromFront, 50, 220, 320, CharaLand, 50},
        {CharaThrown, 8, 220, 320, CharaLand, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.state);
        Place(0, r.x, r.y, CharaStand);
        CChara& c = C(0);
        c.hp = r.hp;
        c.state = r.state;
        c.StartAirborne(0, 0);
        c.z = 12;
        c.vz = -512;
        bool landed = false;
        for (int f = 0; f < 20 && !landed; ++f)
            landed = c.UpdateAir(0, false, false);
        ASSERT_TRUE(landed);
        EXPECT_EQ(c.state, r.next);
        EXPECT_EQ(c.hp, r.hpAfter);
        EXPECT_EQ(c.z, 0);
        EXPECT_EQ(c.onGround, 1);
    }
}

// A wall bounce is asked for deferred: it starts with the next update.
TEST_F(CharaTest, WallBounceStartsNextFrame)
{
    Start();
    Place(0, 150, 370, CharaDash);
    Pad(0).dirHeld[DirRight] = true;
    for (int f = 0; f < 20 && !C(0).deferredPending; ++f)
        C(0).Update();
    ASSERT_TRUE(C(0).deferredPending);
    EXPECT_EQ(C(0).deferredState, CharaBounce);
    EXPECT_EQ(C(0).state, CharaDash);
    EXPECT_EQ(C(0).x, 159);  // against the pillar at 160
    C(0).Update();
    EXPECT_EQ(C(0).state, CharaBounce);
    EXPECT_EQ(C(0).vx, -282);  // 384 x 384 / 768 = 192, at least 282
}

// The bounce and spring speed, airSpeed x walkSpeed / dashSpeed, for any
// speeds the file may give: at least 282, at most the largest speed; a ratio
// beyond the int32 range or infinite is the largest speed, one of minus
// infinity or NaN (0 / 0) the smallest.
TEST_F(CharaTest, TheBounceSpeedStaysBetween282AndTheLargestSpeed)
{
    Start();
    Place(0, 100, 250, CharaStand);
    const struct {
        int32_t air, walk, dash;
        int32_t speed;
    } rows[] = {
        {384, 384, 768, 282},                         // 192
        {1000, 1, 3, 333},                            // 333.3
        {1024, 768, 768, 1024},
        {kCharaMaxSpeed, kCharaMaxSpeed, kCharaMaxSpeed, kCharaMaxSpeed},
        {kCharaMaxSpeed, kCharaMaxSpeed, 1, kCharaMaxSpeed},  // 2.7e10
        {kCharaMaxSpeed, -kCharaMaxSpeed, -1, kCharaMaxSpeed},
        {384, 384, 0, kCharaMaxSpeed},                // +infinity
        {-384, 384, 0, 282},                          // -infinity
        {0, 384, 0, 282},                             // NaN
        {kCharaMaxSpeed, kCharaMaxSpeed, -1, 282},    // -2.7e10
        {1, 1, kCharaMaxSpeed, 282},                  // 6e-6
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.air << " x " << r.walk << " / " << r.dash);
        C(0).prop.airSpeed = r.air;
        C(0).prop.walkSpeed = r.walk;
        C(0).prop.dashSpeed = r.dash;
        EXPECT_EQ(C(0).BounceSpeed(), r.speed);
    }
}

// --- Input ---

// What CheckInput makes of a state, a mask and the controller: one row per case.
TEST_F(CharaTest, InputDecisionTable)
{
    Start();
    enum Flags : uint32_t {
        F = 1, B = 2, J = 4, S = 8,        // pressed buttons
        Up = 16, Down = 32, L = 64, R = 128,  // held directions
        DR = 256, DL = 512,                  // dash pressed
        Item = 1024, Water = 2048, Battle = 4096, Air = 8192, Carry = 16384,
    };
    const struct {
        int32_t state;
        int32_t mask;
        uint32_t flags;
        int32_t next;  // -1: no change
        int32_t facing;
    } rows[] = {
        {CharaStand, 0x81F, F, CharaFrontAttack, 1},
        {CharaStand, 0x81F, F | Up, CharaUpAttack, 1},
        {CharaStand, 0x81F, F | Down, CharaDownAttack, 1},
        {CharaStand, 0x81F, B, CharaBackAttack, 1},
        {CharaStand, 0x81F, B | Up, CharaUpAttack, 1},
        {CharaStand, 0x81F, S, CharaFrontAttack, 1},  // no special for TOVRI: as Front
        {CharaStand, 0x81F, F | Water, -1, 1},
        {CharaStand, 0x81F, F | Up | Battle, CharaFrontAttack, 1},
        {CharaStand, 0x81F, B | Battle, CharaBattleBackAttack, 1},
        {CharaStand, 0x81F, F | Item, CharaItemSwing, 1},
        {CharaStand, 0x81F, B | Item, CharaItemBackSwing, 1},
        {CharaWalk, 0x1E, F, CharaFrontAttackWalk, 1},
        {CharaDash, 0x1C, F, CharaFrontAttackDash, 1},
        {CharaDash, 0x1C, B | Down, CharaDownAttackDash, 1},
        {CharaWalk, 0x1E, F | Item, CharaItemSwingWalk, 1},
        {CharaStand, 0x81F, J, CharaJumpSquat, 1},
        {CharaStand, 0x81F, DR, CharaDash, 1},
        {CharaStand, 0x81F, DL, CharaDash, 0},
        {CharaStand, 0x81F, DL | DR, CharaDash, 1},  // both in one frame: right wins
        {CharaStand, 0x81F, DR | Water, -1, 1},
        {CharaStand, 0x81F, L, CharaWalk, 0},
        {CharaStand, 0x81F, Up, CharaWalk, 1},
        {CharaStand, 0x81F, 0, -1, 1},
        {CharaWalk, 0x1E, L, -1, 1},  // walking does not start walking again
        {CharaJump, 0x8, F | Air, CharaAirFrontAttack, 1},
        {CharaJump, 0x8, B | Air, CharaAirBackAttack, 1},
        {CharaJump, 0x8, F | Air | Item, CharaAirItemSwing, 1},
        {CharaJump, 0x8, B | Air | Item, CharaAirItemBackSwing, 1},
        {CharaLadderIdle, 0x8, F | Air, -1, 1},  // no attacks on a ladder
        {CharaCarryStand, 0x7A0, F | Carry, CharaThrow, 1},
        {CharaCarryStand, 0x7A0, S | Carry, CharaThrow, 1},
        {CharaCarryStand, 0x7A0, B | Carry, CharaPutDown, 1},
        {CharaCarryStand, 0x7A0, J | Carry, CharaCarryJumpSquat, 1},
        {CharaCarryStand, 0x7A0, R | Carry, CharaCarryWalk, 1},
        {CharaCarryStand, 0x7A0, DR | Carry, CharaCarryDash, 1},
        {CharaCarryWalk, 0x700, F | Carry, CharaThrowWalk, 1},
        {CharaCarryJump, 0x420, F | Carry | Air, CharaAirThrow, 1},
        {CharaCarryJump, 0x420, B | Carry | Air, CharaAirPutDown, 1},
        // Carrying states with nothing carried go back to the plain ones.
        {CharaCarryDash, 0x20, 0, CharaDash, 1},
        {CharaCarryJump, 0x20, Air, CharaJump, 1},
        {CharaAirThrow, 0x20, Air, CharaJump, 1},
        {CharaCarryLand, 0x20, 0, CharaLand, 1},
        {CharaCarryStepHop, 0x20, Air, CharaStepHop, 1},
        {CharaCarryStand, 0x20, 0, CharaStand, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("state " + std::to_string(r.state) + " flags " + std::to_string(r.flags));
        Place(0, 100, 250, r.state);
        CChara& c = C(0);
        CTestPad& p = Pad(0);
        c.battleMode = (r.flags & Battle) ? 1 : 0;
        c.onGround = (r.flags & Air) ? 0 : 1;
        c.inWater = (r.flags & Water) ? 1 : 0;
        if (r.flags & Item) {
            match.items.slots[0].kind = 0;
            c.held = 4;
        }
        if (r.flags & Carry) {
            c.held = 1;
            Place(1, 100, 250, CharaCarried);
        }
        p.buttonPressed[ButtonFront] = (r.flags & F) != 0;
        p.buttonPressed[ButtonBack] = (r.flags & B) != 0;
        p.buttonPressed[ButtonJump] = (r.flags & J) != 0;
        p.buttonPressed[ButtonSpecial] = (r.flags & S) != 0;
        p.dirHeld[DirUp] = (r.flags & Up) != 0;
        p.dirHeld[DirDown] = (r.flags & Down) != 0;
        p.dirHeld[DirLeft] = (r.flags & L) != 0;
        p.dirHeld[DirRight] = (r.flags & R) != 0;
        p.dirPressed[DirDashRight] = (r.flags & DR) != 0;
        p.dirPressed[DirDashLeft] = (r.flags & DL) != 0;
        const bool changed = c.CheckInput(r.mask);
        EXPECT_EQ(changed, r.next >= 0);
        EXPECT_EQ(c.state, r.next >= 0 ? r.next : r.state);
        EXPECT_EQ(c.facing, r.facing);
        c.held = -1;
    }
}

// The own special: in battle, on the ground, for characters 2, 3 and 6
// without an item; where none applies Special is Front.
TEST_F(CharaTest, OwnSpecialOnlyInBattle)
{
    Start();
    Place(1, 100, 250, CharaStand);
    C(1).battleMode = 1;
    Pad(1).buttonPressed[ButtonSpecial] = true;
    EXPECT_TRUE(C(1).CheckInput(0x81F));
    EXPECT_EQ(C(1).state, CharaOwnSpecial);
    Place(1, 100, 250, CharaStand);
    C(1).battleMode = 0;
    Pad(1).buttonPressed[ButtonSpecial] = true;
    EXPECT_TRUE(C(1).CheckInput(0x81F));
    EXPECT_EQ(C(1).state, CharaFrontAttack);
    // Character 3's charge: released at frame 90 the strength is (90 - 45) / 135.
    Place(2, 200, 250, CharaStand);
    C(2).battleMode = 1;
    Pad(2).buttonPressed[ButtonSpecial] = true;
    ASSERT_TRUE(C(2).CheckInput(0x81F));
    ASSERT_EQ(C(2).state, CharaOwnSpecial);
    C(2).enterPending = 0;
    C(2).Enter();
    C(2).stateFrame = 10;
    Pad(2).Clear();
    EXPECT_TRUE(C(2).UpdateOwnSpecial());  // before frame 45: back to Stand
    EXPECT_EQ(C(2).state, CharaStand);
}

TEST_F(CharaTest, GrabWinsOverAttackWhenSomeoneIsInReach)
{
    Start();
    Place(0, 100, 250, CharaStand);
    Place(1, 110, 260, CharaStand);
    Pad(0).buttonPressed[ButtonFront] = true;
    EXPECT_TRUE(C(0).CheckInput(0x81F));
    EXPECT_EQ(C(0).state, CharaGrab);
    EXPECT_EQ(C(0).held, 1);
    // Out of depth reach (17 rows): an attack.
    Place(0, 100, 250, CharaStand);
    Place(1, 110, 267, CharaStand);
    Pad(0).buttonPressed[ButtonFront] = true;
    EXPECT_TRUE(C(0).CheckInput(0x81F));
    EXPECT_EQ(C(0).state, CharaFrontAttack);
    // Nobody grabs a player another player carries.
    Place(0, 100, 250, CharaStand);
    Place(1, 110, 260, CharaCarried);
    C(2).held = 1;
    Pad(0).buttonPressed[ButtonFront] = true;
    EXPECT_TRUE(C(0).CheckInput(0x81F));
    EXPECT_EQ(C(0).state, CharaFrontAttack);
    C(2).held = -1;
    // With the grab box empty (auto-walk) the press attacks.
    Place(0, 100, 250, CharaStand);
    Place(1, 110, 260, CharaStand);
    C(0).noBodyBox = 1;
    Pad(0).buttonPressed[ButtonFront] = true;
    EXPECT_TRUE(C(0).CheckInput(0x81F));
    EXPECT_EQ(C(0).state, CharaFrontAttack);
}

// A lying character pressing a button every frame gets up after about a
// quarter of downTime (40: ten frames).
TEST_F(CharaTest, StrugglingGetsUpInAQuarterOfTheTime)
{
    Start();
    Place(0, 100, 250, CharaDown);
    int frames = 0;
    while (C(0).state == CharaDown && frames < 100) {
        Pad(0).buttonPressed[ButtonFront] = true;
        C(0).Update();
        ++frames;
    }
    EXPECT_EQ(C(0).state, CharaGetUp);
    EXPECT_EQ(frames, 10);
    Place(0, 100, 250, CharaDown);
    frames = 0;
    while (C(0).state == CharaDown && frames < 100) {
        C(0).Update();
        ++frames;
    }
    EXPECT_EQ(frames, 40);
}

// --- Damage ---

TEST_F(CharaTest, DamageSequence)
{
    Start();
    match.raceStarted = true;
    Place(0, 100, 250, CharaStand);  // facing right
    Place(1, 110, 250, CharaFrontAttack);
    C(1).attackPower = 10;
    const float hp0 = C(0).hp;

    // First hit from the side it faces: a deferred front flinch.
    C(0).ApplyHit(101, 1);
    EXPECT_TRUE(C(0).deferredPending);
    EXPECT_EQ(C(0).deferredState, CharaHitFront);
    EXPECT_EQ(C(0).hp, hp0 - 10);
    C(0).ApplyHit(101, 1);  // the same id again: nothing
    EXPECT_EQ(C(0).hp, hp0 - 10);
    C(0).Update();
    EXPECT_EQ(C(0).state, CharaHitFront);
    EXPECT_EQ(C(0).comboWindow, 120);

    // A second hit within the window: the second flinch, no points.
    C(0).ApplyHit(102, 1);
    EXPECT_EQ(C(0).deferredState, CharaHitFront2);
    C(0).Update();
    EXPECT_EQ(C(0).state, CharaHitFront2);
    EXPECT_EQ(match.score[0], 0);

    // A third in the second flinch knocks up: -5 and +5.
    C(0).ApplyHit(103, 1);
    EXPECT_EQ(C(0).deferredState, CharaKnockedFromFront);
    EXPECT_EQ(match.score[0], -5);
    EXPECT_EQ(match.score[1], 5);
    C(0).Update();
    EXPECT_EQ(C(0).state, CharaKnockedFromFront);
    EXPECT_LT(C(0).vx, 0);

    // From behind: the behind states.
    Place(0, 100, 250, CharaStand, 0);
    C(0).comboWindow = 0;
    C(0).ApplyHit(104, 1);
    EXPECT_EQ(C(0).deferredState, CharaHitBehind);
}

TEST_F(CharaTest, BeforeTheStartAGroundHitOnlyFlinches)
{
    Start();
    match.raceStarted = false;
    Place(0, 100, 250, CharaStand);
    Place(1, 110, 250, CharaStand);
    C(0).comboWindow = 50;
    C(0).ApplyHit(201, 1);
    EXPECT_EQ(C(0).deferredState, CharaHitFront);
    EXPECT_EQ(match.score[1], 0);
    // In the air it is knocked up even before the start.
    C(0).onGround = 0;
    C(0).ApplyHit(202, 1);
    EXPECT_EQ(C(0).deferredState, CharaKnockedFromFront);
}

TEST_F(CharaTest, SixteenIdsThenHitsAreIgnoredUntilOneIsForgotten)
{
    Start();
    match.raceStarted = true;
    Place(0, 100, 250, CharaStand);
    Place(1, 110, 250, CharaStand);
    C(1).attackPower = 1;
    const float hp0 = C(0).hp;
    for (int32_t id = 1; id <= 16; ++id)
        C(0).ApplyHit(id, 1);
    EXPECT_EQ(C(0).hp, hp0 - 16);
    C(0).ApplyHit(17, 1);
    EXPECT_EQ(C(0).hp, hp0 - 16);
    match.ForgetAttackId(5);
    C(0).ApplyHit(17, 1);
    EXPECT_EQ(C(0).hp, hp0 - 17);
}

// A special with power -1 takes every hit point and knocks up; the landing
// is a knock-out, and 120 frames later the character retires (a knock-out:
// Out with -10 in a race).
TEST_F(CharaTest, AllTakingSpecialKnocksOut)
{
    Start();
    match.raceStarted = true;
    Place(0, 100, 250, CharaStand);
    SpecialSlot& s = match.specials.slots[0];
    s.kind = 1;
    s.owner = 2;
    s.x = 90;
    s.damageFactor = 1.0f;
    match.specials.kinds[1].power = -1;
    C(0).ApplyHit(301, kEntryExtraFirst + 0);
    EXPECT_EQ(C(0).hp, 0.0f);
    EXPECT_EQ(C(0).deferredState, CharaKnockedFromBehind);
    EXPECT_EQ(match.score[2], 5);
    int frames = 0;
    while (C(0).state != CharaKnockOut && frames++ < 200)
        C(0).Update();
    ASSERT_EQ(C(0).state, CharaKnockOut);
    while (C(0).state == CharaKnockOut && frames++ < 400)
        C(0).Update();
    EXPECT_EQ(C(0).state, CharaOut);
    EXPECT_EQ(match.state[0], PlayerOut);
    EXPECT_EQ(match.score[0], -5 - 10);
}

// A carry that ends otherwise than by a throw leaves nobody standing in the
// air: whatever state the carried player was grabbed in, once its carrier
// lets go it falls to the floor under it (the flat floor at x 120, height 0)
// and stands there. Each row: the carried player's state when grabbed, whether its
// carrier is itself grabbed by a third player while carrying, and the frame
// on which the outermost carrier is hit (which lets go of its load).
TEST_F(CharaTest, ALetGoPlayerLandsOnTheFloor)
{
    struct Row {
        int32_t grabbedIn;
        bool chain;
        int32_t hitAt;
    } rows[] = {
        {CharaStand, false, 30},  // grabbed standing
        {CharaDown, false, 30},   // grabbed lying: carried, then let go
        {CharaHitFront, false, 30},
        {CharaStand, true, 30},   // its carrier grabbed in turn
        {CharaDown, true, 30},
    };
    for (const Row& r : rows) {
        Start();
        for (int i = 0; i < 4; ++i)
            Place(i, 60 + 90 * i, 360, CharaStand);
        Place(1, 120, 250, r.grabbedIn);
        Place(0, 120, 250, CharaCarryStand);
        C(0).held = 1;
        int32_t outer = 0;
        if (r.chain) {
            Place(2, 120, 250, CharaCarryStand);
            C(2).held = 0;
            outer = 2;
        }
        auto carried = [&](int i) {
            for (int k = 0; k < 4; ++k)
                if (k != i && C(k).held == i)
                    return true;
            return false;
        };
        for (int f = 0; f < 200; ++f) {
            if (f == r.hitAt)
                C(outer).SetDeferredState(CharaHitFront);
            for (int i = 0; i < 4; ++i)
                C(i).Update();
            match.UpdateReleases();
            // Nobody stands in the air once nobody carries it.
            for (int i = 0; i < 4; ++i) {
                int32_t y = C(i).y, z = C(i).z;
                match.stage.GetHeight(C(i).x, y, z);
                if (!carried(i) && C(i).onGround) {
                    ASSERT_EQ(C(i).z, z) << "player " << i << " state " << C(i).state << " frame " << f
                                         << " grabbed in " << r.grabbedIn << " chain " << r.chain;
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(carried(i)) << i;
            EXPECT_EQ(C(i).z, 0) << i;
            EXPECT_TRUE(C(i).onGround) << i;
        }
        EXPECT_EQ(C(1).y, 250) << "grabbed in " << r.grabbedIn << " chain " << r.chain;
    }
}

// --- Goal and deadly cells, with a carried player ---

TEST_F(CharaTest, GoalWhileCarryingBringsBoth)
{
    Start(0);
    Place(0, 370, 270, CharaCarryStand);
    Place(1, 370, 270, CharaCarried);
    C(0).held = 1;
    EXPECT_TRUE(C(0).CheckHazards());
    EXPECT_EQ(C(0).state, CharaGoal);
    EXPECT_EQ(C(0).held, -1);
    EXPECT_EQ(match.state[0], PlayerFinished);
    EXPECT_EQ(match.rank[0], 0);
    EXPECT_EQ(match.state[1], PlayerFinished);
    EXPECT_EQ(match.rank[1], 1);
    C(1).Update();
    EXPECT_EQ(C(1).state, CharaGoal);
    // Finished players walk on by themselves outside battle.
    EXPECT_TRUE(C(0).IsAutoWalk());
}

TEST_F(CharaTest, PitWhileCarryingRetiresBoth)
{
    Start(0);
    Place(0, 190, 270, CharaCarryStand);
    Place(1, 190, 270, CharaCarried);
    C(0).held = 1;
    const float hp0 = C(0).hp;
    EXPECT_TRUE(C(0).CheckHazards());
    EXPECT_EQ(C(0).hp, hp0 * 0.5f);
    EXPECT_EQ(C(0).state, CharaOut);
    EXPECT_EQ(C(1).state, CharaOut);
    // A fall in a race: Retired with -50 each.
    EXPECT_EQ(match.state[0], PlayerRetired);
    EXPECT_EQ(match.state[1], PlayerRetired);
    EXPECT_EQ(match.score[0], -50);
    EXPECT_EQ(match.score[1], -50);
    // Out ignores deferred requests.
    C(0).SetDeferredState(CharaHitFront);
    C(0).Update();
    EXPECT_EQ(C(0).state, CharaOut);
}

TEST_F(CharaTest, NetRetirementSparesTheOut)
{
    Start();
    match.netMode = true;  // no session: every player is absent
    Place(0, 100, 250, CharaStand);
    C(0).Update();
    EXPECT_EQ(C(0).state, CharaOut);
    EXPECT_EQ(match.state[0], PlayerOut);  // a knock-out: -10
    EXPECT_EQ(match.score[0], -10);
    C(0).Update();
    EXPECT_EQ(match.score[0], -10);
    match.netMode = false;
}

// --- Animation ---

TEST_F(CharaTest, TracksHoldOnZeroAndLoop)
{
    Start();
    Place(0, 100, 250, CharaGoal);  // a state whose update does nothing
    CCharaFrame frames[3];
    for (CCharaFrame& f : frames) {
        f.src = {0, 0, 32, 64};
        f.anchor = {16, 63};
        f.bodyBox = {-12, -60, 24, 60};
    }
    frames[0].duration = 2;
    frames[1].duration = 3;
    frames[2].duration = 0;  // holds
    CCharaAnimSet set;
    set.lists[0].count = 3;
    set.lists[0].frames.Create(3);
    for (int i = 0; i < 3; ++i)
        set.lists[0].frames[i] = frames[i];
    set.lists[0].loopFrame = 1;
    C(0).SetAnimation(&set, false);
    std::vector<int32_t> shown;
    for (int t = 0; t < 10; ++t) {
        C(0).TickAnimation();
        shown.push_back(C(0).trackFrame[0]);
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_FALSE(C(0).Finished());

    // Without a held frame the list loops at its loop frame and stays finished.
    set.lists[0].frames[2].duration = 1;
    C(0).SetAnimation(&set, false);
    shown.clear();
    for (int t = 0; t < 9; ++t) {
        C(0).TickAnimation();
        shown.push_back(C(0).trackFrame[0]);
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 1, 1, 1}));
    EXPECT_TRUE(C(0).Finished());

    // Facing left mirrors the boxes: x' = 1 - w - x.
    C(0).facing = 0;
    C(0).SetAnimation(&set, false);
    EXPECT_EQ(C(0).bodyBox.x, 1 - 24 + 12);
    EXPECT_EQ(C(0).bodyBox.w, 24);
}

TEST_F(CharaTest, AttackIdFollowsTheAttackBox)
{
    Start();
    Place(0, 100, 250, CharaStand);
    // Set 26 (front attack standing) has its attack box on the middle frame.
    C(0).SetAnimation(26, false);
    EXPECT_EQ(C(0).attackId, 0);
    int32_t id = 0;
    for (int t = 0; t < 30 && id == 0; ++t) {
        C(0).TickAnimation();
        id = C(0).attackId;
    }
    EXPECT_NE(id, 0);
    C(0).SetAnimation(0, false);
    EXPECT_EQ(C(0).attackId, 0);
}

// A walking attack keeps the legs: the blended set lasts the attack's track 1
// and the walk resumes in step after it.
TEST_F(CharaTest, WalkingAttackResumesTheLegCycle)
{
    Start();
    Place(0, 100, 250, CharaWalk);
    Pad(0).dirHeld[DirRight] = true;
    for (int f = 0; f < 7; ++f)
        C(0).Update();
    const int32_t ticks = C(0).CycleTicks();
    Pad(0).buttonPressed[ButtonFront] = true;
    C(0).Update();
    Pad(0).buttonPressed[ButtonFront] = false;
    ASSERT_EQ(C(0).state, CharaFrontAttackWalk);
    EXPECT_EQ(C(0).legTime, ticks + 1);
    int32_t total = 0;
    const CCharaFrameList& attack = C(0).prop.animSet[27].lists[1];
    for (uint32_t i = 0; i < attack.count; ++i)
        total += attack.frames[i].duration;
    int32_t legs = 0;
    for (uint32_t i = 0; i < C(0).scratchSet.lists[0].count; ++i)
        legs += C(0).scratchSet.lists[0].frames[i].duration;
    EXPECT_EQ(legs, total);
    int frames = 0;
    while (C(0).state == CharaFrontAttackWalk && frames++ < 100)
        C(0).Update();
    EXPECT_EQ(C(0).state, CharaWalk);
}

// The battle back attack from a walk starts as far into its cycle as the
// walk had come (it is no standing variant), and after a dash it brakes
// from the walk speed as Brake does.
TEST_F(CharaTest, BattleBackAttackKeepsTheCycleAndBrakesFromTheWalkSpeed) {
    Start();
    Place(0, 100, 250, CharaWalk);
    C(0).battleMode = 1;
    Pad(0).dirHeld[DirRight] = true;
    for (int f = 0; f < 2; ++f)
        C(0).Update();
    const int32_t ticks = C(0).CycleTicks();
    Pad(0).buttonPressed[ButtonBack] = true;
    C(0).Update();
    ASSERT_EQ(C(0).state, CharaBattleBackAttack);
    EXPECT_EQ(C(0).animSet, &C(0).prop.animSet[30]);
    // The walk's tick of this frame, the skip, and the attack's first tick.
    EXPECT_EQ(C(0).CycleTicks(), ticks + 2);

    // From a dash: 384 - 64 (f + 1) a frame, 960 in all: under 5 pixels
    // (from the dash speed it would be over 16).
    Place(0, 100, 250, CharaDash);
    C(0).battleMode = 1;
    Pad(0).dirHeld[DirRight] = true;
    C(0).Update();
    Pad(0).dirHeld[DirRight] = false;
    Pad(0).buttonPressed[ButtonBack] = true;
    const int32_t x0 = C(0).x;
    C(0).Update();
    Pad(0).buttonPressed[ButtonBack] = false;
    ASSERT_EQ(C(0).state, CharaBattleBackAttack);
    EXPECT_EQ(C(0).animSet, &C(0).prop.animSet[31]);
    for (int f = 0; f < 40 && C(0).state == CharaBattleBackAttack; ++f)
        C(0).Update();
    EXPECT_EQ(C(0).state, CharaStand);
    EXPECT_GT(C(0).x - x0, 0);
    EXPECT_LE(C(0).x - x0, 4);
}

// A carried player turns with its carrier although the pose stays the same.
TEST_F(CharaTest, TheCarriedPlayerTurnsWithItsCarrier) {
    Start();
    Place(0, 120, 250, CharaCarryStand);
    Place(1, 120, 250, CharaCarried);
    C(1).struggle = 100;
    C(0).held = 1;
    for (int f = 0; f < 3; ++f) {
        C(0).Update();
        C(1).Update();
        match.UpdateReleases();
    }
    ASSERT_EQ(C(1).state, CharaCarried);
    ASSERT_EQ(C(0).handFrame, 0);
    EXPECT_EQ(C(1).facing, 1);
    EXPECT_EQ(C(1).bodyBox.x, -12);  // {-12, -60, 24, 60} facing right
    C(0).facing = 0;
    C(0).RefreshSprites();
    C(1).Update();
    match.UpdateReleases();
    EXPECT_EQ(C(1).facing, 0);
    EXPECT_EQ(C(1).bodyBox.x, -11);  // mirrored: 1 - w - x
    const FakeHost::Sprite* body = host.FindSprite(hostHandle(C(1).trackSprite[0]));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->rotationY, 180.0f);
}

// The carried pose follows the carrier's hand frame: a pose set starts when
// the hand frame moves to it and then plays on (its track leaves the first
// frame, its event fires once); the carrier turning, either way, turns the
// pose without starting it again.
TEST_F(CharaTest, TheCarriedPosePlaysOnAndTurnsWithItsCarrier) {
    Start();
    // The carrier's stand shows hand frames 0, 1, 2 for eight frames each,
    // the last held.
    CCharaFrameList& stand = C(0).prop.animSet[51].lists[0];
    ASSERT_EQ(stand.count, 3u);
    for (int f = 0; f < 3; ++f) {
        stand.frames[f].handFrame = f;
        stand.frames[f].duration = f < 2 ? 8 : 0;
    }
    // Each pose set plays sound 16 at its start (time 0).
    for (int pose = 0; pose < 3; ++pose) {
        CCharaAnimSet& set = C(1).prop.animSet[18 + pose];
        ASSERT_GT(set.lists[0].count, 1u);
        set.eventCount = 1;
        set.events.Create(1);
        set.events[0].type = 2;
        set.events[0].sound = 16;
    }
    Place(0, 120, 250, CharaCarryStand);
    Place(1, 120, 250, CharaCarried);
    C(1).struggle = 1000;
    C(0).held = 1;
    const FakeHost::Sprite* body = host.FindSprite(hostHandle(C(1).trackSprite[0]));
    ASSERT_NE(body, nullptr);
    host.ClearCalls();
    std::vector<int32_t> poses, plays, shown;
    for (int f = 0; f < 24; ++f) {
        // The carrier turns left in pose 1 and back right two frames later.
        if (f == 11 || f == 13) {
            C(0).facing = f == 11 ? 0 : 1;
            C(0).RefreshSprites();
        }
        C(0).Update();
        C(1).Update();
        match.UpdateReleases();
        ASSERT_EQ(C(1).state, CharaCarried) << "frame " << f;
        poses.push_back(static_cast<int32_t>(C(1).animSet - C(1).prop.animSet));
        plays.push_back(host.Count("ksPlaySound"));
        shown.push_back(C(1).trackFrame[0]);
        if (f == 11 || f == 13) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const int32_t facing = f == 11 ? 0 : 1;
            EXPECT_EQ(C(1).facing, facing);
            EXPECT_EQ(C(1).bodyBox.x, facing ? -12 : -11);  // {-12, -60, 24, 60}, mirrored 1 - w - x
            EXPECT_EQ(body->rotationY, facing ? 0.0f : 180.0f);
            EXPECT_EQ(body->rotationZ, 0.0f);
        }
    }
    std::vector<int32_t> wantPoses, wantPlays;
    for (int pose = 0; pose < 3; ++pose) {
        wantPoses.insert(wantPoses.end(), 8, 18 + pose);
        wantPlays.insert(wantPlays.end(), 8, pose + 1);
    }
    EXPECT_EQ(poses, wantPoses);
    EXPECT_EQ(plays, wantPlays);
    // While a pose lasts its track only moves on, and it gets past its first frame.
    for (int pose = 0; pose < 3; ++pose) {
        SCOPED_TRACE("pose " + std::to_string(pose));
        const auto first = shown.begin() + 8 * pose, last = first + 8;
        EXPECT_TRUE(std::is_sorted(first, last));
        EXPECT_GT(*(last - 1), 0);
    }
}

// The own-item special: the flash and the freeze start, the cut-in shows its
// portrait, band and 32 streaks for cutInLength (30) frames, then they go.
TEST_F(CharaTest, ItemSpecialCutInComesAndGoes)
{
    Start();
    Place(0, 100, 250, CharaStand);
    const int32_t sprites = host.Live(FakeHost::Kind::Sprite);
    match.items.slots[0].kind = 0;
    C(0).held = 4;
    C(0).SetState(CharaItemSpecial);
    C(0).Update();
    EXPECT_EQ(C(0).held, -1);
    EXPECT_EQ(match.flashFrames, 5);
    EXPECT_EQ(match.freezeFrames, 30);
    EXPECT_EQ(match.freezeOwner, 0);
    EXPECT_EQ(C(0).cutInTimer, 29);
    EXPECT_EQ(host.Live(FakeHost::Kind::Sprite), sprites + 34);
    for (int f = 1; f < 30; ++f)
        C(0).Update();
    EXPECT_EQ(C(0).cutInTimer, 0);
    EXPECT_EQ(host.Live(FakeHost::Kind::Sprite), sprites);
}

// Walking onto the spring of race area 4 shows the object that belongs to it.
TEST_F(CharaTest, TheSpringOfRaceAreaFourRevealsItsObject)
{
    Start(4, 1);
    const CStageArea& area = *match.stage.Current();
    ASSERT_GE(area.objectCount, 1u);
    EXPECT_FALSE(host.FindSprite(hostHandle(area.objects[0].sprite))->shown);
    Place(0, 146, 270, CharaWalk);
    Pad(0).dirHeld[DirRight] = true;
    for (int f = 0; f < 10 && !C(0).deferredPending; ++f)
        C(0).Update();
    EXPECT_EQ(C(0).deferredState, CharaSpring);
    EXPECT_TRUE(host.FindSprite(hostHandle(area.objects[0].sprite))->shown);
}

// --- Damaged data ---

TEST_F(CharaTest, AnUnknownStateStandsAndASoundOutOfRangeIsIgnored)
{
    Start();
    Place(0, 100, 250, CharaStand);
    C(0).SetState(99);
    C(0).Update();
    EXPECT_EQ(C(0).state, CharaStand);
    C(0).PlaySe(999);
    C(0).PlaySe(-1);
    EXPECT_NE(Log().find("character: state 99 is out of range"), std::string::npos);
}

}  // namespace
