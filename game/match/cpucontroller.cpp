// The CPU controller: creation and seeding, the race's area rules and common
// rule, the battle brain. Every rule reads only the view it is given.
#include "game/match/cpucontroller.h"

#include <cmath>
#include <cstdlib>

#include "game/match/match.h"
#include "game/match/matchclock.h"
#include "game/match/stage.h"

namespace {

// These are indexes into the controller flag arrays, in controller.h's order.
enum Dir { Up = 0, Down = 1, Left = 2, Right = 3, DashLeft = 4, DashRight = 5 };
enum Button { Front = 0, Back = 1, Jump = 2, Special = 3 };

const CpuLine kLineL[13] = {
    {-0.5f, 1023.5f},           {-0.5f, 1296.5f},          {-0.5f, 1267.5f},
    {-0.112903222f, 301.806458f}, {-0.113074206f, 333.925781f}, {-1.33802819f, 1447.40845f},
    {-1.34275615f, 1596.81982f}, {-0.420529813f, 857.433777f}, {-0.359504133f, 924.202454f},
    {-0.370370358f, 1227.40735f}, {-0.363636374f, 1273.45459f}, {-0.4453125f, 1310.30469f},
    {-0.4453125f, 1321.30469f},
};
const CpuLine kLineM[13] = {
    {-0.448412687f, 437.789673f}, {-0.448412687f, 478.789673f}, {-0.448412687f, 600.789673f},
    {-0.448412687f, 667.789673f}, {-0.448412687f, 757.789673f}, {-0.448412687f, 854.789673f},
    {-0.448412687f, 1037.78967f}, {-0.68650794f, 1250.83728f},  {-0.471571892f, 299.882935f},
    {-0.471571892f, 456.882935f}, {-0.471571892f, 608.882935f}, {-0.462500006f, 523.537476f},
    {-0.461794019f, 747.199341f},
};

// In is inclusive at both ends.
bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool IsOut(int32_t s) { return charaStateIsOut(s); }
bool IsWalking(int32_t s) { return s == 1 || s == 39; }
bool IsDashing(int32_t s) { return s == 2 || s == 40; }
bool IsTakingOff(int32_t s) { return s == 4 || s == 50; }
bool IsInAir(int32_t s) { return s == 5 || s == 51; }
bool IsAirborne(int32_t s) { return IsTakingOff(s) || IsInAir(s); }
bool IsOnLadder(int32_t s) { return s == 34 || s == 35 || s == 36; }
bool IsDown(int32_t s) { return s >= 7 && s <= 11; }
// held 0-3 is a carried player. PlaceAtStart stores items as slot plus 4, and -1 is nothing.
bool CarriesPlayer(const CBodyView& b) { return b.held >= 0 && b.held <= 3; }

}  // namespace

int32_t CpuLine::At(int32_t y) const
{
    // Gives the line's x at row y, rounded by nearbyint under the current rounding mode. For
    // example, slope -0.5 and intercept 1000 give 850 at row 300.
    const float v = static_cast<float>(y) * slope + intercept;
    return static_cast<int32_t>(std::nearbyint(v));
}

bool cpuIsBusyState(int32_t s)
{
    // A character in any of these states gets no input from Decide.
    return IsOut(s) || s == 3 || s == 6 || In(s, 12, 33) || s == 37 || In(s, 41, 49) || In(s, 52, 60) ||
           In(s, 63, 66);
}

// The rules of one decision: the controller's flags and fields, the view.
struct CpuRules {
    // c is written, while v and me are only read; me is the deciding player's own body (player &
    // 3).
    CCpuController& c;
    const CpuView& v;
    const CBodyView& me;

    CpuRules(CCpuController& controller, const CpuView& view)
        : c(controller), v(view), me(view.body[controller.player & 3]) {}

    double U() { return c.random.NextUnit(); }
    void Hold(int d) { c.dirHeld[d] = true; }
    // Release clears both flags. Hold and HoldButton set only the held flag, while Press and
    // PressHold set both.
    void Release(int d) { c.dirHeld[d] = c.dirPressed[d] = false; }
    void PressHold(int d) { c.dirHeld[d] = c.dirPressed[d] = true; }
    void HoldButton(int b) { c.buttonHeld[b] = true; }
    void Press(int b) { c.buttonHeld[b] = c.buttonPressed[b] = true; }
    void JumpNow() { Press(Jump); }
    // "dash": a dash-right press unless already dashing.
    void Dash()
    {
        // The press is skipped in the same states IsDashing tests, so a dash in progress is not
        // pressed again.
        if (me.state != 2 && me.state != 40)
            c.dirPressed[DashRight] = true;
    }
    // "dash, hold Right".
    void DashOn() { Dash(), Hold(Right); }
    // lastX and lastY hold the position at the end of the last deciding frame, or 0 after
    // BeginWith.
    bool Stuck() const { return me.x == c.lastX && me.y == c.lastY; }
    bool WalkOrDash() const { return IsWalking(me.state) || IsDashing(me.state); }
    // Without a stage every cell reads CellOpen, so exact-value tests against CellFace, CellLedge
    // or step cells fail.
    uint32_t Cell(int32_t x, int32_t y, int32_t z) const { return v.stage ? v.stage->GetCellAttr(x, y, z) : CellOpen; }
    // L(k) and M(k) give a line's x at the character's row, which the area rules compare with
    // me.x.
    int32_t L(int k) const { return c.lineL[k].At(me.y); }
    int32_t M(int k) const { return c.lineM[k].At(me.y); }

    void Area(int32_t area);
    void Area0();
    void Area1();
    void Area2();
    void Area3();
    void Area4();
    void Area5();
    void Area6();
    void Area7();
    void Area8();
    void Area9();
    void Area10();
    void Area11();
    void Area12();
    void StepCheck();
    void CommonRace();
    int32_t NearestItem() const;

    void Battle();
    bool ValidTarget(int32_t i) const;
    bool OthersOut() const;
    void SetPhase(int32_t p) { c.phase = p, c.phaseChanged = true; }
    bool RunPhase();
    bool FrontPointTest(const CBodyView& t) const;
    void ItemPickUp();
};

void CpuRules::Area0()
{
    if (!v.raceStarted)
        return;
    // "return a, b;" runs both calls and then leaves the void method.
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Right);
    if (me.y < 240)
        return Hold(Down);
    // The tests run in the order L(1), L(2), L(0), and the first one met decides.
    if (me.x >= L(1))
        return DashOn();
    if (me.x >= L(2)) {
        if (WalkOrDash())
            JumpNow();
        return Hold(Right);
    }
    if (me.x >= L(0)) {
        if (WalkOrDash())
            return JumpNow(), Hold(Right);
        return DashOn();
    }
    DashOn();
}

void CpuRules::Area1()
{
    if (me.x < 1030) {
        Hold(Right);
        if (me.y < 240) {
            Hold(Down);
            // This is an equality test, so a cell with CellFace plus another bit does not trigger
            // the jump.
            if (me.onGround && Cell(me.x, me.y + 1, me.z) == CellFace)
                JumpNow();
        } else {
            Dash();
        }
    } else if (me.x < 1210) {
        Hold(Up);
        Hold(IsDashing(me.state) ? Left : Right);
    } else if (me.x <= 1230) {
        Hold(Up);
    } else {
        Hold(Up), Hold(Left);
    }
}

void CpuRules::Area2()
{
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Right);
    if (me.y >= 350) {
        DashOn();
        if (me.y >= 380)
            Hold(Up);
        return;
    }
    if (me.x < 210)
        return DashOn();
    if (me.x < 257)
        return JumpNow(), Hold(Right);
    DashOn();
    if (me.y < 300)
        Hold(Down);
}

void CpuRules::Area3()
{
    if (IsOnLadder(me.state))
        return PressHold(Up);
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Right), Hold(Up);
    if (me.x < 311) {
        if (me.y < 268)
            return Hold(Down);
        Hold(Up);
        DashOn();
        // Inside either box, the Right hold and dash press just set are withdrawn, leaving Up
        // held.
        if ((In(me.y, 351, 405) && In(me.x, 228, 279)) || (In(me.y, 282, 321) && In(me.x, 244, 277))) {
            c.dirHeld[Right] = false;
            c.dirPressed[DashRight] = false;
        }
        if (Stuck())
            JumpNow();
        return;
    }
    // Off height 0 the character only dashes right. At height 0 it holds Up and jumps when stuck
    // beneath a face or ledge.
    if (me.z != 0)
        return DashOn();
    Hold(Up);
    if (Stuck()) {
        const uint32_t a = Cell(me.x, me.y - 1, 0);
        if (a == CellFace || a == CellLedge)
            JumpNow();
    }
}

void CpuRules::Area4()
{
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Right);
    if (me.x <= 190) {
        DashOn();
        if (me.y > 345)
            Hold(Up);
    } else if (me.x < 270) {
        if (me.y > 345)
            return Hold(Up);
        if (WalkOrDash())
            JumpNow();
        Hold(Right);
    } else if (me.x < 520) {
        if (me.x < 370)
            Dash();
        Hold(Right);
        if (me.y > 340)
            Hold(Down);
        else if (me.y > 200)
            Hold(Up);
    } else if (me.x < 720) {
        if (me.x > 590)
            Dash();
        Hold(Right);
        if (me.y < 230)
            Hold(Down);
    } else {
        if (me.x < 870 || me.x > 1020)
            Dash();
        Hold(Right);
        if (me.y > 150 && me.y < 340)
            Hold(me.y >= 290 ? Down : Up);
    }
}

void CpuRules::Area5()
{
    if (me.x <= L(3)) {
        if (me.x < 235)
            Dash();
        Hold(Right);
    } else if (me.x <= L(4)) {
        Hold(Right);
        // Between L(3) and L(4), a grounded character presses Jump and an airborne one keeps it
        // held.
        if (IsAirborne(me.state))
            HoldButton(Jump);
        else
            JumpNow();
    } else if (me.x < 945) {
        if (!(me.x >= 800 && me.y <= 370))
            Dash();
        Hold(Right), Hold(Down);
    } else {
        Hold(Up), Hold(Right);
        if (WalkOrDash())
            JumpNow();
        if (IsAirborne(me.state))
            HoldButton(Jump);
    }
}

void CpuRules::StepCheck()
{
    const uint32_t a = Cell(me.x + 1, me.y, 0);
    if (a == CellStepRight || a == CellStepLeft)
        return JumpNow();
    DashOn();
    if (WalkOrDash())
        JumpNow();
}

void CpuRules::Area6()
{
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Up), Hold(Right);
    if (me.x < 130)
        return DashOn();
    if (me.x < 190)
        return Hold(Right);
    if (me.x < 580)
        return me.x >= L(5) ? Hold(Up) : StepCheck();
    if (me.x < 650)
        return DashOn();
    if (me.x < 718)
        return Hold(Right);
    if (me.x < 1120)
        return me.x >= L(6) ? Hold(Up) : StepCheck();
    DashOn();
}

void CpuRules::Area7()
{
    if (IsAirborne(me.state))
        return Hold(Right), HoldButton(Jump);
    // The first line the character is not beyond picks the action.
    const int32_t k = me.x <= L(7) ? 7 : me.x <= L(8) ? 8 : me.x <= L(9) ? 9 : me.x <= L(10) ? 10 : -1;
    // Band 9 walks and jumps only when stuck. Bands 8 and 10 dash and jump, band 7 only dashes,
    // and beyond L(10) (k -1) the character dashes without holding Down.
    if (k == 9) {
        Hold(Right);
        if (me.y < 330)
            Hold(Down);
        if (Stuck())
            JumpNow();
        return;
    }
    DashOn();
    if (k < 0)
        return;
    if (me.y < 330)
        Hold(Down);
    if (k == 8 || k == 10)
        JumpNow();
}

void CpuRules::Area8()
{
    if (IsOnLadder(me.state))
        return PressHold(Up);
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Right);
    if (me.z != 0) {
        DashOn();
        if (!c.coin)
            Hold(Up);
        return;
    }
    if (me.x <= L(11)) {
        Hold(Right);
        if (me.y < 479)
            Hold(Down);
    } else if (me.x <= L(12)) {
        if (me.y < 479)
            Hold(Left), Hold(Down);
        else
            JumpNow(), Hold(Right);
    } else if (me.x < 1200) {
        Hold(Up), Hold(Right);
    } else if (me.x < 1225) {
        Hold(Up);
    } else {
        Hold(Left), Hold(Up);
    }
}

void CpuRules::Area9()
{
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Right), Hold(Up);
    if (IsOnLadder(me.state))
        return PressHold(Up);
    const int32_t x = me.x, y = me.y;
    // In this box at height 0, every frame is a single Jump press.
    if (me.z == 0 && y < 345 && x > 545 && x < 1185)
        return JumpNow();
    bool right = false;
    // The character dashes left in two strips, walks left in three more, dashes right below 900 or
    // in 1000-1029, and walks right in 1030-1054. At other x (900-935, 1055-1090) no across
    // direction is held.
    if ((x > 965 && x < 1000) || (x > 1135 && x < 1170)) {
        if (!IsDashing(me.state))
            c.dirPressed[DashLeft] = true;
        Hold(Left);
    } else if ((x > 935 && x <= 965) || (x > 1090 && x <= 1135) || x >= 1170) {
        Hold(Left);
    } else if (x < 900 || (x >= 1000 && x < 1030)) {
        DashOn();
        right = true;
    } else if (x >= 1030 && x < 1055) {
        Hold(Right);
        right = true;
    }
    // A rightward move keeps its direction but drops the dash press inside three boxes.
    if (right && ((In(x, 390, 474) && In(y, 380, 432)) || (In(x, 731, 790) && In(y, 349, 397)) ||
                  (In(x, 561, 620) && In(y, 447, 479))))
        c.dirPressed[DashRight] = false;
    // Past 1170, a stuck character tries Down instead of Up.
    Hold(x >= 1170 && Stuck() ? Down : Up);
}

void CpuRules::Area10()
{
    if (IsAirborne(me.state))
        return Hold(Right);
    const int32_t x = me.x, y = me.y;
    // onTrack covers x ranges between M lines, two of them also limited by row; anywhere else the
    // character jumps right.
    const bool onTrack = x <= M(0) || (x >= M(1) && x <= M(2)) || (x >= M(3) && x <= M(4)) ||
                         (y >= 400 && x >= M(4) && x <= M(5)) || (x >= M(5) && x <= M(6)) ||
                         (y < 370 && x >= M(6) && x <= M(7)) || x >= M(7);
    if (!onTrack)
        return JumpNow(), Hold(Right);
    if (!(x > M(5) && y <= 320 && x <= 950))
        Dash();
    Hold(Right);
    if (Stuck())
        JumpNow();
}

void CpuRules::Area11()
{
    const int32_t x = me.x, y = me.y;
    if (x <= M(8)) {
        DashOn();
        if (y > 280 && y < 320)
            Hold(Up);
        else if (y >= 320 && y < 370)
            Hold(Down);
    } else if (x <= M(9)) {
        // In the middle rows of each band, the character moves in depth toward the nearer edge
        // (split at row 320) and also holds Left when stuck.
        if (y >= 280 && y <= 370) {
            Hold(y < 320 ? Up : Down);
            if (Stuck())
                Hold(Left);
        } else {
            Hold(Right);
            if (x < 240)
                Dash();
        }
    } else if (x <= M(10)) {
        if (y > 320) {
            DashOn();
        } else {
            Hold(Down);
            if (Stuck())
                Hold(Left);
        }
    } else if (y >= 390 && y <= 475) {
        Hold(y < 430 ? Up : Down);
        if (Stuck())
            Hold(Left);
    } else {
        DashOn();
    }
}

void CpuRules::Area12()
{
    if (IsAirborne(me.state))
        return HoldButton(Jump), Hold(Right);
    if (me.x > M(11) && me.x <= M(12)) {
        Hold(Right);
        if (WalkOrDash())
            JumpNow();
    } else if (me.x > M(12) && me.y < 290) {
        Hold(Down);
        // When stuck, Left replaces Right.
        Hold(Stuck() ? Left : Right);
    } else {
        DashOn();
    }
}

void CpuRules::Area(int32_t area)
{
    // Areas outside 0-12 get no input from the area rules.
    switch (area) {
    case 0: return Area0();
    case 1: return Area1();
    case 2: return Area2();
    case 3: return Area3();
    case 4: return Area4();
    case 5: return Area5();
    case 6: return Area6();
    case 7: return Area7();
    case 8: return Area8();
    case 9: return Area9();
    case 10: return Area10();
    case 11: return Area11();
    case 12: return Area12();
    default: return;
    }
}

int32_t CpuRules::NearestItem() const
{
    int32_t best = -1;
    int64_t bestD = 0;
    for (int32_t k = 0; k < v.itemCount && k < kCpuMaxItems; ++k) {
        const CpuItem& it = v.items[k];
        // Only items in state 0 count. On equal distances the lower index stays, because the test
        // is strict.
        if (it.state != 0)
            continue;
        const int64_t dx = int64_t(it.x) - me.x, dy = int64_t(it.y) - me.y;
        const int64_t d = dx * dx + dy * dy;
        if (best < 0 || d < bestD)
            best = k, bestD = d;
    }
    return best;
}

void CpuRules::CommonRace()
{
    // A carried player is thrown with Back before anything else.
    if (CarriesPlayer(me))
        return Press(Back);
    int32_t nearest = -1;
    int64_t nearestD = 0;
    for (int32_t j = 0; j < 4; ++j) {
        if (j == c.player || IsOut(v.body[j].state))
            continue;
        const int64_t dx = int64_t(v.body[j].x) - me.x, dy = int64_t(v.body[j].y) - me.y;
        const int64_t d = dx * dx + dy * dy;
        if (nearest < 0 || d < nearestD)
            nearest = j, nearestD = d;
    }
    if (nearest >= 0) {
        const CBodyView& o = v.body[nearest];
        const int64_t dx = int64_t(o.x) - me.x, dy = int64_t(o.y) - me.y, dz = int64_t(o.z) - me.z;
        // Each frame has a 10% chance to attack the nearest other character within 25 across, 15
        // rows and 20 in height. This applies when not in the air or when vz is below jumpSpeed.
        if ((!IsInAir(me.state) || me.vz < me.jumpSpeed) && U() < 0.1 && std::llabs(dx) < 25 &&
            std::llabs(dy) < 15 && std::llabs(dz) < 20) {
            // A held item (4 and up) whose owner equals this character's id is used with Special
            // instead.
            if (me.held >= 4 && me.heldItemOwner != 0 && me.heldItemOwner == c.charaId)
                return Press(Special);
            const bool right = me.x < o.x;
            // Front is pressed when the opponent is on the facing side, Back otherwise, and the
            // depth flags are released.
            Press((right == (me.facing == 1)) ? Front : Back);
            Release(Up), Release(Down);
            return;
        }
    }
    if (IsInAir(me.state))
        return;
    const int32_t k = NearestItem();
    // On the ground, there is a 30% chance per frame to press Front when the nearest item is
    // within 9 both ways.
    if (k >= 0 && U() < 0.3 && std::abs(v.items[k].x - me.x) < 10 && std::abs(v.items[k].y - me.y) < 10)
        Press(Front);
}

bool CpuRules::ValidTarget(int32_t i) const
{
    // A target held by another character is invalid, but one held by this character stays valid.
    if (i < 0 || i > 3 || i == c.player || IsOut(v.body[i].state))
        return false;
    for (int32_t j = 0; j < 4; ++j)
        if (j != c.player && j != i && v.body[j].held == i)
            return false;
    return true;
}

bool CpuRules::OthersOut() const
{
    // True only for a CPU player when every non-CPU player is out, including when there are none.
    if (v.playerType[c.player & 3] != ControllerCpu)
        return false;
    for (int32_t j = 0; j < 4; ++j)
        if (v.playerType[j] != ControllerCpu && !IsOut(v.body[j].state))
            return false;
    return true;
}

bool CpuRules::FrontPointTest(const CBodyView& t) const
{
    // The front point is 10 pixels ahead, and the target must be grounded within 12 of it across
    // and 6 rows.
    const int32_t front = me.x + (me.facing == 1 ? 10 : -10);
    return t.onGround && std::abs(t.x - front) <= 12 && std::abs(t.y - me.y) <= 6;
}

void CpuRules::ItemPickUp()
{
    // A pick-up needs empty hands, the ground, and the nearest item within 4 both ways.
    if (IsInAir(me.state) || CarriesPlayer(me) || me.held >= 4)
        return;
    const int32_t k = NearestItem();
    if (k >= 0 && std::abs(v.items[k].x - me.x) < 5 && std::abs(v.items[k].y - me.y) < 5)
        Press(Front);
}

bool CpuRules::RunPhase()
{
    const CBodyView& t = v.body[c.target & 3];
    // Returns true when this frame's input is settled and false after a phase change, which Battle
    // answers by running the new phase at once.
    switch (c.phase) {
    case 0: {
        if (OthersOut())
            return SetPhase(6), false;
        bool any = false;
        for (int32_t i = 0; i < 4; ++i)
            any = any || ValidTarget(i);
        // With no valid target, no input is given this frame.
        if (!any)
            return true;
        // The inner loop draws a valid target. The outer loop repeats until U() falls below 0.01,
        // about 100 draws on average, and the last target drawn is kept.
        double u = 1;
        do {
            do
                c.target = c.random.Range(0, 3);
            while (!ValidTarget(c.target));
            u = U();
        } while (u >= 0.01);
        return SetPhase(1), false;
    }
    case 1: {
        if (IsDown(t.state)) {
            if (t.onGround && std::abs(t.x - me.x) <= 20 && std::abs(t.y - me.y) <= 8)
                return SetPhase(3), false;
        } else if (FrontPointTest(t)) {
            return SetPhase(2), false;
        }
        ItemPickUp();
        // An approach lasts 25-50 frames, drawn on its first frame. At the end, 40% of the time
        // the controller chooses a new target; otherwise it starts a new approach.
        if (c.phaseFrames == 0)
            c.phaseLength = c.random.Range(25, 50);
        if (c.phaseFrames >= c.phaseLength)
            return SetPhase(U() < 0.4 ? 0 : 1), false;
        const int32_t px = me.x + (me.facing == 1 ? 10 : -10), py = me.Row();
        const int32_t qx = t.x, qy = t.Row();
        // A gap over 12 across always moves toward the target, as does one over 6 rows. A gap over
        // 8 or 2 moves only when lastX or lastY lies beyond the front point. For example, a front
        // point of 100 and a target at 90 hold Left only if lastX is above 100.
        if (px - qx > 12 || (px - qx > 8 && c.lastX > px))
            Hold(Left);
        else if (qx - px > 12 || (qx - px > 8 && c.lastX < px))
            Hold(Right);
        if (py - qy > 6 || (py - qy > 2 && c.lastY > py))
            Hold(Up);
        else if (qy - py > 6 || (qy - py > 2 && c.lastY < py))
            Hold(Down);
        return true;
    }
    case 2:
        if (!FrontPointTest(t))
            return SetPhase(1), false;
        if (IsDown(t.state))
            return SetPhase(0), false;
        if (U() < 0.1)
            Press(Front);
        return true;
    case 3:
        // One Back press on the phase's first frame, then phase 0.
        if (c.phaseFrames == 0)
            return Press(Back), true;
        return SetPhase(0), false;
    case 4:
        if (!CarriesPlayer(me))
            return SetPhase(0), false;
        if (U() < 0.1)
            Press(Back);
        return true;
    case 5: {
        if (!IsDown(me.state))
            return SetPhase(0), false;
        // While down, Front is pressed on 5% of frames. Each axis picks one of its two directions
        // or none, each with about a third chance.
        if (U() < 0.05)
            Press(Front);
        const double h = U();
        if (h < 0.333)
            Hold(Left);
        else if (h < 0.666)
            Hold(Right);
        const double w = U();
        if (w < 0.333)
            Hold(Up);
        else if (w < 0.666)
            Hold(Down);
        return true;
    }
    default:
        // Phase 6 and any unknown phase hold Down and move toward the edge of the half the
        // character stands in.
        Hold(Down);
        Hold(me.x >= v.areaWidth / 2 ? Right : Left);
        return true;
    }
}

void CpuRules::Battle()
{
    // Battle runs only on a clock-seeded controller after the start, and not while the player
    // state is 5.
    if (!v.raceStarted || !c.seedFromClock || v.playerState[c.player & 3] == 5)
        return;
    // Any change of HP, up or down, restarts target choice.
    if (me.hp != c.lastHp) {
        c.lastHp = me.hp;
        SetPhase(0);
    }
    if (!ValidTarget(c.target))
        SetPhase(0);
    // On 0.4% of frames, target choice also restarts at random.
    if (U() < 0.004)
        SetPhase(0);
    // Later tests override earlier ones: carrying a player (4) beats being down (5), which beats
    // others out (6).
    if (OthersOut())
        SetPhase(6);
    if (IsDown(me.state))
        SetPhase(5);
    if (CarriesPlayer(me))
        SetPhase(4);
    // phaseFrames is -1 after a change, so the phase's first run counts 0. At most 16 runs happen
    // per frame, so phases that keep handing over end the frame without settling.
    for (int run = 0; run < 16; ++run) {
        if (c.phaseChanged) {
            c.phaseChanged = false;
            c.phaseFrames = -1;
        }
        ++c.phaseFrames;
        if (RunPhase())
            break;
    }
}

CControllerRef CCpuController::Create(CMatch* match, int32_t player, bool seedFromClock)
{
    kevra::DRefPtr<CCpuController> cpu;
    cpu.Create(1);
    cpu->match = match;
    cpu->player = player & 3;
    cpu->charaId = match ? match->charaId[cpu->player] : 0;
    cpu->seedFromClock = seedFromClock;
    // A fixed seed is the player argument times 4357, so player 2 gives 8714.
    cpu->seed = seedFromClock ? matchClockNow() : static_cast<uint32_t>(player) * 4357u;
    cpu->random.Seed(cpu->seed);
    return cpu;
}

void CCpuController::Begin()
{
    CpuView view;
    if (match)
        cpuViewOf(*match, view);
    BeginWith(view);
}

void CCpuController::BeginWith(const CpuView& view)
{
    stageType = view.stageType;
    lastX = lastY = 0;
    for (int k = 0; k < 13; ++k) {
        lineL[k] = kLineL[k];
        lineM[k] = kLineM[k];
    }
    coin = random.NextUnit() < 0.5;
    lastHp = view.body[player & 3].hp;
    // Target 4 never passes ValidTarget, so the first battle frame starts at phase 0.
    target = 4;
}

void CCpuController::Update()
{
    CpuView view;
    if (match)
        cpuViewOf(*match, view);
    Decide(view);
}

void CCpuController::Decide(const CpuView& view)
{
    // Every flag is cleared each frame, so the character sees only what this frame's rules set.
    for (bool& f : dirHeld)
        f = false;
    for (bool& f : dirPressed)
        f = false;
    for (bool& f : buttonHeld)
        f = false;
    for (bool& f : buttonPressed)
        f = false;
    const CBodyView& me = view.body[player & 3];
    // Busy frames return before lastX and lastY are stored, so Stuck compares with the last frame
    // that decided.
    if (cpuIsBusyState(me.state))
        return;
    CpuRules rules(*this, view);
    if (stageType == 1) {
        rules.Area(view.area);
        // CommonRace runs after the area rule and can add to its flags or release Up and Down.
        if (seedFromClock && view.playerState[player & 3] != 5)
            rules.CommonRace();
    } else if (stageType == 4) {
        rules.Battle();
    }
    lastX = me.x;
    lastY = me.y;
}
