// Character damage: hits with their flinch, second-hit and knock-up
// outcomes and points, retirement, the knock-out fade, and the goal and
// deadly cells.
#include <algorithm>

#include "game/match/chara.h"
#include "game/match/entries.h"
#include "game/match/match.h"

// Records the attack id in hitIds and queues the reaction through deferredState, so the state
// change waits for the start of the next Update. A repeated id, or a table whose 16 slots are all
// taken, returns with nothing changed.
void CChara::ApplyHit(int32_t id, int32_t attacker)
{
    // 1. One hit per attack id.
    int32_t free = -1;
    for (int32_t i = 0; i < kCharaHitIds; ++i) {
        if (hitIds[i] == id)
            return;
        if (free < 0 && hitIds[i] == 0)
            free = i;
    }
    if (free < 0)
        return;
    hitIds[free] = id;

    // 2. The flinch by the attacker's side, and who scores.
    int32_t ax = x, scorer = -1;
    float damage = 0;
    bool special = false, takesAll = false;
    // A player hits with its own attackPower. An item hits with its holder's attackPower and
    // scores only for a holder 0-3. Anything else is looked up as a special slot.
    if (entryIsPlayer(attacker)) {
        const CChara* a = Other(attacker);
        if (a) {
            ax = a->x;
            damage = a->attackPower;
        }
        scorer = attacker;
    } else if (entryIsItem(attacker)) {
        const ItemSlot& s = match->items.slots[(attacker - kEntryItemFirst) & 63];
        ax = s.x;
        scorer = s.holder >= 0 && s.holder <= 3 ? s.holder : -1;
        const CChara* h = scorer >= 0 ? Other(scorer) : nullptr;
        damage = h ? h->attackPower : 0;
    } else {
        const int32_t k = attacker - kEntryExtraFirst;
        if (k >= 0 && k < kSpecialSlots) {
            const SpecialSlot& s = match->specials.slots[k];
            ax = s.x;
            scorer = s.owner >= 0 && s.owner <= 3 ? s.owner : -1;
            const float power = s.kind >= 0 && s.kind < kSpecialKinds ? match->specials.kinds[s.kind].power : 0;
            // A kind power of exactly -1 empties hp whatever damageFactor holds.
            takesAll = power == -1.0f;
            damage = power * s.damageFactor;
        }
        special = true;
    }
    deferredPending = 1;
    // For example, facing right (1) with the attacker at x 120 and this character at 100 gives 120
    // >= 100, so the hit is in front. An equal x counts as front for either facing.
    const bool inFront = facing == 1 ? ax >= x : ax <= x;
    deferredState = inFront ? CharaHitFront : CharaHitBehind;

    // 3. Damage.
    if (takesAll) {
        hp = 0;
        HitEffect(12);
    } else {
        // Held at 0, so hp never goes negative.
        hp = std::max(0.0f, hp - damage);
    }

    // 4. Before the start signal a hit on the ground is only a flinch.
    if (!match->raceStarted && onGround)
        return;

    // 5. A second hit on the ground within the window knocks down.
    if (!special && !inWater && hp > 0 && onGround && state != CharaHitBehind2 && state != CharaHitFront2) {
        // A hit outside the window stays a plain flinch. A hit inside it clears the window and
        // turns the flinch into the matching second-hit state. Special, water, lethal, airborne or
        // repeated second hits fall through to the knock-up.
        if (comboWindow == 0)
            return;
        comboWindow = 0;
        deferredState = deferredState == CharaHitFront ? CharaHitFront2 : CharaHitBehind2;
        return;
    }

    // 6. Knocked up: points to the attacker.
    comboWindow = 0;
    deferredState = deferredState == CharaHitFront ? CharaKnockedFromFront : CharaKnockedFromBehind;
    // A knock-up costs the victim 5 points and gives 5 to the scorer when one is known.
    match->AddScore(player, -5);
    if (scorer >= 0)
        match->AddScore(scorer, 5);
}

void CChara::Retire()
{
    const int32_t status = PlayerStatus();
    // Only a playing or returning player is counted. A zero hp or a gone network peer is a
    // knock-out; otherwise it is a disqualification.
    if (status == PlayerPlaying || status == PlayerReturning) {
        if (hp <= 0 || NetRetired())
            match->KnockOut(player);
        else
            match->Disqualify(player);
    }
    if (HoldsItem())
        match->items.Free(held - 4);
    if (CarriesPlayer()) {
        CChara* carried = Other(held);
        // The carried player retires with the carrier, and the check against this stops a
        // self-carry from retiring twice.
        held = -1;
        if (carried && carried != this)
            carried->Retire();
    }
    held = -1;
    carryUpdate = 0;
    SetState(CharaOut);
}

bool CChara::UpdateKnockOut()
{
    // Frame 0 gives alpha 1.0, frame 10 gives 0.5 and frame 19 gives 0.05, and the fade repeats
    // every 20 frames until frame 120 retires the character.
    const float alpha = 1.0f - static_cast<float>(stateFrame % 20) * 0.05f;
    for (const CSpriteRef& s : trackSprite) {
        g_host.kstsSetSpriteBlend(hostHandle(s), 1);
        for (int32_t corner = 0; corner < 4; ++corner)
            g_host.kstsSetSpriteColorA(hostHandle(s), corner, alpha);
    }
    if (stateFrame >= 120) {
        Retire();
        return true;
    }
    return false;
}

bool CChara::CheckHazards()
{
    UpdateWater();
    // Airborne, the cell is read at baseZ, and the ground-only bits count only on the ground.
    const uint32_t attr = match->stage.GetCellAttr(x, y, onGround ? z : baseZ);
    const bool goal = (attr & CellGoal) || (onGround && (attr & CellGoalGround));
    const bool deadly = (attr & CellHazard) || (onGround && (attr & CellHazardGround));
    // A goal is checked first, so it wins over a deadly cell.
    if (goal) {
        match->Finish(player, true);
        if (HoldsItem()) {
            // The held item's kind is kept in carriedKind before its slot is freed.
            carriedKind = match->items.slots[(held - 4) & 63].kind;
            match->items.Free(held - 4);
        } else if (CarriesPlayer()) {
            CChara* carried = Other(held);
            if (carried && carried != this) {
                match->Finish(held, true);
                carried->SetDeferredState(CharaGoal);
            }
        }
        held = -1;
        carryUpdate = 0;
        SetState(CharaGoal);
        return true;
    }
    if (deadly) {
        // Halving keeps a positive hp positive, so the fall counts as a disqualification unless hp
        // was already 0.
        hp *= 0.5f;
        PlaySe(17);
        Retire();
        return true;
    }
    return false;
}

void CChara::HitEffect(int32_t effect) { SpawnEffect(effect, 0, 0, 1.0f, 0.0f); }
