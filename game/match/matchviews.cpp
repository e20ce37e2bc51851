// The match's side of its characters and items: loading and placing the
// characters, their per-frame update, carrying and sprite placement, and
// the plain views (CBodyView, item points) the rules, camera, draw order and
// CPU read.
#include "game/match/cpucontroller.h"
#include "game/match/match.h"

void CMatch::LoadCharas()
{
    for (int32_t i = 0; i < 4; ++i) {
        // Create comes before Load, so charas[i] is not null when its own Load runs.
        charas[i].Create(1);
        charas[i]->Load(this, i, charaId[i], startHp[i], startItem[i]);
    }
}

// order maps start slots to players: slot s places player order[s] with wait[s]. For example,
// order {2, 0, 1, 3} puts player 2 in slot 0. An entry outside 0-3, or a player with no character,
// leaves that slot unused.
void CMatch::PlaceCharas(bool firstArea, const int32_t order[4], const int32_t wait[4])
{
    for (int32_t slot = 0; slot < 4; ++slot) {
        const int32_t i = order[slot];
        if (i >= 0 && i <= 3 && charas[i])
            charas[i]->PlaceAtStart(firstArea, slot, wait[slot]);
    }
}

void CMatch::UpdateChara(int32_t i)
{
    if (HasChara(i))
        charas[i]->Update();
}

// Runs once per normal frame after CheckHits. Each character that carries another player (not
// itself) passes its own state to the carried character's UpdateCarried.
void CMatch::UpdateReleases()
{
    for (int32_t i = 0; i < 4; ++i) {
        CChara* c = GetChara(i);
        if (c && c->carryUpdate && c->CarriesPlayer() && c->held != i && charas[c->held])
            charas[c->held]->UpdateCarried(*c);
    }
}

void CMatch::PlaceCharaSprites()
{
    for (const CCharaRef& c : charas)
        if (c)
            c->UpdateSpritePosition();
}

void CMatch::SetCharaLevel(int32_t i, int32_t level)
{
    CChara* c = GetChara(i);
    if (!c)
        return;
    c->drawLevel = level;
    // The sprite on each track sits at the new level plus that track's own offset, so the tracks
    // keep their order relative to each other.
    for (int32_t t = 0; t < kCharaTracks; ++t)
        g_host.kstsSetSpriteLevel(hostHandle(c->trackSprite[t]), level + c->levelOffset[t]);
}

void CMatch::HalveHp(int32_t i)
{
    if (CChara* c = GetChara(i))
        c->hp = c->hp * 0.5f;
}

// held numbers players 0-3 and items from 4 on, so the item slot is held - 4, as BodyOf and
// HeldItemKind also read it. The kind is copied into carriedKind; the start and battle rules call
// this before an area restart or at a battle finish.
void CMatch::KeepHeldItem(int32_t i)
{
    CChara* c = GetChara(i);
    if (c && c->HoldsItem() && c->held - 4 < kItemSlots)
        c->carriedKind = items.slots[c->held - 4].kind;
}

void CMatch::ForgetAttackId(int32_t id)
{
    // 0 is the value a cleared entry holds, so clearing id 0 would change nothing.
    if (id == 0)
        return;
    for (const CCharaRef& c : charas)
        if (c)
            for (int32_t& h : c->hitIds)
                if (h == id)
                    h = 0;
}

bool CMatch::HasChara(int32_t i) const { return i >= 0 && i <= 3 && charas[i]; }

CBodyView CMatch::BodyOf(int32_t i) const
{
    CBodyView b;
    const CChara* c = GetChara(i);
    // A missing character gives a default CBodyView; heldItemOwner stays 0 unless the character
    // holds an item.
    if (!c)
        return b;
    b.x = c->x, b.y = c->y, b.z = c->z;
    b.facing = c->facing;
    b.state = c->state;
    b.onGround = c->onGround != 0;
    b.baseZ = c->baseZ;
    b.hp = c->hp;
    b.held = c->held;
    b.heldItemOwner = c->HoldsItem() ? items.Owner(c->held - 4) : 0;
    b.vz = c->vz;
    b.jumpSpeed = c->prop.jumpSpeed;
    return b;
}

int32_t CMatch::HeldItemKind(int32_t i) const
{
    const CChara* c = GetChara(i);
    // kItemRandomKind is returned when there is no character, no held item, or a slot past the
    // item table.
    if (!c || !c->HoldsItem() || c->held - 4 >= kItemSlots)
        return kItemRandomKind;
    return items.slots[c->held - 4].kind;
}

int32_t CMatch::ActiveItemSlot(int32_t n) const { return items.order[n]; }

bool CMatch::ItemPoint(int32_t slot, int32_t& x, int32_t& y) const
{
    // x and y are zeroed first, so a caller that reads them after a false return gets 0, 0.
    x = y = 0;
    if (slot < 0 || slot >= kItemSlots)
        return false;
    x = items.slots[slot].x;
    y = items.slots[slot].y;
    return true;
}

void cpuViewOf(const CMatch& match, CpuView& view)
{
    view.stageType = match.stageType;
    view.area = match.stage.currentArea;
    const CStageArea* area = match.stage.Current();
    // The area width is 0 when there is no current area.
    view.areaWidth = area ? static_cast<int32_t>(area->width) : 0;
    view.raceStarted = match.raceStarted;
    for (int32_t i = 0; i < 4; ++i) {
        view.playerState[i] = match.state[i];
        view.playerType[i] = match.playerType[i];
        view.body[i] = match.BodyOf(i);
    }
    view.itemCount = 0;
    for (int32_t n = 0; n < match.items.activeCount && n < kItemSlots; ++n) {
        // Active items are copied in the order of items.order; each slot number is masked with
        // kItemSlots - 1 before it is used.
        const ItemSlot& s = match.items.slots[match.items.order[n] & (kItemSlots - 1)];
        view.items[view.itemCount++] = CpuItem{s.state, s.x, s.y};
    }
    // The view keeps a pointer to the match's stage, so it can be used only while the match
    // exists.
    view.stage = &match.stage;
}
