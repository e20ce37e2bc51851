// Character input: the categories of CheckInput in their order of priority
// (carrying, auto-walk, grabs, attacks and throws, jump, dash, walk, the held
// item), carrying another player, struggling free, the two special moves and
// the special move's cut-in.
#include <algorithm>

#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/match/chara.h"
#include "game/match/match.h"

namespace {

bool AnyButtonPressed(const CChara& c)
{
    // Every button index is scanned, so any single press counts.
    for (int32_t b = 0; b < kButtonCount; ++b)
        if (c.ButtonPressed(b))
            return true;
    return false;
}

bool Empty(const CHitBox& b) { return b.w == 0 || b.h == 0; }

// Computing in int64 keeps the difference exact even for extreme coordinates, such as INT32_MAX
// and -1, which would overflow in int32.
int64_t AbsDiff(int32_t a, int32_t b) { return a > b ? int64_t(a) - b : int64_t(b) - a; }

}  // namespace

// Who carries player p (-1 for nobody).
static int32_t CarrierOf(const CMatch& m, int32_t p)
{
    // Only indices 0-3 are players. Items are held as slot + 4, so an item holder never matches a
    // player index here.
    for (int32_t i = 0; i < 4; ++i) {
        const CChara* c = m.GetChara(i);
        if (c && i != p && c->held == p)
            return i;
    }
    return -1;
}

// Categories are tried in priority order. The first one that changes state returns true, and later
// ones are skipped. Categories 9 and 10 only move the held item or its box and never return true,
// so a call ending in false changed no state.
bool CChara::CheckInput(int32_t mask)
{
    CItemManager& items = match->items;
    const bool front = ButtonPressed(ButtonFront), back = ButtonPressed(ButtonBack);
    const bool special = ButtonPressed(ButtonSpecial);

    // 1. Carrying with nothing carried: back to the plain state.
    if (mask & InputCarryKeep) {
        if (!CarriesPlayer()) {
            // Once the carried player is gone, each carry state drops to its plain counterpart;
            // any carry state not listed here falls back to CharaStand.
            const int32_t next = state == CharaCarryDash                             ? CharaDash
                                 : state == CharaAirThrow || state == CharaCarryJump ? CharaJump
                                 : state == CharaCarryLand                           ? CharaLand
                                 : state == CharaCarryStepHop                        ? CharaStepHop
                                                                                     : CharaStand;
            SetState(next);
            return true;
        }
        carryUpdate = 1;
    }
    // 2.
    if ((mask & InputCarryUpdate) && CarriesPlayer())
        carryUpdate = 1;
    // 3. Auto-walk takes over walking.
    if ((mask & (InputWalk | InputCarryWalk)) && IsAutoWalk()) {
        facing = 1;
        SetState(mask & InputCarryWalk ? CharaCarryWalk : CharaWalk);
        return true;
    }
    // 4. Grab a player or an item (not while carried: two players holding
    // each other would lift each other for ever).
    const CHitBox source = GetBodyBox();
    // A grab needs a press of front, back or special, a non-empty body box, an empty hand and no
    // carrier, and it is refused in water.
    if ((mask & InputGrab) && !inWater && (front || back || special) && !Empty(source) && held < 0 &&
        CarrierOf(*match, player) < 0) {
        for (int32_t i = 0; i < 4; ++i) {
            const CChara* o = Other(i);
            // Players already being carried are skipped, as are those more than 16 apart in y.
            // This keeps a carried player from being grabbed a second time.
            if (i == player || !o || CarrierOf(*match, i) >= 0 || Empty(o->grabBox) || AbsDiff(o->y, y) > 16)
                continue;
            // Both boxes are placed at x and y - z, so height above the floor shifts a box in
            // screen space.
            if (boxIntersect(source, o->grabBox, x, y - z, o->x, o->y - o->z)) {
                held = i;
                SetState(CharaGrab);
                return true;
            }
        }
        // The loop stops at activeCount and at kItemSlots, and a stored slot outside
        // 0..kItemSlots-1 is skipped. A bad order entry therefore never indexes slots.
        for (int32_t k = 0; k < items.activeCount && k < kItemSlots; ++k) {
            const int32_t slot = items.order[k];
            if (slot < 0 || slot >= kItemSlots)
                continue;
            const ItemSlot& s = items.slots[slot];
            const CHitBox box = items.GetHitBox(slot);
            if (s.state != 0 || Empty(box) || AbsDiff(s.y, y) > 16)
                continue;
            if (boxIntersect(source, box, x, y - z, s.x, s.y - s.z)) {
                // In held, 0-3 means a player, slot + 4 means an item, and -1 means an empty hand.
                held = slot + 4;
                items.Hold(slot, player);
                SetState(CharaGrab);
                return true;
            }
        }
    }
    // 5. Attacks, throws and put-downs.
    if (mask & (InputAttack | InputCarryThrow)) {
        heldForward = FrontHeld();
        heldUp = DirHeld(DirUp);
        heldDown = DirHeld(DirDown);
        const bool up = heldUp != 0, down = heldDown != 0;
        const bool afterWalk = state == CharaWalk || state == CharaCarryWalk;
        const bool afterDash = state == CharaDash || state == CharaCarryDash;
        // Standing, walking or dashing variant of an attack.
        auto variant = [&](int32_t walk, int32_t dash, int32_t stand) {
            const int32_t s = afterWalk ? walk : afterDash ? dash : stand;
            // A standing variant starts its animation from tick 0. A walking or dashing variant
            // skips CycleTicks() ticks, so it continues from where the walk or dash cycle had
            // reached.
            skipTicks = s == stand ? 0 : CycleTicks();
            SetState(s);
            return true;
        };
        // The carry throw is checked before attacks. A player who is carrying therefore throws or
        // puts down rather than attacking when both mask bits are set.
        if (mask & InputCarryThrow) {
            if (!onGround) {
                if (front || special) {
                    SetState(CharaAirThrow);
                    return true;
                }
                if (back) {
                    SetState(CharaAirPutDown);
                    return true;
                }
            } else {
                if (front || special)
                    return variant(CharaThrowWalk, CharaThrowDash, CharaThrow);
                if (back)
                    return variant(CharaPutDownWalk, CharaPutDownDash, CharaPutDown);
            }
        }
        if ((mask & InputAttack) && onGround) {
            // The own-item special needs the table's ownSpecial flag and a held item whose owner
            // equals this charaId. It is also refused in water.
            if (special && charaTable[charaIndexOf(charaId)].ownSpecial && !inWater && HoldsItem() &&
                items.Owner(held - 4) == charaId) {
                SetState(CharaItemSpecial);
                return true;
            }
            if (special && battleMode && !inWater && HasOwnSpecial()) {
                SetState(CharaOwnSpecial);
                return true;
            }
            if (front || special) {
                if (HoldsItem())
                    return variant(CharaItemSwingWalk, CharaItemSwingDash, CharaItemSwing);
                if (inWater) {
                    // In water no attack state is set; only skipTicks is cleared, and control
                    // falls through to the jump, dash and walk checks.
                    skipTicks = 0;
                } else if (!battleMode && up) {
                    return variant(CharaUpAttackWalk, CharaUpAttackDash, CharaUpAttack);
                } else if (!battleMode && down) {
                    return variant(CharaDownAttackWalk, CharaDownAttackDash, CharaDownAttack);
                } else {
                    return variant(CharaFrontAttackWalk, CharaFrontAttackDash, CharaFrontAttack);
                }
            } else if (back) {
                if (HoldsItem())
                    return variant(CharaItemBackSwingWalk, CharaItemBackSwingDash, CharaItemBackSwing);
                if (inWater) {
                    skipTicks = 0;
                } else if (battleMode) {
                    // Not a standing variant: the back attack starts as far
                    // into its cycle as the walk or dash had come.
                    skipTicks = CycleTicks();
                    SetState(CharaBattleBackAttack);
                    return true;
                } else if (up) {
                    return variant(CharaUpAttackWalk, CharaUpAttackDash, CharaUpAttack);
                } else if (down) {
                    return variant(CharaDownAttackWalk, CharaDownAttackDash, CharaDownAttack);
                } else {
                    return variant(CharaBackAttackWalk, CharaBackAttackDash, CharaBackAttack);
                }
            }
        } else if ((mask & InputAttack) && !(state >= CharaLadderGrab && state <= CharaClimb)) {
            if (front || special) {
                SetState(HoldsItem() ? CharaAirItemSwing : CharaAirFrontAttack);
                return true;
            }
            if (back) {
                SetState(HoldsItem() ? CharaAirItemBackSwing : CharaAirBackAttack);
                return true;
            }
        }
    }
    // 6. Jump.
    if ((mask & (InputJump | InputCarryJump)) && ButtonPressed(ButtonJump) && !IsAutoWalk()) {
        SetState(mask & InputCarryJump ? CharaCarryJumpSquat : CharaJumpSquat);
        return true;
    }
    // 7. Dash.
    if ((mask & (InputDash | InputCarryDash)) && !inWater &&
        (DirPressed(DirDashLeft) || DirPressed(DirDashRight))) {
        // Left, then right: right wins when both came in one frame.
        facing = DirPressed(DirDashRight) ? 1 : 0;
        SetState(mask & InputCarryDash ? CharaCarryDash : CharaDash);
        return true;
    }
    // 8. Walk.
    if (mask & (InputWalk | InputCarryWalk)) {
        bool walk = true;
        // Left wins when left and right are held together. Up or down alone walks but keeps the
        // current facing.
        if (DirHeld(DirLeft))
            facing = 0;
        else if (DirHeld(DirRight))
            facing = 1;
        else
            walk = DirHeld(DirUp) || DirHeld(DirDown);
        if (walk) {
            SetState(mask & InputCarryWalk ? CharaCarryWalk : CharaWalk);
            return true;
        }
    }
    // 9. The held item: thrown on a release frame, else in the hand.
    if ((mask & InputHeldItem) && HoldsItem()) {
        const int32_t slot = held - 4;
        // A negative hand frame releases the item. It is thrown from the hand, with the floor
        // height taken as z on the ground and baseZ in the air, and the hand is then emptied.
        if (handFrame < 0) {
            items.Throw(slot, facing, x, handX, y, z, -handY, onGround ? z : baseZ);
            held = -1;
        } else {
            int32_t frame = handFrame;
            // A frame beyond the item's frames is logged once, and the item keeps its current
            // frame.
            if (frame >= kItemFrames) {
                charaLogOnce(4, "hand frame", frame);
                frame = items.slots[slot & 63].frame;
            }
            items.FollowHand(slot, facing, x + handX, y, z - handY, frame, bobOffset);
        }
    }
    // 10. The held item's box is the attack box.
    if ((mask & InputItemBox) && HoldsItem() && !Empty(attackBox)) {
        // The item's box is shifted by the hand offset. It replaces attackBox only on frames whose
        // own attack box is non-empty.
        CHitBox box = items.GetHitBox(held - 4);
        box.x += handX;
        box.y += handY;
        attackBox = box;
    }
    return false;
}

void CChara::UpdateCarried(CChara& carrier)
{
    // A carried player is lifted into Carried, whose struggle ends the carry
    // with a fall to the carrier's floor. One lying down keeps its struggle;
    // one grabbed in any other state (standing, hit, in the air: the grab
    // tests only the grab box) has none left and slips free at once. Left in
    // its own state it would act from the carrier's hand and, once let go
    // otherwise than by a throw, stand in the air at the hand's height.
    // Goal, Out and KnockOut keep their state and follow.
    if (state != CharaCarried && state != CharaGoal && state != CharaOut && state != CharaKnockOut) {
        if (state != CharaDown)
            struggle = 0;
        SetDeferredState(CharaCarried);
        StartAirborne(0, 0);
        return;
    }
    x = carrier.x;
    y = carrier.y;
    // The carried player takes the carrier's position raised by handY. Its floor is the carrier's
    // z when the carrier stands, and the carrier's baseZ in the air.
    z = carrier.z - carrier.handY;
    facing = carrier.facing;
    carryOffsetX = -carrier.handX;
    carryOffsetY = 0;
    baseZ = carrier.onGround ? carrier.z : carrier.baseZ;
    const int32_t pose = carrier.handFrame;
    // Poses 0-2 select animation sets 18-20.
    if (pose >= 0 && pose <= 2) {
        // A pose set starts when the hand frame moves to it (entering Carried
        // started set 18); otherwise it plays on, its sprites redrawn with the
        // facing the carrier has now.
        const CCharaAnimSet* set = &prop.animSet[18 + pose];
        if (animSet != set)
            SetAnimation(set, false);
        else
            RefreshSprites();
    } else if (pose == -1) {
        // The carrier's hold is cleared only if it still points at this player, which leaves a
        // hold on someone else intact.
        if (carrier.held == player) {
            carrier.held = -1;
            carrier.carryUpdate = 0;
        }
        carryOffsetX = 0;
        SetDeferredState(CharaThrown);
        throwerIndex = carrier.player;
        SetAnimation(20, false);
    } else {
        // Any other pose is logged once, and the current animation keeps ticking.
        charaLogOnce(5, "carried pose", pose);
    }
    TickAnimation();
}

// Returns true when the state changed. Each call takes 1 from struggle, and a frame with any
// button pressed takes 3 more: starting at 10, three pressed frames go 10, 6, 2, 0 and break free.
bool CChara::Struggle()
{
    const int32_t carrier = CarrierOf(*match, player);
    if (state == CharaCarried && carrier < 0) {
        SetState(CharaEscape);
        return true;
    }
    struggle = std::max(0, struggle - 1);
    if (AnyButtonPressed(*this))
        struggle = std::max(0, struggle - 3);
    if (struggle > 0)
        return false;
    // The carrier lets go before this player's state changes, so no frame has a carrier still
    // holding a player in CharaEscape.
    if (carrier >= 0)
        Other(carrier)->LetGoCarried();
    SetState(state == CharaDown ? CharaGetUp : CharaEscape);
    return true;
}

bool CChara::HasOwnSpecial() const
{
    // Ids 2, 3 and 6 need an empty hand, id 7 needs a held item, and every case needs the ground.
    // All other ids have no own special.
    switch (charaId) {
    case 2:
    case 3:
    case 6:
        return onGround && !HoldsItem();
    case 7:
        return onGround && HoldsItem();
    default:
        return false;
    }
}

// --- Own-item special (state 64) ---

void CChara::EnterItemSpecial()
{
    SetAnimation(68, false);
    if (HoldsItem())
        match->items.Free(held - 4);
    held = -1;
    match->StartFlash(5);
    // The freeze and cutInTimer share cutInLength, so the cut-in draws for exactly the frames the
    // match is frozen.
    match->SetFreeze(prop.cutInLength, player);
    cutInTimer = prop.cutInLength;
}

bool CChara::UpdateItemSpecial()
{
    if (Finished()) {
        SetState(onGround ? CharaStand : CharaJump);
        return true;
    }
    if (CheckInput(InputHeldItem))
        return true;
    static const int32_t kSlotKind[9] = {-1, 3, 0, 1, -1, -1, 4, 2, 6};
    const int32_t id = charaId >= 1 && charaId <= 8 ? charaId : 0;
    // An id with a non-negative table entry spawns one special of that kind on state frame 0 and
    // does nothing more. Ids without a kind fall to the branches below.
    if (kSlotKind[id] >= 0) {
        if (stateFrame == 0)
            match->specials.Spawn(kSlotKind[id], player, x, y, z, facing, 1.0f);
        return false;
    }
    if (id == 4) {
        // For id 4, frames 0-36 hold attackPower at 10, frames 37-56 dash on the ground, frame 57
        // leaves the ground, and from frame 60 the air phase refreshes the attack.
        if (stateFrame <= 36) {
            attackPower = 10.0f;
            return false;
        }
        if (stateFrame <= 56) {
            // The dash stops short of another player's body.
            const CCharaAnimSet& set = prop.animSet[68];
            CHitBox test;
            if (set.lists[0].count > 2)
                boxMirror(set.lists[0].frames[2].attackBox, facing, test);
            // Halving x and w shrinks the test box, taken from track 0's frame 2 attack box,
            // toward the character. The dash halts when this smaller box touches another body.
            test.x /= 2;
            test.w /= 2;
            for (int32_t i = 0; i < 4; ++i) {
                const CChara* o = Other(i);
                if (i == player || !o || AbsDiff(o->y, y) > 16)
                    continue;
                if (boxIntersect(test, o->GetBodyBox(), x, y - z, o->x, o->y - o->z))
                    return false;
            }
            // Forcing heldForward and clearing up and down makes MoveOnGround push straight ahead
            // whatever the player holds.
            heldForward = 1;
            heldUp = heldDown = 0;
            return MoveOnGround(false, false, true, false, true, false, true, 0, false, false);
        }
        if (stateFrame == 57)
            StartAirborne(prop.airSpeed, 0);
        if (stateFrame >= 60 && stateFrame % 4 == 0) {
            // On frames 60, 64, 68 and so on, the old attack id is released. A new one is taken
            // only when the current frame has an attack box.
            ReleaseAttackId();
            if (attackBox.w != 0 && attackBox.h != 0)
                attackId = match->NewAttackId();
        }
        return UpdateAir(10, false, false);
    }
    if (id == 5) {
        if (stateFrame < 37)
            return false;
        // For id 5, frames before 37 wait. Frame 37 leaves the ground with the full jump hold, and
        // frames 39, 44 and 50 each spawn a special.
        if (stateFrame == 37) {
            StartAirborne(prop.airSpeed, 0);
            airHoldFrames = prop.jumpHoldFrames;
        }
        if (stateFrame == 39 || stateFrame == 44 || stateFrame == 50)
            match->specials.Spawn(5, player, x, y, z, facing, 1.0f);
        return UpdateAir(airHoldFrames, false, false);
    }
    return false;
}

// --- Own special (state 70) ---

void CChara::EnterOwnSpecial()
{
    SetAnimation(69, false);
    switch (charaId) {
    case 2:
        // Ids 2 and 6 attack with half their front or back power.
        attackPower = prop.powerFront * 0.5f;
        break;
    case 6:
        attackPower = prop.powerBack * 0.5f;
        break;
    case 7: {
        float factor = 0;
        if (HoldsItem()) {
            const int32_t k = match->items.slots[(held - 4) & 63].kind;
            if (k >= 0 && k < kItemKinds)
                factor = match->items.kinds[k].powerFactor;
        }
        // With no item, or an item kind outside 0..kItemKinds-1, factor stays 0 and attackPower
        // becomes 0.
        attackPower = factor * prop.itemPowerFront * 0.5f;
        break;
    }
    default:
        break;
    }
}

bool CChara::UpdateOwnSpecial()
{
    if (charaId == 3) {
        // For id 3, holding special keeps the charging set 69 running. Releasing before frame 45
        // cancels to CharaStand; otherwise set 70 starts and one special spawns.
        const bool charging = animSet == &prop.animSet[69];
        if (charging && ButtonHeld(ButtonSpecial) && !Finished())
            return false;
        if (charging) {
            if (stateFrame < 45) {
                SetState(CharaStand);
                return true;
            }
            SetAnimation(70, false);
            // Strength is (stateFrame - 45) / 135 clamped to 0..1. A release at frame 112 gives 67
            // / 135, about 0.5, and any release at frame 180 or later gives 1.
            const float strength = std::max(0.0f, std::min(1.0f, static_cast<float>(stateFrame - 45) * (1.0f / 135.0f)));
            match->specials.Spawn(7, player, x, y, z, facing, strength);
            return false;
        }
        if (Finished()) {
            SetState(CharaStand);
            return true;
        }
        return false;
    }
    if (CheckInput(InputHeldItem))
        return true;
    if (Finished()) {
        SetState(CharaStand);
        return true;
    }
    return false;
}

// --- Cut-in ---

void CChara::ReleaseCutIn()
{
    // Clearing each speed together with its sprite leaves the streak state empty for the next
    // cut-in.
    cutInPortrait = nullptr;
    cutInBand = nullptr;
    for (Streak& s : cutInStreaks) {
        s.sprite = nullptr;
        s.speed = 0;
    }
}

namespace {

constexpr int32_t kScreenW = 640;
constexpr int32_t kStreakW = 320, kStreakH = 5;

// 5 to 20 pixels a frame, against the facing when it is left.
int32_t StreakSpeed(int32_t facing)
{
    const int32_t s = 5 + static_cast<int32_t>(static_cast<float>(gameRand()) * (1.0f / 2048.0f));
    return facing ? s : -s;
}

int32_t StreakRow(int32_t bandH)
{
    // The row is gameRand scaled by 1/32768 times the band height; for example, 16384 with a
    // 64-pixel band gives row 32.
    return static_cast<int32_t>(static_cast<float>(gameRand()) * (1.0f / 32768.0f) * static_cast<float>(bandH));
}

}  // namespace

void CChara::UpdateCutIn()
{
    // Nothing runs unless a cut-in is active, so sprites exist only while cutInTimer is positive.
    if (cutInTimer <= 0)
        return;
    KsSize size = {};
    if (!cutInPortrait) {
        g_host.kstsGetImageSize(&size, hostHandle(specialImage));
        // When y - z is at least 300, the portrait goes to row 32; otherwise its bottom sits on
        // row 448. The subtraction is done in int64 so it cannot overflow.
        const int32_t py = int64_t(y) - z >= 300 ? 32 : 448 - size.height;
        cutInPortrait = sysCreateSprite(specialImage, 85, 0);
        const ksHandle p = hostHandle(cutInPortrait);
        g_host.kstsSetSpriteBlend(p, 1);
        // Facing left, the portrait sits against the right edge and is turned 180 degrees about a
        // centred pivot, which mirrors it.
        if (facing) {
            g_host.kstsSetSpritePos(p, 0, py);
        } else {
            g_host.kstsSetSpritePos(p, kScreenW - size.width, py);
            g_host.kstsSetSpritePivot(p, 0.5f, 0.0f);
            g_host.kstsRotateSpriteY(p, 180.0f);
        }
        cutInBand = sysCreateSprite(cutInBandImage, 83, 0);
        const ksHandle b = hostHandle(cutInBand);
        // The band spans the screen width at the portrait's height and row, and each streak is
        // attached to it.
        g_host.kstsSetSpriteSize(b, kScreenW, size.height);
        g_host.kstsSetSpritePos(b, 0, py);
        for (Streak& s : cutInStreaks) {
            s.sprite = sysCreateSprite(match->specialBackImage, 84, 0);
            const ksHandle h = hostHandle(s.sprite);
            g_host.kstsSetSpriteSize(h, kStreakW, kStreakH);
            g_host.kstsSetSpriteBlend(h, 1);
            g_host.kstsConnectSprite(h, b);
            const int32_t sx = static_cast<int32_t>(static_cast<float>(gameRand()) * (1.0f / 32768.0f) * kScreenW);
            g_host.kstsSetSpritePos(h, sx, StreakRow(size.height));
            s.speed = StreakSpeed(facing);
        }
    } else {
        // The size is read on every frame because the row of a wrapped streak depends on the image
        // height.
        g_host.kstsGetImageSize(&size, hostHandle(specialImage));
    }
    for (Streak& s : cutInStreaks) {
        const ksHandle h = hostHandle(s.sprite);
        KsPoint pos = {};
        g_host.kstsGetSpritePos(&pos, h);
        int32_t sx = pos.x + s.speed, sy = pos.y;
        // A leftward streak that is fully off the left edge re-enters up to 80 pixels (kStreakW /
        // 4) beyond the right edge. A rightward one that reaches the right edge restarts at least
        // 320 pixels left of the screen. Each wrap also draws a new row and speed.
        if (s.speed < 0 && sx + kStreakW < 0) {
            sx = kScreenW + static_cast<int32_t>(static_cast<float>(gameRand()) * (1.0f / 32768.0f) * (kStreakW / 4));
            sy = StreakRow(size.height);
            s.speed = StreakSpeed(0);
        } else if (s.speed > 0 && sx >= kScreenW) {
            sx = -kStreakW - static_cast<int32_t>(static_cast<float>(gameRand()) * (1.0f / 32768.0f) * (kStreakW / 4));
            sy = StreakRow(size.height);
            s.speed = StreakSpeed(1);
        }
        g_host.kstsSetSpritePos(h, sx, sy);
    }
    // The timer falls after the streaks move, so a cutInLength of 60 gives 60 updates before the
    // sprites are released.
    if (--cutInTimer <= 0)
        ReleaseCutIn();
}
