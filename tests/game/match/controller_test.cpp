// Controllers: the pad's edges and double-tap dashes from scripted keyboard
// and pad states, the input word's encoding, and the net controller's
// decoding through a scripted exchange.
#include "game/frame/config.h"
#include "game/frame/gamerand.h"
#include "game/frame/ui/uikit.h"
#include "game/match/cpucontroller.h"
#include "game/match/inputword.h"
#include "game/match/match.h"
#include "game/match/matchclock.h"
#include "game/match/netcontroller.h"
#include "game/match/netseam.h"
#include "game/match/padcontroller.h"
#include "tests/game/match/match_support.h"

namespace {

// Keyboard states: 0-3 up, down, left, right; 4-7 Front, Back, Jump, Special.
constexpr uint64_t kUp = 1 << 0, kLeft = 1 << 2, kRight = 1 << 3, kFront = 1 << 4, kJump = 1 << 6;

class ControllerTest : public MatchTest {
protected:
    // Restores the global configuration after each test, because several tests below change pad
    // buttons or devices in g_config and later pads are created from it.
    ~ControllerTest() override { g_config = CGameConfig(); }

    // One update per frame: frame f's states are read by the f-th update
    // after creation.
    void StepTo(CController& c, int32_t frame)
    {
        // Each pass waits out one frame on the host and then updates once, so the controller reads
        // every scripted frame in order. If the host is already at or past the frame, nothing
        // happens.
        while (host.Frame() < frame) {
            g_host.ksWaitTime();
            c.Update();
        }
    }
};

// A controller whose flags the test sets.
class FlagController : public CController {
public:
    int32_t GetType() const override { return 0; }
    // Update does nothing, so the flags a test writes stay exactly as set.
    void Update() override {}
};

TEST_F(ControllerTest, DashNeedsASecondTapWithinTwentyUpdates)
{
    // Each row gives the frame of the second right tap and whether it dashes. 30 is twenty frames
    // after the first tap at 10 and dashes, 31 is twenty-one and does not, and 12 is two.
    const struct {
        int32_t second;
        bool dash;
    } rows[] = {{30, true}, {31, false}, {12, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.second);
        // Each row builds its own host and pad, so one row's first tap cannot pair with another
        // row's taps.
        FakeHost h;
        h.ScriptInput(0, 10, kRight);
        // Releasing on the next frame makes each tap a separate down edge.
        h.ScriptInput(0, 11, 0);
        h.ScriptInput(0, r.second, kRight);
        h.ScriptInput(0, r.second + 1, 0);
        CControllerRef pad = CPadController::Create(nullptr, 0);
        while (h.Frame() < r.second) {
            g_host.ksWaitTime();
            pad->Update();
            // The first tap is a press of right but not yet a dash.
            if (h.Frame() == 10) {
                EXPECT_TRUE(pad->IsDirPressed(3));
                EXPECT_FALSE(pad->IsDirPressed(5));
            }
        }
        // The loop stops on the second tap's frame, where right is pressed again and the dash flag
        // (direction 5) follows the row. The dash shows as a press only, never as held, and the
        // left dash (4) stays off.
        EXPECT_TRUE(pad->IsDirPressed(3));
        EXPECT_EQ(pad->IsDirPressed(5), r.dash);
        EXPECT_FALSE(pad->IsDirHeld(5));
        EXPECT_FALSE(pad->IsDirPressed(4));
    }
}

TEST_F(ControllerTest, ADashStartsANewPairAndRightWinsOverLeft)
{
    // Right at 10, 12 (dash), 14 (a new first tap), 16 (dash again).
    for (int32_t f : {10, 12, 14, 16}) {
        host.ScriptInput(0, f, kRight);
        host.ScriptInput(0, f + 1, 0);
    }
    // Left at 20, then left and right together at 22: only right counts.
    host.ScriptInput(0, 20, kLeft);
    host.ScriptInput(0, 21, 0);
    host.ScriptInput(0, 22, kLeft | kRight);
    host.ScriptInput(0, 23, 0);
    host.ScriptInput(0, 24, kLeft);
    host.ScriptInput(0, 25, 0);
    CControllerRef pad = CPadController::Create(nullptr, 0);
    // At 14 the dash of 12 has used up its pair, so 14 starts a new one and 16 completes it. The
    // tap at 22 counts as right, which does not pair with the left at 20. That leaves the left at
    // 24 with no left tap to pair with.
    const struct {
        int32_t frame;
        bool dashLeft, dashRight;
    } rows[] = {{10, false, false}, {12, false, true}, {14, false, false}, {16, false, true},
                {20, false, false}, {22, false, false}, {24, false, false}};
    for (const auto& r : rows) {
        // StepTo only moves forward, so the rows must be in ascending frame order.
        StepTo(*pad, r.frame);
        EXPECT_EQ(pad->IsDirPressed(4), r.dashLeft) << r.frame;
        EXPECT_EQ(pad->IsDirPressed(5), r.dashRight) << r.frame;
    }
}

TEST_F(ControllerTest, KeysHeldAtCreationAreNeverPresses)
{
    host.ScriptInput(0, 0, kUp | kFront);
    host.ScriptInput(0, 3, kUp | kFront | kJump);
    // Creation reads the current state, so Up and Front count as held at once but as already down,
    // never as fresh presses.
    CControllerRef pad = CPadController::Create(nullptr, 0);
    EXPECT_TRUE(pad->IsDirHeld(0));
    EXPECT_TRUE(pad->IsButtonHeld(0));
    EXPECT_FALSE(pad->IsDirPressed(0));
    EXPECT_FALSE(pad->IsButtonPressed(0));
    // At frame 3 only Jump went from up to down, so it alone is pressed while Front stays held
    // without a press.
    StepTo(*pad, 3);
    EXPECT_FALSE(pad->IsButtonPressed(0));
    EXPECT_TRUE(pad->IsButtonPressed(2));
    EXPECT_TRUE(pad->IsButtonHeld(2));
    // A frame later Jump is still down, so the press lasted only the frame of the edge.
    StepTo(*pad, 4);
    EXPECT_FALSE(pad->IsButtonPressed(2));
    EXPECT_TRUE(pad->IsButtonHeld(2));
}

TEST_F(ControllerTest, TheKeyboardIsNotReadWhileAnEditBoxTakesText) {
    const int pad = host.AddPad("pad one");
    host.ScriptInput(0, 0, 0);
    host.ScriptInput(0, 2, kRight | kJump);      // typed into the box
    // Bit 2 of the pad state is left, as on the keyboard.
    host.ScriptInput(pad, 2, uint64_t(1) << 2);  // left on the pad
    CControllerRef c = CPadController::Create(nullptr, 0);
    uiSetTextInput(true, false);
    StepTo(*c, 2);
    EXPECT_FALSE(c->IsDirHeld(3));
    EXPECT_FALSE(c->IsButtonPressed(2));
    EXPECT_TRUE(c->IsDirHeld(2));  // the pad still counts
    // Once text input ends, the keys still down are read again. Jump shows as a press at frame 3
    // because the masked frame never saw it go down.
    uiSetTextInput(false, false);
    StepTo(*c, 3);
    EXPECT_TRUE(c->IsDirHeld(3));
    EXPECT_TRUE(c->IsButtonPressed(2));
}

TEST_F(ControllerTest, KeyboardMapAndDevices)
{
    CControllerRef pad = CPadController::Create(nullptr, 0);
    // C and A are mapped to states 6 and 7 (Jump, Special).
    EXPECT_EQ(host.Count("ksMapInputKey"), 2);
    EXPECT_NE(static_cast<CPadController&>(*pad).keyboard, nullptr);
    EXPECT_EQ(static_cast<CPadController&>(*pad).joystick, nullptr);  // no pad device

    // Player 1 has no keyboard; its configured device is pad 2 (absent here).
    host.AddPad("pad one");
    // Right on the keyboard must not reach player 1. The one pad added is not the device player 1
    // is configured for, so player 1 gets no joystick either.
    host.ScriptInput(0, 0, kRight);
    CControllerRef second = CPadController::Create(nullptr, 1);
    EXPECT_FALSE(second->IsDirHeld(3));
    EXPECT_EQ(static_cast<CPadController&>(*second).joystick, nullptr);
}

TEST_F(ControllerTest, JoystickButtonsComeFromTheConfiguration)
{
    const int pad = host.AddPad("pad one");
    g_config.padButton[0][2] = 9;  // Jump on logical button 9
    host.ScriptInput(pad, 0, 0);
    // At frame 2 the pad sets logical button 9, now Jump, and bit 1, which is down.
    host.ScriptInput(pad, 2, (uint64_t(1) << 9) | (1 << 1));
    CControllerRef c = CPadController::Create(nullptr, 0);
    EXPECT_NE(static_cast<CPadController&>(*c).joystick, nullptr);
    StepTo(*c, 2);
    EXPECT_TRUE(c->IsButtonPressed(2));
    EXPECT_TRUE(c->IsDirHeld(1));
    // Neither set bit reaches Back.
    EXPECT_FALSE(c->IsButtonHeld(3));
    g_config.padDevice[0] = 0;  // none
    CControllerRef none = CPadController::Create(nullptr, 0);
    EXPECT_EQ(static_cast<CPadController&>(*none).joystick, nullptr);
}

TEST_F(ControllerTest, ReturningPlayersAreSteeredByTheFallback)
{
    CMatch match;
    host.ScriptInput(0, 0, 0);
    host.ScriptInput(0, 2, kRight | kJump);
    CControllerRef pad = CPadController::Create(&match, 0);
    // Setting the state after creation is enough, since the check happens on each update.
    match.state[0] = PlayerReturning;
    StepTo(*pad, 2);
    EXPECT_FALSE(pad->IsDirHeld(3));  // the fallback has no input for it
    EXPECT_FALSE(pad->IsButtonHeld(2));
    // Back to playing, the keyboard counts again on the next frame.
    match.state[0] = PlayerPlaying;
    StepTo(*pad, 3);
    EXPECT_TRUE(pad->IsDirHeld(3));
}

TEST(InputWord, EncodeTheFlags)
{
    FlagController c;
    c.dirHeld[0] = true;        // up held
    c.buttonHeld[2] = true;     // Jump held
    c.buttonHeld[0] = true;     // Front held and just pressed
    c.buttonPressed[0] = true;
    // Up held is bit 0, Front held and pressed are bits 10 and 11, and Jump held is bit 14: 0x1 +
    // 0x400 + 0x800 + 0x4000 = 0x4C01.
    EXPECT_EQ(inputWordOf(c), 0x00004C01u);
}

TEST(InputWord, EveryBitRoundTripsAndOthersAreIgnored)
{
    // Each of the 18 used bits, applied alone with presses allowed, reads back as that bit alone,
    // so no two flags share a bit.
    for (int b = 0; b < 18; ++b) {
        FlagController c;
        inputWordApply(1u << b, true, c);
        EXPECT_EQ(inputWordOf(c), 1u << b) << b;
    }
    FlagController c;
    // Bits outside kInputBitsUsed set no flag, and neither does kInputAbsent.
    inputWordApply(~kInputBitsUsed, true, c);
    EXPECT_EQ(inputWordOf(c), 0u);
    inputWordApply(kInputAbsent, true, c);
    EXPECT_EQ(inputWordOf(c), 0u);
    // Without presses only the held bits survive.
    inputWordApply(0x0003FFFFu, false, c);
    EXPECT_EQ(inputWordOf(c), 0x00015455u);
    EXPECT_FALSE(c.IsDirHeld(4));
    EXPECT_FALSE(c.IsDirHeld(5));
}

// A scripted exchange: a five-frame cycle over words the test sets.
struct ScriptedNet {
    // The members are static so that plain function pointers can be stored in the seam.
    static inline uint32_t words[4] = {};
    static inline int32_t phase = 0;
    static inline int32_t steps = 0;
    static int32_t Update()
    {
        ++steps;
        // Phases run 1, 2, 3, 4, 0 and repeat, and every step is counted.
        phase = (phase + 1) % 5;
        return phase;
    }
    // Masking with 3 keeps any player index inside the four words.
    static uint32_t Word(int32_t player) { return words[player & 3]; }
    static int32_t Phase() { return phase; }
};

TEST_F(ControllerTest, NetPressesCountOnlyOnPhaseZero)
{
    CNetSeam seam;
    seam.updateInput = ScriptedNet::Update;
    seam.currentWord = ScriptedNet::Word;
    seam.phase = ScriptedNet::Phase;
    g_netSeam.Set(&seam);
    // The statics outlive a test, so they are reset before the controllers are created.
    ScriptedNet::phase = 0;
    ScriptedNet::steps = 0;
    ScriptedNet::words[0] = 0x00004C01u;  // up and Jump held, Front pressed
    ScriptedNet::words[1] = 0x00000300u;  // both dashes
    CControllerRef p0 = CNetController::Create(nullptr, 0);
    CControllerRef p1 = CNetController::Create(nullptr, 1);
    // Five steps take the phase from 0 round to 0 again.
    EXPECT_EQ(ScriptedNet::steps, 5);  // only player 0 steps the exchange
    EXPECT_EQ(ScriptedNet::phase, 0);
    for (int frame = 0; frame < 10; ++frame) {
        p0->Update();
        p1->Update();
        // The phase is read after both updates, so this is the phase the decoding saw.
        const bool phase0 = ScriptedNet::phase == 0;
        EXPECT_TRUE(p0->IsDirHeld(0));
        EXPECT_TRUE(p0->IsButtonHeld(2));
        // Held flags come through every frame, but presses and dashes appear only on frames where
        // the exchange stands at phase 0. The press in the word is therefore not repeated over the
        // cycle's other phases.
        EXPECT_EQ(p0->IsButtonPressed(0), phase0) << frame;
        EXPECT_EQ(p1->IsDirPressed(4), phase0) << frame;
        EXPECT_EQ(p1->IsDirPressed(5), phase0) << frame;
        EXPECT_FALSE(p1->IsDirHeld(4));
    }
    EXPECT_EQ(p0->GetType(), ControllerNet);
    // The seam is removed so later code sees no session.
    g_netSeam.Set(nullptr);

    // Without a session every player is absent: no flags at all.
    CControllerRef absent = CNetController::Create(nullptr, 2);
    EXPECT_EQ(inputWordOf(*absent), 0u);
    EXPECT_TRUE(netSeamSessionDown());
    EXPECT_EQ(netSeamCurrentWord(1), kInputAbsent);
    EXPECT_FALSE(netSeamPlayerPresent(0));
}

// A fixed time makes the clock-seeded value predictable.
uint32_t FixedClock() { return 1234567; }

TEST_F(ControllerTest, CpuSeedsFromTheClockOrThePlayer)
{
    CMatchClock clock;
    clock.now = FixedClock;
    g_matchClock.Set(&clock);
    CControllerRef real = CCpuController::Create(nullptr, 2, true);
    CControllerRef fallback = CCpuController::Create(nullptr, 2, false);
    // The real controller has already read the clock at creation, so the clock can be removed
    // here.
    g_matchClock.Set(nullptr);
    EXPECT_EQ(static_cast<CCpuController&>(*real).seed, 1234567u);
    // A fallback seeds from the player number times 4357, here 8714, independent of the clock.
    EXPECT_EQ(static_cast<CCpuController&>(*fallback).seed, 2u * 4357u);
    // Two fallbacks of one player draw the same numbers.
    CControllerRef again = CCpuController::Create(nullptr, 2, false);
    // Equal seeds give equal sequences, drawn in lockstep.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<CCpuController&>(*fallback).random.Next(),
                  static_cast<CCpuController&>(*again).random.Next());
    EXPECT_EQ(real->GetType(), ControllerCpu);
}

uint32_t g_factoryCalls = 0;
// The requested type is ignored; the hook always returns a CPU fallback.
CControllerRef CountingFactory(CMatch* match, int32_t player, int32_t type, void* context)
{
    // The context is the counter the match was given, so each call through the hook is counted.
    ++*static_cast<uint32_t*>(context);
    return CCpuController::Create(match, player, false);
}

TEST_F(ControllerTest, TheMatchMakesControllersByTypeOrThroughItsHook)
{
    CMatch match;
    match.SetPlayerType(0, ControllerPad);
    match.SetPlayerType(1, ControllerNet);
    match.SetPlayerType(2, ControllerCpu);
    EXPECT_EQ(match.CreateController(0)->GetType(), ControllerPad);
    EXPECT_EQ(match.CreateController(1)->GetType(), ControllerNet);
    EXPECT_EQ(match.CreateController(2)->GetType(), ControllerCpu);
    match.controllerFactory = CountingFactory;
    match.controllerFactoryContext = &g_factoryCalls;
    // Once the hook is set it overrides the player type: player 0 is configured as a pad yet gets
    // a CPU controller.
    EXPECT_EQ(match.CreateController(0)->GetType(), ControllerCpu);
    EXPECT_EQ(g_factoryCalls, 1u);
}

TEST_F(ControllerTest, ScrollIsClampedToTheArea)
{
    const struct {
        uint32_t w, h;
        int32_t x, y, wantX, wantY;
    } rows[] = {
        {640, 480, -100, -50, 0, 0},      {1280, 960, 0, -480, 0, -480}, {1280, 960, -900, 20, -640, 0},
        {400, 400, -30, -30, 240, 80},  // narrower than the screen: a positive offset
    };
    for (const auto& r : rows) {
        CMatch match;
        // One area is made and counted so that SetScroll has an area to clamp against.
        match.stage.areas.Create(1);
        match.stage.areaCount = 1;
        match.stage.areas[0].width = r.w;
        match.stage.areas[0].height = r.h;
        int32_t x = r.x, y = r.y;
        match.SetScroll(x, y);
        EXPECT_EQ(x, r.wantX) << r.w << "x" << r.h;
        EXPECT_EQ(y, r.wantY) << r.w << "x" << r.h;
    }
}

TEST(Match, AttackIdsSkipZero)
{
    CMatch match;
    // Starting from the largest 32-bit value, the counter wraps past 0, which is never handed out,
    // so the ids are 1 and then 2.
    match.attackIdCounter = 0xFFFFFFFFu;
    EXPECT_EQ(match.NewAttackId(), 1);
    EXPECT_EQ(match.NewAttackId(), 2);
}

}  // namespace

namespace {

TEST(Seams, EachMatchCanDrawFromItsOwnRandomContext)
{
    CRandLcg a(5), b(5);
    gameRandInstall(&a);
    const int32_t first = gameRand();
    // With b installed, gameRand draws from b and leaves a untouched, so both end in the same
    // state after one draw each.
    gameRandInstall(&b);
    EXPECT_EQ(gameRand(), first);  // the same seed, its own sequence
    EXPECT_EQ(a.State(), b.State());
    gameRandInstall(nullptr);
    // With no context installed, gameRand uses the shared one, and reseeding it with 5 gives the
    // same first value.
    gameSrand(5);
    EXPECT_EQ(gameRand(), first);  // the shared one again
    // The shared context is one stable object, distinct from any installed generator.
    EXPECT_EQ(&gameRandContext(), &gameRandContext());
    EXPECT_NE(&gameRandContext(), &a);
}

}  // namespace
