// Character movement: placing at a start point, walking and dashing on the
// ground, jumping and falling, steps, springs and bounces, ladders, water,
// auto-walk and the drop-shadow point. The stage's terrain queries
// (terrain.h) decide every pixel; this file decides what to ask.
#include <algorithm>

#include "game/match/chara.h"
#include "game/match/match.h"

namespace {

// A speed held to what prop.prp may give (charadata.h): sums and products of
// the file's speeds (steering, braking, bounces) can leave that range, and a
// move walks the terrain pixel by pixel.
int32_t ClampSpeed(int64_t v) {
    // Both bounds are applied in 64 bits, so the wide sums and products that callers pass are
    // limited before the narrowing cast.
    return static_cast<int32_t>(
        std::max<int64_t>(-kCharaMaxSpeed, std::min<int64_t>(v, kCharaMaxSpeed)));
}

// One axis: the speed is added to the remainder; the move is the whole
// pixels of it, truncated toward zero, and the remainder keeps the rest.
int32_t AxisStep(int32_t speed, int32_t& frac)
{
    const int64_t s = int64_t(frac) + ClampSpeed(speed);
    // Division truncates toward zero, so the remainder keeps the sign of the sum. Speed 600 from a
    // remainder of 0 moves 2 pixels and keeps 88. Speed -300 moves -1 and keeps -44, and a second
    // -300 makes -344, moving -1 and keeping -88.
    const int64_t d = s / 256;
    frac = static_cast<int32_t>(s - d * 256);
    return static_cast<int32_t>(d);
}

// UpdateClimb skips any climbing step into a cell with one of these bits.
constexpr uint32_t kClimbSolid = CellSolid | CellFace | CellLedge;

}  // namespace

void CChara::PlaceAtStart(bool fromStart, int32_t startIndex, int32_t wait)
{
    CStage& st = match->stage;
    // The & 3 keeps the start index in 0..3, so a startIndex of 5 uses start 1. With no current
    // area the character goes to 0,0 facing 1 before PlaceOnGround.
    const int32_t index = (fromStart ? player : startIndex) & 3;
    const CStageArea* area = st.Current();
    x = area ? area->start[index].x : 0;
    y = area ? area->start[index].y : 0;
    facing = area ? (area->startFacing[index] ? 1 : 0) : 1;
    st.PlaceOnGround(x, y, z);

    onGround = 1;
    waitFrames = fromStart ? 0 : wait;
    prevState = state = CharaWait;
    enterPending = 1;
    hp = std::max(0.0f, std::min(hp, maxHp));
    attackPower = prop.powerFront;

    animSet = nullptr;
    skipTicks = 0;
    bobPhase = 0;
    rippleCounter = 0;
    fracX = fracDepth = fracZ = 0;
    ReleaseAttackId();
    for (int32_t& id : hitIds)
        id = 0;
    deferredPending = 0;
    comboWindow = 0;
    cutInTimer = 0;
    // held is -1 (nothing) before the carried item below can set it again.
    held = -1;
    carryUpdate = 0;
    ReleaseCutIn();

    battleMode = st.stageType == 4 ? 1 : 0;

    if (carriedKind != kCharaNoItem) {
        const int32_t slot = match->items.Create(0, 0, carriedKind, false);
        if (slot >= 0) {
            // held stores the item slot plus 4, which keeps items apart from the player indexes
            // 0-3. carriedKind is cleared even when Create returns a negative slot, and then
            // nothing is held.
            held = slot + 4;
            match->items.Hold(slot, player);
        }
        carriedKind = kCharaNoItem;
    }

    // Retirement is checked last, after the character is fully placed and reset.
    if (PlayerStatus() == PlayerRetired || NetRetired())
        Retire();
}

void CChara::StartAirborne(int32_t speed, int32_t depth)
{
    // vx0 keeps the take-off speed, because UpdateAir steers a running jump (vx0 not 0)
    // differently from a standing one. baseZ is the take-off height that the step checks and the
    // 24-pixel test measure from.
    vx = vx0 = speed;
    vDepth = depth;
    vz = prop.jumpSpeed;
    airFacing = facing;
    // airFrame starts at -1 so that the first UpdateAir counts frame 0.
    airFrame = -1;
    fracX = fracDepth = fracZ = 0;
    baseZ = z;
    onGround = 0;
    stepFlags[0] = stepFlags[1] = stepFlags[2] = stepFlags[3] = 0;
}

void CChara::StartJump(bool carrying)
{
    int32_t speed = 0;
    // The take-off speed follows the state before the jump. A walk with Front held gives airSpeed,
    // a dash gives airDashSpeed, and anything else gives 0.
    if (prevState == (carrying ? CharaCarryWalk : CharaWalk) && FrontHeld())
        speed = prop.airSpeed;
    else if (prevState == (carrying ? CharaCarryDash : CharaDash))
        speed = prop.airDashSpeed;
    const int32_t depth = DirHeld(DirUp) ? -prop.depthSpeed : DirHeld(DirDown) ? prop.depthSpeed : 0;
    StartAirborne(speed, depth);
    airHoldFrames = prop.jumpHoldFrames;
    // inWater still reflects the ground at take-off because StartAirborne leaves it alone. A hold
    // of 12 frames becomes 4 in water.
    if (!carrying && inWater)
        airHoldFrames /= 3;
    SetState(carrying ? CharaCarryJump : CharaJump);
}

bool CChara::UpdateAir(int32_t holdFrames, bool holdJump, bool steer)
{
    const CStage& st = match->stage;
    // 1, 2. Gravity, held off while the jump is held.
    ++airFrame;
    const int32_t oldVz = vz;
    // vz stays at jumpSpeed only while it has not dropped below it, airFrame is under holdFrames
    // and, with holdJump, Jump is still held. After that, gravity applies every frame. With vz
    // 100, gravity 64 and fallSpeedMin -200, vz goes 36, -28, -92, -156, then -200.
    if (vz < prop.jumpSpeed || airFrame >= holdFrames || (holdJump && !ButtonHeld(ButtonJump)))
        vz = ClampSpeed(std::max<int64_t>(int64_t(vz) - prop.gravity, prop.fallSpeedMin));
    // 3.
    const int32_t dz = AxisStep(vz, fracZ);
    // 4. Steering while falling.
    if (steer && vz < 0) {
        // The condition oldVz >= 0 with vz < 0 holds only on the frame the apex is passed, and
        // only then may the held direction turn the character.
        if (oldVz >= 0) {
            if (DirHeld(DirLeft))
                facing = 0;
            else if (DirHeld(DirRight))
                facing = 1;
            // vx is measured along the facing (dx is negated below for facing 0). Negating vx on a
            // turn therefore keeps the travel direction while the character turns around.
            if (facing != airFacing) {
                vx = -vx;
                RefreshSprites();
            }
        }
        // A running jump turned against its travel with Front held loses 5% of airSpeed per frame,
        // capped at 0, so it stops but never reverses. A standing jump still facing its take-off
        // way gains 10% per frame up to airSpeed. With airSpeed 500 these steps are 25 and 50.
        if (vx0 != 0) {
            if (facing != airFacing && FrontHeld())
                vx = ClampSpeed(std::min<int64_t>(
                    int64_t(vx) + kevra::DRoundToInt(static_cast<float>(prop.airSpeed) * 0.05f),
                    0));
        } else if (facing == airFacing && FrontHeld()) {
            vx = ClampSpeed(std::min<int64_t>(
                int64_t(vx) + kevra::DRoundToInt(static_cast<float>(prop.airSpeed) * 0.1f),
                prop.airSpeed));
        }
    }
    // 5.
    int32_t dx = AxisStep(vx, fracX);
    if (facing == 0)
        dx = -dx;
    const int32_t dDepth = AxisStep(vDepth, fracDepth);
    // 6. Steps.
    if (z > baseZ) {
        // Above the take-off height, the cell at that height arms a pending step. Flag 1 is set
        // for a right step unless flag 0 marks one as already used; flag 3 is set for a left step
        // unless flag 2 does.
        const uint32_t attr = st.GetCellAttr(x, y, baseZ);
        if ((attr & CellStepRight) && !stepFlags[0])
            stepFlags[1] = 1;
        else if ((attr & CellStepLeft) && !stepFlags[2])
            stepFlags[3] = 1;
    }
    int32_t step = 0;
    const bool high = int64_t(z) - baseZ > 24;
    if (stepFlags[1]) {
        // A pending right step gives +24 when moving right more than 24 above take-off, -24 when
        // moving left, and otherwise stays pending. Once applied, it marks itself used and clears
        // the left step's used mark. Left steps mirror this.
        step = dx > 0 && high ? 24 : dx < 0 ? -24 : 0;
        if (step != 0) {
            stepFlags[0] = 1;
            stepFlags[2] = 0;
            stepFlags[1] = 0;
        }
    } else if (stepFlags[3]) {
        step = dx < 0 && high ? 24 : dx > 0 ? -24 : 0;
        if (step != 0) {
            stepFlags[2] = 1;
            stepFlags[0] = 0;
            stepFlags[3] = 0;
        }
    }
    // 7. The move and its outcome.
    const int32_t oldZ = z;
    // A true result counts as touching down. The height is re-read, and CheckLanding may take over
    // (hazard or hop) before the landing state is chosen.
    if (stageMoveBody(st, x, y, z, baseZ, dx, dDepth, dz, step, true)) {
        st.GetHeight(x, y, z);
        onGround = 1;
        if (CheckLanding(CarriesPlayer()))
            return true;
        if (inWater) {
            SetState(CharaLand);
        } else if (state == CharaKnockedFromBehind || state == CharaKnockedFromFront) {
            SetState(hp <= 0 ? CharaKnockOut : CharaDown);
        } else if (state == CharaThrown) {
            // A thrown character loses 8 HP on landing, floored at 0. For example, 5 HP becomes 0,
            // which leads to CharaKnockOut.
            hp = std::max(0.0f, hp - 8.0f);
            SetState(hp <= 0 ? CharaKnockOut : CharaDown);
        } else if (state == CharaAirThrow || state == CharaAirPutDown || state == CharaCarryJump ||
                   state == CharaCarryStepHop) {
            SetState(CharaCarryLand);
        } else {
            SetState(CharaLand);
        }
        return true;
    }
    if (CheckHazards())
        return true;
    // If z did not change while rising, the rise was blocked. Setting vz to 0 puts it below a
    // positive jumpSpeed, so gravity acts from the next frame.
    if (z == oldZ && vz > 0)
        vz = 0;
    return false;
}

bool CChara::MoveOnGround(bool stopWhenReleased, bool wallBounce, bool useDashSpeed, bool roll, bool doubleSpeed,
                          bool depthAllowed, bool useCapturedDirs, int32_t speedLoss, bool carrying,
                          bool forwardOnlyWhileHeld)
{
    const CStage& st = match->stage;
    // 1.
    if (roll) {
        // A roll ignores every option except the captured directions: there is no stop on release,
        // no wall bounce, no depth option and no speed loss.
        stopWhenReleased = wallBounce = useDashSpeed = depthAllowed = carrying = forwardOnlyWhileHeld = false;
        useCapturedDirs = true;
        speedLoss = 0;
    }
    // 2. Directions.
    bool forward, back, up, down;
    if (IsAutoWalk()) {
        forward = true;
        back = up = down = false;
        noBodyBox = 1;
    } else if (useCapturedDirs) {
        forward = heldForward != 0;
        // Back is honoured only in a roll. Up and down come from the captured flags regardless of
        // depthAllowed.
        back = roll && heldBack != 0;
        up = heldUp != 0;
        down = heldDown != 0;
    } else {
        back = false;
        forward = forwardOnlyWhileHeld ? FrontHeld() : true;
        up = depthAllowed && DirHeld(DirUp);
        down = depthAllowed && DirHeld(DirDown);
    }
    // 3. Released.
    if (stopWhenReleased && !forward && (BackHeld() || (!DirHeld(DirUp) && !DirHeld(DirDown)))) {
        SetState(carrying ? CharaCarryStand : CharaStand);
        return true;
    }
    // 4. Speed.
    int32_t speed = roll ? kevra::DRoundToInt(static_cast<float>(prop.dashSpeed) * 1.25f)
                         : (useDashSpeed ? prop.dashSpeed : prop.walkSpeed);
    // speedLoss lowers the speed but never below 0. A roll uses 1.25 times dashSpeed, so 400
    // becomes 500.
    speed = static_cast<int32_t>(std::max<int64_t>(0, int64_t(speed) - speedLoss));
    const bool slow = (CellHere() & CellSlow) != 0;
    // 5. Across.
    int32_t dx = 0;
    if (forward || back) {
        // Doubling is done in 64 bits and capped at INT32_MAX before AxisStep clamps again. A slow
        // cell halves the speed, so 300 becomes 150.
        int64_t v = doubleSpeed ? 2 * int64_t(speed) : speed;
        if (slow)
            v = kevra::DRoundToInt(static_cast<float>(v) * 0.5f);
        dx = AxisStep(static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)), fracX);
        // Forward goes along the facing and back goes against it, so facing 1 with back gives a
        // negative dx.
        if ((forward && facing == 0) || (back && facing == 1))
            dx = -dx;
    } else {
        // With no input on this axis the remainder is dropped, so a fraction does not carry into
        // the next move. Depth does the same below.
        fracX = 0;
    }
    // 6. Depth.
    int32_t dy = 0;
    if (up || down) {
        int32_t v = roll ? speed : prop.depthSpeed;
        if (slow)
            v = kevra::DRoundToInt(static_cast<float>(v) * 0.5f);
        dy = AxisStep(v, fracDepth);
        if (up)
            dy = -dy;
    } else {
        fracDepth = 0;
    }
    // 7. The walk.
    const int32_t oldX = x;
    // A carrying character never grabs a ladder. Before the grab, the character is moved one row
    // against the depth move: +1 when dy is 0 or negative, -1 when positive.
    if (stageMovePoint(st, x, y, z, dx, dy, carrying)) {
        if (!carrying && (CellHere() & CellLadder)) {
            y += dy < 1 ? 1 : -1;
            SetState(CharaLadderGrab);
            return true;
        }
        st.GetHeight(x, y, z);
        if (CheckLanding(carrying))
            return true;
    }
    // 8.
    st.GetHeight(x, y, z);
    UpdateWater();
    // A blocked across move (dx not 0 but x unchanged) defers a bounce, so this call still returns
    // false.
    if (wallBounce && dx != 0 && x == oldX)
        SetDeferredState(CharaBounce);
    return false;
}

bool CChara::CheckLanding(bool carrying)
{
    // Hazards are checked first, even in the air; the cell tests below need ground.
    if (CheckHazards())
        return true;
    if (!onGround)
        return false;
    const uint32_t attr = CellHere();
    // A step met facing its way starts a hop now and returns true. Met from the other side, it
    // defers a bounce and returns false, as a spring does, so the caller goes on choosing its own
    // state.
    if (attr & CellStepRight) {
        if (facing == 1) {
            SetState(carrying ? CharaCarryStepHop : CharaStepHop);
            return true;
        }
        SetDeferredState(CharaBounce);
    } else if (attr & CellStepLeft) {
        if (facing == 0) {
            SetState(carrying ? CharaCarryStepHop : CharaStepHop);
            return true;
        }
        SetDeferredState(CharaBounce);
    } else if (attr & CellSpring) {
        SetDeferredState(CharaSpring);
        // Race area 4 shows the object that belongs to the spring here.
        if (match->stage.stageType == 1 && match->stage.currentArea == 4)
            match->stage.RevealObjectAt(x, y, z);
    }
    return false;
}

// Example: airSpeed 800, walkSpeed 512 and dashSpeed 1024 give 400. On a slow cell this halves to
// 200, which is then raised to 282.
int32_t CChara::BounceSpeed() const
{
    // Held to 282..kCharaMaxSpeed in floating point before rounding, so a
    // ratio beyond the int32 range or an infinite one (a dash speed of 0) is
    // the largest speed and minus infinity the smallest. NaN (0 / 0: no air or
    // walk speed over no dash speed) is the smallest too, as any zero
    // numerator over a dash speed gives. Inside the range the rounding is the
    // same as clamping after it (the bounds are whole numbers).
    float s = static_cast<float>(prop.airSpeed) * static_cast<float>(prop.walkSpeed) / static_cast<float>(prop.dashSpeed);
    if (CellHere() & CellSlow)
        s *= 0.5f;
    if (!(s > 282.0f))  // NaN too
        s = 282.0f;
    s = std::min(s, static_cast<float>(kCharaMaxSpeed));
    return kevra::DRoundToInt(s);
}

int32_t CChara::BrakeLoss() const {
    // The loss grows with frames in the state: frame 0 gives brakeDecel and frame 3 gives four
    // times that, held to the speed range.
    return ClampSpeed((int64_t(stateFrame) + 1) * prop.brakeDecel);
}

bool CChara::UpdateClimb()
{
    const CStage& st = match->stage;
    if (Finished()) {
        SetState(CharaLadderIdle);
        return true;
    }
    // The climb shares fracDepth as its remainder. When steps is 0, dir becomes -1 but the loop
    // does not run.
    int32_t steps = AxisStep(climbSpeed, fracDepth);
    const int32_t dir = steps > 0 ? 1 : -1;
    for (; steps != 0; steps -= dir) {
        // After one blocked step, the rest test the same cell, so the remainder of this frame's
        // climb is lost.
        if (st.GetCellAttr(x, y, z + dir) & kClimbSolid)
            continue;
        z += dir;
    }
    if (climbSpeed > 0) {
        // At the top of the ladder: up while the cell above is a ladder.
        const int64_t topRow = int64_t(z) - bodyBox.y;  // the body box's top as a height
        const int32_t top = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(topRow, INT32_MAX)));
        // Once the body's top row is no longer ladder, z rises while the cell above it is ladder,
        // at most 4096 times.
        if (!(st.GetCellAttr(x, y, top) & CellLadder))
            for (int guard = 0; guard < 4096 && (st.GetCellAttr(x, y, z + 1) & CellLadder); ++guard)
                ++z;
    }
    // Off the ladder, the character is set on the ground. CheckLanding may pick the next state,
    // and otherwise CharaLand is used; both paths return true.
    if (!(CellHere() & CellLadder)) {
        PlaceOnGroundHere();
        if (CheckLanding(false))
            return true;
        SetState(CharaLand);
        return true;
    }
    return false;
}

void CChara::UpdateWater()
{
    // Only a grounded character counts as in water, so any airborne call clears inWater. Entering
    // water restarts the bob and ripple counters.
    const bool water = onGround && (CellHere() & CellWater);
    if (water && !inWater) {
        bobPhase = 0;
        rippleCounter = 0;
    }
    inWater = water ? 1 : 0;
}

bool CChara::IsAutoWalk() const
{
    if (CellHere() & CellAutoWalk)
        return true;
    // Auto-walk applies when the player has a rank (0 or more) on any stage type but 4. This test
    // reads match->stageType, not stage.stageType.
    return match->rank[player & 3] >= 0 && match->stageType != 4;
}

void CChara::PlaceOnGroundHere()
{
    match->stage.GetHeight(x, y, z);
    onGround = 1;
}

bool CChara::ShadowPoint(int32_t& sx, int32_t& sy, int32_t& sz, int32_t& offset) const
{
    if (inWater && sinkFlag)
        return false;
    const CStage& st = match->stage;
    if (onGround) {
        sx = x;
        sy = y;
        sz = z;
        // On the ground, the shadow sits at the character and the offset is z.
        offset = z;
        return true;
    }
    const CStageArea* area = st.Current();
    if (!area)
        return false;
    // The scan starts at row y - baseZ (at least 0) and takes the first row with a non-negative
    // floor height. For example, y 300 and baseZ 40 start at row 260.
    for (int64_t r = std::max<int64_t>(int64_t(y) - baseZ, 0); r < area->height; ++r) {
        if (st.GetFloorHeight(x, static_cast<int32_t>(r)) < 0)
            continue;
        int32_t gy = static_cast<int32_t>(r), gz = 0;
        st.GetHeight(x, gy, gz);
        const uint32_t attr = st.GetCellAttr(x, gy, gz);
        // A hazard, goal or water cell at the first floor found gives no shadow; the scan does not
        // go further.
        if (attr & (CellHazard | CellGoal | CellHazardGround | CellGoalGround | CellWater))
            return false;
        sx = x;
        sy = gy;
        sz = gz;
        // The offset moves z by the row difference, so row 260 from y 300 gives z - 40.
        offset = static_cast<int32_t>(int64_t(z) + r - y);
        return true;
    }
    return false;
}
