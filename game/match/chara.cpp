// The character object: loading, the per-frame update with its state loop,
// and the enter and update actions of the 71 states.
#include "game/match/chara.h"

#include <cstdio>

#include "base/ddebuglog.h"
#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/match/match.h"
#include "game/match/netseam.h"

namespace {

// The carry states form one range in the state numbering, with CarryStepHop outside it.
bool IsCarryState(int32_t s) { return (s >= CharaCarryStand && s <= CharaCarryLand) || s == CharaCarryStepHop; }

}  // namespace

// One line per kind of data fault and process, so a damaged file cannot flood
// the log at 60 lines a second.
void charaLogOnce(uint32_t kind, const char* what, int32_t value)
{
    static uint32_t logged = 0;
    // Each kind owns one bit of the static mask, so only kinds 0 to 31 can ever be logged, and
    // each of them only once per process.
    if (kind >= 32 || (logged & (1u << kind)))
        return;
    logged |= 1u << kind;
    char line[160];
    // snprintf cuts a line that is too long at 159 characters, so a long text cannot overrun the
    // buffer.
    std::snprintf(line, sizeof line, "character: %s %d is out of range and is ignored\n", what, value);
    kevra::g_debugLog.Write(line);
}

// --- Loading ---

void CChara::Load(CMatch* m, int32_t p, int32_t id, float startHp, int32_t startKind)
{
    match = m;
    charaId = id;
    player = p;
    controller = m->GetController(p);
    hp = startHp;
    carriedKind = startKind;

    // The capacity is recorded next to the list it sizes and must match the 16 given to Create.
    scratchSet.lists[0].frames.Create(16);
    scratchCapacity[0] = 16;

    char folder[kSysPathSize];
    std::snprintf(folder, sizeof folder, "data/chara/%s", charaName(id));

    // The variant counts earlier players with the same character. If players 0 and 2 both use it,
    // player 2 looks for "img0_1" and falls back to the plain "img0" when that image is missing.
    int32_t variant = 0;
    for (int32_t j = 0; j < p; ++j)
        if (m->charaId[j] == id)
            ++variant;
    char name[kSysPathSize + 16];
    std::snprintf(name, sizeof name, "%s/img0_%d", folder, variant);
    if (!sysIsImageExist(name))
        std::snprintf(name, sizeof name, "%s/img0", folder);
    image = sysLoadImage(name);

    for (int t = 0; t < kCharaTracks; ++t)
        trackSprite[t] = sysCreateSprite(image, 0, 2);
    // Only track 0 goes into the world. Track 1 is connected to track 0, and track 2 to track 1,
    // so the first three tracks form a chain from the world down.
    m->AttachToWorld(trackSprite[0]);
    g_host.kstsConnectSprite(hostHandle(trackSprite[1]), hostHandle(trackSprite[0]));
    g_host.kstsConnectSprite(hostHandle(trackSprite[2]), hostHandle(trackSprite[1]));

    std::snprintf(name, sizeof name, "%s/special", folder);
    specialImage = sysLoadImage(name);

    // The property block must be loaded before the copies below and before any animation is set,
    // since Enter and the state updates read prop throughout.
    charaLoadProp(id, prop);
    maxHp = prop.maxHp;
    recoverAmount = prop.recoverAmount;
    recoverRatio = prop.recoverRatio;
    // The cut-in band is a 1 by 1 image filled with the character's four colour values, so it can
    // be stretched to any size.
    cutInBandImage = sysCreateImage(1, 1);
    g_host.kstsFillImage(hostHandle(cutInBandImage), prop.cutInColour[0], prop.cutInColour[1], prop.cutInColour[2],
                         prop.cutInColour[3]);

    PlaceAtStart(true, 0, 0);
}

// --- Small shared helpers ---

void CChara::SetState(int32_t s)
{
    // The enter action does not run here. It runs on the next pass of the state loop in Update,
    // where enterPending is cleared and Enter is called, and prevState lets that enter look at
    // where the character came from.
    prevState = state;
    state = s;
    enterPending = 1;
}

void CChara::SetDeferredState(int32_t s)
{
    // A deferred state is applied at step 4 of the next Update. A second call before then
    // overwrites the first, and a character in Goal or Out drops the request.
    deferredPending = 1;
    deferredState = s;
}

uint32_t CChara::CellHere() const { return match->stage.GetCellAttr(x, y, z); }

// The & 3 keeps the index within the four player slots.
int32_t CChara::PlayerStatus() const { return match->state[player & 3]; }

void CChara::PlaySe(int32_t n) const
{
    // Numbers outside the sound list play nothing. They are logged only when the list holds sounds
    // at all, so a match without sounds stays silent in the log too.
    if (n < 0 || n >= match->seGame.effectCount) {
        if (match->seGame.effectCount > 0)
            charaLogOnce(0, "sound effect", n);
        return;
    }
    match->seGame.Play(n);
}

void CChara::SpawnEffect(int32_t effect, int32_t ox, int32_t oy, float a, float b) const
{
    CEffectPoint point;
    point.x = ox;
    point.y = oy;
    match->effects.Spawn(effect, point, player, facing, a, b);
}

CChara* CChara::Other(int32_t i) const { return match->GetChara(i); }

void CChara::ReleaseAttackId()
{
    // An attackId of 0 means none is held, so the match is told only about a real one.
    if (attackId != 0)
        match->ForgetAttackId(attackId);
    attackId = 0;
}

void CChara::DropHeldItem()
{
    if (!HoldsItem())
        return;
    // The item slot is held - 4, following the held encoding. The drop height is the current z on
    // the ground and baseZ in the air.
    match->items.Drop(held - 4, facing, x, handX, y, z, -handY, onGround ? z : baseZ);
    held = -1;
}

void CChara::LetGoCarried()
{
    // Only a carried player is let go, and an item stays in the hand. carryUpdate is cleared in
    // either case.
    if (CarriesPlayer())
        held = -1;
    carryUpdate = 0;
}

bool CChara::NetRetired() const
{
    if (!match->netMode)
        return false;
    // Outside net play this is always false. In net play either a dead session or this player's
    // absence retires the character.
    return netSeamSessionDown() || !netSeamPlayerPresent(player);
}

// --- The frame ---

void CChara::Update()
{
    // 1. Net play: a player whose machine is gone retires.
    if (NetRetired() && state != CharaOut) {
        // The carry is dropped before Retire so the retiring character does not keep holding a
        // player.
        LetGoCarried();
        Retire();
    }

    // 2. Water: bobbing and ripples.
    UpdateWater();
    if (inWater && sinkFlag) {
        // The phase advances 0.1 per frame and wraps below 2π, giving a bob of about 63 frames
        // that is 3.5 times the sine, rounded.
        bobPhase += 0.1f;
        while (bobPhase >= 6.2831855f)
            bobPhase -= 6.2831855f;
        bobOffset = kevra::DRoundToInt(3.5f * angleSin(bobPhase));
        // The counter runs 0 to 29, so a ripple and its sound come every 30 frames. It is not
        // reset on leaving the water, so the count resumes where it stopped.
        if (rippleCounter == 0) {
            SpawnEffect(10, 0, 0, 1.0f, 0.0f);
            PlaySe(13);
        }
        rippleCounter = (rippleCounter + 1) % 30;
    } else {
        bobOffset = 0;
    }

    // 3. Back in view after falling out of it.
    if (PlayerStatus() == PlayerReturning) {
        const CStage& st = match->stage;
        bool inView = true;
        if (st.stageType != 4) {
            // The test runs in 64 bits. With scrollX -120 a body counts as back in view once x is
            // at least 70; battle stages (type 4) always count as in view.
            inView = int64_t(x) >= -50 - int64_t(st.scrollX);
            if (st.stageType == 1 && st.currentArea == 6)
                inView = inView && int64_t(y) - z - 100 <= 480 - int64_t(st.scrollY);
        }
        if (inView)
            match->ReturnToPlay(player);
    }

    // 4. A change requested from outside.
    if (state == CharaGoal || state == CharaOut)
        deferredPending = 0;
    // This applies the request directly rather than through SetState, with the same effect. Any
    // held item is dropped on every deferred change, while a carried player is kept when the new
    // state is itself a carry state.
    if (deferredPending) {
        prevState = state;
        state = deferredState;
        enterPending = 1;
        deferredPending = 0;
        if (HoldsItem())
            DropHeldItem();
        else if (CarriesPlayer() && !IsCarryState(state))
            LetGoCarried();
    }

    // 5.
    if (comboWindow != 0)
        --comboWindow;

    // 6. The state loop: each change runs the new state's enter and update
    // in the same frame.
    for (int32_t changes = 0;; ++changes) {
        // A state loop that keeps changing is cut off after kCharaMaxTransitions + 1 passes. It is
        // logged once, and the frame ends in whatever state it reached.
        if (changes > kCharaMaxTransitions) {
            charaLogOnce(1, "state changes in one frame, state", state);
            break;
        }
        // A while rather than an if, because an enter action may itself call SetState (ladder
        // grab, climb). The new state's enter then runs at once, before any update.
        while (enterPending) {
            enterPending = 0;
            // Starting from -1 means the increment below makes the first update of a new state see
            // stateFrame 0.
            stateFrame = -1;
            Enter();
        }
        ++stateFrame;
        // These are cleared on every pass, so each pass's update must set them again; values from
        // an earlier state in the same frame do not carry over.
        carryOffsetX = carryOffsetY = 0;
        carryUpdate = 0;
        noBodyBox = 0;
        TickAnimation();
        UpdateCutIn();
        // A true result means the update started a change or wants another pass. The loop then
        // runs again, with any pending enter first; false ends the frame.
        if (!UpdateState())
            break;
    }
}

// --- The state table ---

namespace {

// The damage an attack state deals (attackPower, set on entering).
enum class Power { None, Front, Back, ItemFront, ItemBack, Throw };

// The enter action of an attack, throw or put-down: its set, shown alone or
// over walking (2, 52) or dashing (4, 53) legs, whether it sinks in water,
// and its damage. The dashing variants force the captured forward on.
struct AttackEnter {
    // A legs value of -1 means the set is shown alone.
    int32_t state, legs, set;
    bool sink;
    Power power;
};

constexpr AttackEnter kAttackEnters[] = {
    {CharaUpAttack, -1, 24, false, Power::Front},           {CharaUpAttackWalk, 2, 24, false, Power::Front},
    {CharaUpAttackDash, 4, 24, false, Power::Front},        {CharaDownAttack, -1, 25, false, Power::Front},
    {CharaDownAttackWalk, 2, 25, false, Power::Front},      {CharaDownAttackDash, 4, 25, false, Power::Front},
    {CharaFrontAttack, -1, 26, false, Power::Front},        {CharaFrontAttackWalk, 2, 27, false, Power::Front},
    {CharaFrontAttackDash, 4, 27, false, Power::Front},     {CharaBackAttack, -1, 28, false, Power::Front},
    {CharaBackAttackWalk, 2, 29, false, Power::Front},      {CharaBackAttackDash, 4, 29, false, Power::Front},
    {CharaAirFrontAttack, -1, 32, false, Power::Front},     {CharaAirBackAttack, -1, 33, false, Power::Back},
    {CharaLadderAttack, -1, 34, false, Power::Front},       {CharaItemSwing, -1, 35, true, Power::ItemFront},
    {CharaItemSwingWalk, 2, 36, true, Power::ItemFront},    {CharaItemSwingDash, 4, 36, true, Power::ItemFront},
    {CharaThrow, -1, 55, false, Power::Throw},              {CharaThrowWalk, 52, 56, false, Power::Throw},
    {CharaThrowDash, 53, 56, false, Power::Throw},          {CharaAirThrow, -1, 57, false, Power::Throw},
    {CharaPutDown, -1, 58, false, Power::None},             {CharaPutDownWalk, 52, 59, false, Power::None},
    {CharaPutDownDash, 53, 59, false, Power::None},         {CharaAirPutDown, -1, 60, false, Power::None},
    {CharaItemBackSwing, -1, 37, true, Power::ItemBack},    {CharaItemBackSwingWalk, 2, 38, true, Power::ItemBack},
    {CharaItemBackSwingDash, 4, 38, true, Power::ItemBack}, {CharaAirItemSwing, -1, 39, false, Power::ItemFront},
    {CharaAirItemBackSwing, -1, 40, false, Power::ItemBack},
};

// A linear search over the table. nullptr sends the state on to the switch in Enter.
const AttackEnter* AttackEnterOf(int32_t state)
{
    for (const AttackEnter& a : kAttackEnters)
        if (a.state == state)
            return &a;
    return nullptr;
}

}  // namespace

void CChara::Enter()
{
    const bool item = HoldsItem();
    if (const AttackEnter* a = AttackEnterOf(state)) {
        // The dashing variants force heldForward on, so the dash move keeps going forward through
        // the attack.
        if (a->legs == 4 || a->legs == 53)
            heldForward = 1;
        if (a->legs < 0)
            SetAnimation(a->set, a->sink);
        else
            StartBlend(a->legs, a->set, a->sink);
        float factor = 0;
        if (item) {
            // The slot index is masked to 0 to 63. An item kind outside the kind table leaves the
            // factor at 0, so an item swing with it deals no damage. For example, factor 1.5 with
            // itemPowerFront 10 gives 15.
            const int32_t k = match->items.slots[(held - 4) & 63].kind;
            if (k >= 0 && k < kItemKinds)
                factor = match->items.kinds[k].powerFactor;
        }
        switch (a->power) {
        case Power::Front:
            attackPower = prop.powerFront;
            break;
        case Power::Back:
            attackPower = prop.powerBack;
            break;
        case Power::ItemFront:
            attackPower = factor * prop.itemPowerFront;
            break;
        case Power::ItemBack:
            attackPower = factor * prop.itemPowerBack;
            break;
        case Power::Throw:
            // A throw's damage ignores the item factor and is always eight times itemPowerFront.
            attackPower = prop.itemPowerFront * 8;
            break;
        case Power::None:
            // A put-down leaves attackPower as it was.
            break;
        }
        // Table states return here, so none of the switch cases below run for them.
        return;
    }
    switch (state) {
    case CharaStand:
        SetAnimation(item ? 1 : 0, true);
        break;
    case CharaWalk:
        SetAnimation(item ? 3 : 2, true);
        break;
    case CharaDash:
        SetAnimation(item ? 5 : 4, false);
        break;
    case CharaBrake:
        SetAnimation(6, false);
        break;
    case CharaJumpSquat:
        SetAnimation(9, true);
        break;
    case CharaJump:
        SetAnimation(10, false);
        break;
    case CharaLand:
        // Landing in water uses the sinking set 15 and lets go of a carried player.
        if (inWater) {
            SetAnimation(15, true);
            LetGoCarried();
        } else {
            SetAnimation(prevState == CharaAirBackAttack || prevState == CharaClimb ? 14 : 13, false);
        }
        break;
    case CharaDown:
        // After a throw the struggle counter is not refilled, so a thrown character keeps whatever
        // struggle it had left.
        if (prevState != CharaThrown)
            struggle = prop.downTime;
        SetAnimation(prevState == CharaKnockedFromFront ? 17 : 16, false);
        break;
    case CharaCarried:
        SetAnimation(18, false);
        break;
    case CharaGetUp:
        // The directions held at this moment are captured for the whole get-up.
        heldForward = FrontHeld();
        heldBack = BackHeld();
        heldUp = DirHeld(DirUp);
        heldDown = DirHeld(DirDown);
        SetAnimation(22, false);
        break;
    case CharaEscape: {
        SetAnimation(23, false);
        // The ground height under the body is saved and put back, so StartAirborne's change to
        // baseZ is undone.
        const int32_t keep = baseZ;
        StartAirborne(BackHeld() ? -prop.walkSpeed : prop.walkSpeed,
                      DirHeld(DirUp) ? -prop.depthSpeed : DirHeld(DirDown) ? prop.depthSpeed : 0);
        baseZ = keep;
        break;
    }
    case CharaThrown: {
        SetAnimation(21, false);
        // The thrower cannot be hit by the body it threw, and the thrown body hits others for 8.
        noHitPlayer = throwerIndex;
        attackPower = 8.0f;
        const int32_t keep = baseZ;
        StartAirborne(prop.walkSpeed, 0);
        baseZ = keep;
        break;
    }
    case CharaHitBehind:
        // The combo window opens for 120 frames and counts down once per Update at step 5.
        comboWindow = 120;
        SetAnimation(41, false);
        break;
    case CharaHitFront:
        comboWindow = 120;
        SetAnimation(43, false);
        break;
    case CharaKnockedFromBehind:
        SetAnimation(45, false);
        StartAirborne(prop.knockSpeed, 0);
        break;
    case CharaKnockedFromFront:
        SetAnimation(46, false);
        StartAirborne(-prop.knockSpeed, 0);
        break;
    case CharaLadderGrab:
        // When the cell one above is ladder, the character steps up one and starts climbing at
        // once. The SetState makes the while loop in Update run Climb's enter in this same frame.
        if (match->stage.GetCellAttr(x, y, z + 1) & CellLadder) {
            ++z;
            StartAirborne(0, 0);
            SetState(CharaClimb);
        } else {
            SetAnimation(47, false);
        }
        break;
    case CharaLadderIdle:
        SetAnimation(48, false);
        break;
    case CharaClimb:
        if (DirHeld(DirUp))
            climbSpeed = prop.depthSpeed;
        else if (DirHeld(DirDown))
            climbSpeed = -prop.depthSpeed;
        else {
            // With neither up nor down held, Climb hands over to LadderIdle before any animation
            // is set.
            SetState(CharaLadderIdle);
            break;
        }
        SetAnimation(49, false);
        break;
    case CharaGrab:
        SetAnimation(50, false);
        break;
    case CharaCarryStand:
        SetAnimation(51, false);
        break;
    case CharaCarryWalk:
        SetAnimation(52, false);
        break;
    case CharaCarryDash:
        SetAnimation(53, false);
        break;
    case CharaCarryBrake:
        SetAnimation(54, false);
        break;
    case CharaCarryJumpSquat:
        SetAnimation(61, false);
        break;
    case CharaCarryJump:
        SetAnimation(62, false);
        break;
    case CharaCarryLand:
        SetAnimation(65, false);
        break;
    case CharaStepHop:
        SetAnimation(10, false);
        // Coming from the carried hop, the character is already airborne, so the jump is not
        // started a second time.
        if (prevState != CharaCarryStepHop)
            StartAirborne(prop.airSpeed, 0);
        PlaySe(16);
        break;
    case CharaCarryStepHop:
        SetAnimation(62, false);
        StartAirborne(prop.airSpeed, 0);
        break;
    case CharaBounce:
        SetAnimation(7, false);
        StartAirborne(-BounceSpeed(), 0);
        break;
    case CharaGoal:
        SetAnimation(66, false);
        break;
    case CharaOut:
        SetAnimation(67, false);
        break;
    case CharaSpring:
        SetAnimation(8, false);
        StartAirborne(BounceSpeed(), 0);
        break;
    case CharaItemSpecial:
        EnterItemSpecial();
        break;
    case CharaHitBehind2:
        SetAnimation(42, false);
        break;
    case CharaHitFront2:
        SetAnimation(44, false);
        break;
    case CharaKnockOut:
        SetAnimation(prevState == CharaKnockedFromFront || prevState == CharaBounce ? 72 : 71, false);
        break;
    case CharaWait:
        SetAnimation(67, false);
        break;
    case CharaBattleBackAttack:
        SetAnimation(prevState == CharaDash ? 31 : 30, false);
        attackPower = prop.powerBack;
        break;
    case CharaOwnSpecial:
        EnterOwnSpecial();
        break;
    default:
        // Not a state: stand.
        charaLogOnce(2, "state", state);
        state = CharaStand;
        SetAnimation(0, true);
        break;
    }
}

bool CChara::UpdateState()
{
    // Attacks, throws and put-downs over walking or dashing legs: the move in
    // the captured directions, then the plain state with the legs in step.
    auto legsAttack = [this](bool dash, bool carrying, int32_t back, int32_t mask) {
        // The move runs in the captured directions first. When the attack finishes, skipTicks
        // carries the legs' time plus one cycle into the plain state so the walk or dash legs stay
        // in step. Until then, a nonzero mask lets input cut the attack short.
        if (MoveOnGround(false, dash, dash, false, false, false, true, 0, carrying, false))
            return true;
        if (Finished()) {
            skipTicks = legTime + CycleTicks();
            SetState(back);
            return true;
        }
        return mask != 0 && CheckInput(mask);
    };
    auto walkAttack = [&](int32_t back, int32_t mask) { return legsAttack(false, false, back, mask); };
    auto dashAttack = [&](int32_t back, int32_t mask) { return legsAttack(true, false, back, mask); };
    auto carryMove = [&](bool dash, int32_t back, int32_t mask) { return legsAttack(dash, true, back, mask); };
    auto finishedOr = [this](int32_t next, int32_t mask) {
        if (Finished()) {
            SetState(next);
            return true;
        }
        return mask != 0 && CheckInput(mask);
    };
    auto airMove = [this]() { return UpdateAir(0, false, false); };
    // Rise, apex and fall pictures of the jumps.
    auto airPicture = [this](int32_t apex, int32_t fall) {
        // Below -apexBand the fall set is shown, and within the band the apex set. At apexBand or
        // above the current set stays; with apexBand 2, vz -3 falls, 0 is the apex and 2 keeps
        // rising. A set is only restarted when it is not already showing.
        if (vz < -prop.apexBand) {
            if (animSet != &prop.animSet[fall])
                SetAnimation(fall, false);
        } else if (vz < prop.apexBand && vz > -prop.apexBand) {
            if (animSet != &prop.animSet[apex])
                SetAnimation(apex, false);
        }
    };

    switch (state) {
    case CharaStand:
        // In a battle before the start, a standing character reads no input at all.
        if (match->stageType == 4 && !match->raceStarted)
            return false;
        return CheckInput(0x81F);
    case CharaWalk:
        // Under auto-walk a character facing left is turned right and re-enters the walk, and the
        // input read is skipped.
        if (IsAutoWalk()) {
            if (facing == 0) {
                facing = 1;
                SetState(CharaWalk);
                return true;
            }
        } else if (CheckInput(0x1E)) {
            return true;
        }
        if (MoveOnGround(true, false, false, false, false, true, false, 0, false, true))
            return true;
        return CheckInput(0x800);
    case CharaDash:
        if (IsAutoWalk()) {
            if (facing == 0) {
                facing = 1;
                SetState(CharaDash);
                return true;
            }
        } else {
            if (CheckInput(0x1C))
                return true;
            // Holding back while dashing brakes instead.
            if (BackHeld()) {
                SetState(CharaBrake);
                return true;
            }
        }
        if (MoveOnGround(false, true, true, false, false, true, false, 0, false, false))
            return true;
        return CheckInput(0x800);
    case CharaBrake:
        if (Finished()) {
            SetState(CharaStand);
            return true;
        }
        // The brake slows by BrakeLoss until its animation ends, then the character stands.
        if (MoveOnGround(false, false, false, false, false, false, false, BrakeLoss(), false,
                         false))
            return true;
        return CheckInput(0x800);
    case CharaJumpSquat:
        if (Finished()) {
            StartJump(false);
            return true;
        }
        return CheckInput(0x800);
    case CharaJump:
        if (CheckInput(0x8))
            return true;
        // airHoldFrames is passed so UpdateAir can take how long the jump is held.
        if (UpdateAir(airHoldFrames, true, true))
            return true;
        airPicture(11, 12);
        return CheckInput(0x800);
    case CharaLand:
        return finishedOr(CharaStand, 0x800);
    case CharaDown:
    case CharaCarried:
        // Down and Carried both leave only by struggling.
        return Struggle();
    case CharaGetUp:
        if (MoveOnGround(false, false, false, true, false, false, true, 0, false, false))
            return true;
        return finishedOr(CharaStand, 0);
    case CharaEscape:
        if (CheckInput(0x8))
            return true;
        return airMove();
    case CharaThrown:
        return airMove();
    case CharaUpAttack:
    case CharaDownAttack:
    case CharaFrontAttack:
    case CharaBackAttack:
        return finishedOr(CharaStand, 0);
    case CharaUpAttackWalk:
    case CharaDownAttackWalk:
    case CharaFrontAttackWalk:
    case CharaBackAttackWalk:
        return walkAttack(CharaWalk, 0);
    case CharaUpAttackDash:
    case CharaDownAttackDash:
    case CharaFrontAttackDash:
    case CharaBackAttackDash:
        return dashAttack(CharaDash, 0);
    case CharaAirFrontAttack:
    case CharaAirBackAttack:
        return airMove();
    case CharaLadderAttack:
        return finishedOr(CharaLadderIdle, 0);
    case CharaItemSwing:
        return finishedOr(CharaStand, 0x1800);
    case CharaItemSwingWalk:
        return walkAttack(CharaWalk, 0x1800);
    case CharaItemSwingDash:
        return dashAttack(CharaDash, 0x1800);
    case CharaHitBehind:
    case CharaHitFront:
    case CharaHitBehind2:
    case CharaHitFront2:
        return finishedOr(CharaStand, 0x800);
    case CharaKnockedFromBehind:
    case CharaKnockedFromFront:
        return airMove();
    case CharaLadderGrab:
        if (Finished()) {
            // The climb picture's first frame gives the height to rise. With a second list the
            // height is that list's body-box y plus the first list's attach y, e.g. 20 + 5 gives
            // top 25 and z rises by 24. An empty set rises by -1.
            const CCharaAnimSet& climb = prop.animSet[49];
            int32_t top = 0;
            if (climb.lists[0].count > 0) {
                top = climb.lists[0].frames[0].bodyBox.y;
                if (climb.lists[1].count > 0)
                    top = climb.lists[1].frames[0].bodyBox.y + climb.lists[0].frames[0].attach.y;
            }
            z += top - 1;
            StartAirborne(0, 0);
            SetState(CharaClimb);
            return true;
        }
        // Until the grab animation ends, no input is read.
        return false;
    case CharaLadderIdle:
        if (CheckInput(0x8))
            return true;
        // A fresh press of up or down, not a held one, starts the climb from idle.
        if (DirPressed(DirUp) || DirPressed(DirDown)) {
            SetState(CharaClimb);
            return true;
        }
        return CheckInput(0x800);
    case CharaClimb:
        if (CheckInput(0x8))
            return true;
        return UpdateClimb();
    case CharaGrab:
        // Only a grab out of a dash slides on, carrying as the grab result decides.
        if (prevState == CharaDash &&
            MoveOnGround(false, false, false, false, false, false, false, 0, CarriesPlayer(), false))
            return true;
        if (Finished()) {
            if (HoldsItem())
                PlaySe(19);
            // A finished grab returns to a dash after a dashing grab and to standing otherwise,
            // taking the carry version when a player is now held. Sound 19 marks an item picked
            // up.
            if (prevState == CharaDash)
                SetState(CarriesPlayer() ? CharaCarryDash : CharaDash);
            else
                SetState(CarriesPlayer() ? CharaCarryStand : CharaStand);
            return true;
        }
        return false;
    case CharaCarryStand:
        return CheckInput(0x7A0);
    case CharaCarryWalk:
        if (CheckInput(0x20))
            return true;
        if (IsAutoWalk()) {
            if (facing == 0) {
                facing = 1;
                SetState(CharaCarryWalk);
                return true;
            }
        } else if (CheckInput(0x700)) {
            return true;
        }
        // Under auto-walk the carry walk goes through the move without the 0x700 input read.
        return MoveOnGround(true, false, false, false, false, true, false, 0, true, true);
    case CharaCarryDash:
        if (CheckInput(0x20))
            return true;
        if (IsAutoWalk()) {
            if (facing == 0) {
                facing = 1;
                SetState(CharaCarryDash);
                return true;
            }
        } else {
            if (CheckInput(0x600))
                return true;
            if (BackHeld()) {
                SetState(CharaCarryBrake);
                return true;
            }
        }
        return MoveOnGround(false, true, true, false, false, true, false, 0, true, false);
    case CharaCarryBrake:
        if (Finished()) {
            SetState(CharaCarryStand);
            return true;
        }
        if (MoveOnGround(false, false, false, false, false, false, false, BrakeLoss(), true, false))
            return true;
        return CheckInput(0x20);
    case CharaThrow:
        return finishedOr(CharaCarryStand, 0x20);
    case CharaThrowWalk:
        return carryMove(false, CharaCarryWalk, 0x20);
    case CharaThrowDash:
        return carryMove(true, CharaCarryDash, 0x20);
    case CharaAirThrow:
        if (airMove())
            return true;
        return CheckInput(0x20);
    case CharaPutDown:
        return finishedOr(CharaStand, 0x40);
    case CharaPutDownWalk:
        return carryMove(false, CharaWalk, 0x40);
    case CharaPutDownDash:
        return carryMove(true, CharaDash, 0x40);
    case CharaAirPutDown:
        if (airMove())
            return true;
        return CheckInput(0x40);
    case CharaCarryJumpSquat:
        if (CheckInput(0x20))
            return true;
        if (Finished()) {
            StartJump(true);
            return true;
        }
        return false;
    case CharaCarryJump:
        if (CheckInput(0x420))
            return true;
        if (UpdateAir(airHoldFrames, true, true))
            return true;
        airPicture(63, 64);
        return false;
    case CharaCarryLand:
        return finishedOr(CharaCarryStand, 0x20);
    case CharaStepHop:
        if (airMove())
            return true;
        airPicture(11, 12);
        return CheckInput(0x800);
    case CharaCarryStepHop:
        if (CheckInput(0x20))
            return true;
        if (airMove())
            return true;
        airPicture(63, 64);
        return false;
    case CharaBounce:
    case CharaSpring:
        if (airMove())
            return true;
        return CheckInput(0x800);
    case CharaItemBackSwing:
        return finishedOr(CharaStand, 0x800);
    case CharaItemBackSwingWalk:
        return walkAttack(CharaWalk, 0x800);
    case CharaItemBackSwingDash:
        return dashAttack(CharaDash, 0x800);
    case CharaAirItemSwing:
        if (airMove())
            return true;
        return CheckInput(0x1800);
    case CharaAirItemBackSwing:
        if (airMove())
            return true;
        return CheckInput(0x800);
    case CharaGoal:
    case CharaOut:
        return false;
    case CharaItemSpecial:
        return UpdateItemSpecial();
    case CharaKnockOut:
        return UpdateKnockOut();
    case CharaWait:
        // stateFrame is 0 on the first update, so Wait lasts waitFrames + 1 updates.
        if (stateFrame >= waitFrames) {
            SetState(CharaStand);
            return true;
        }
        return false;
    case CharaBattleBackAttack:
        // After a dash it brakes as Brake does: the walk speed less the
        // growing loss (braking is that one move, in Brake and CarryBrake too).
        if (prevState == CharaDash && MoveOnGround(false, false, false, false, false, false, false,
                                                   BrakeLoss(), false, false))
            return true;
        return finishedOr(CharaStand, 0);
    case CharaOwnSpecial:
        return UpdateOwnSpecial();
    default:
        // Any other state, including one reached without an entry here, ends the frame.
        return false;
    }
}
