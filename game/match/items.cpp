// Items: loading the kinds, the slot pool, the hand-offs between characters
// and items, the per-state movement with its landing rules, and drawing.
#include "game/match/items.h"

#include <cstdio>

#include "base/ddebuglog.h"
#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/frame/prp.h"
#include "game/match/entries.h"
#include "game/match/match.h"
#include "game/match/terrain.h"

// Each kind's name and owning character id, which DrawKind compares and Owner returns; the empty
// closing row fills entry kItemKinds.
const ItemKindRow itemKindTable[kItemKinds + 1] = {
    {"moonrill", 1}, {"sunmark", 2}, {"hexbind", 3}, {"buruma", 4}, {"jewel", 5},
    {"dagger", 6},   {"twinfang", 7}, {"grubbel", 8}, {"", 0},
};

namespace {

// Frames shown in turn while an item spins.
constexpr int32_t kSpin[8] = {15, 14, 13, 12, 11, 9, 17, 16};

// Cells that take an item out of play, and water, which does so with a splash.
constexpr uint32_t kItemLostCells = CellHazard | CellGoal | CellHazardGround | CellGoalGround;

constexpr int32_t kThrowSpeed = 2560;   // 10 pixels per frame
constexpr int32_t kBounceSpeed = 1536;  // 6 pixels per frame
// Speeds are 8.8 fixed point: gravity takes one pixel per update off the vertical speed, which
// stops at -6400, 25 pixels down per update.
constexpr int32_t kGravity = 256;
constexpr int32_t kFallLimit = -6400;
constexpr int32_t kDropLift = 2560;
// Passed straight to stageMoveBody as the vertical move of a pop, not as a speed.
constexpr int32_t kPopHeight = 120;
constexpr int32_t kSplashEffect = 10;
constexpr int32_t kPopSound = 26;
constexpr int32_t kStrikeSound = 5;

// Moves a coordinate by an 8.8 speed, keeping the remainder: the whole pixels
// of speed + remainder (toward zero), the rest with its sign.
int32_t Advance(int32_t speed, int32_t& remainder)
{
    // Division truncates, so -300 moves -1 pixel and keeps -44, while 2660 moves 10 and keeps 100;
    // nothing is lost across updates.
    const int32_t s = speed + remainder;
    remainder = s % 256;
    return s / 256;
}

}  // namespace

void CItemManager::Load(CMatch* m)
{
    match = m;
    image = sysLoadImage("data/item/img0");
    LoadProp();
    Reset();
}

void CItemManager::LoadProp()
{
    CFileRef file = sysCreateFile("data/item/prop.prp", 1);
    // Each frame record holds a source rectangle, an anchor, a hit box and five kind values; a
    // kind keeps those of its last frame.
    for (ItemKindProp& kind : kinds)
        for (ItemFrame& f : kind.frames) {
            int32_t v[4], p[2];
            prpReadRect(file, v);
            f.src = {v[0], v[1], v[2], v[3]};
            prpReadPoint(file, p);
            f.anchorX = p[0], f.anchorY = p[1];
            prpReadRect(file, v);
            f.box = {v[0], v[1], v[2], v[3]};
            kind.powerFactor = prpReadFloat(file);
            kind.effectX = prpReadInt(file);
            kind.effectY = prpReadInt(file);
            kind.effectA = prpReadFloat(file);
            kind.effectB = prpReadFloat(file);
        }
}

// Resetting order to 0, 1, 2... makes Create hand out slots from 0 up; slot contents stay until
// Create overwrites them.
void CItemManager::Reset()
{
    activeCount = 0;
    for (int32_t i = 0; i < kItemSlots; ++i) {
        order[i] = i;
        slots[i].sprite = nullptr;
    }
}

const ItemKindProp& CItemManager::Kind(int32_t kind) const
{
    return kinds[kind >= 0 && kind < kItemKinds ? kind : 0];
}

bool CItemManager::IsActive(int32_t slot) const
{
    for (int32_t i = 0; i < activeCount; ++i)
        if (order[i] == slot)
            return true;
    return false;
}

// Rejection sampling: draws until a kind whose owner is one of the four players' characters comes
// up.
int32_t CItemManager::DrawKind()
{
    // Only kinds whose owner plays can come out; without one the draw
    // would never end.
    bool any = false;
    for (int32_t k = 0; k < kItemKinds; ++k)
        for (int32_t p = 0; p < 4; ++p)
            any = any || itemKindTable[k].owner == match->charaId[p];
    if (!any)
        return -1;
    for (;;) {
        const int32_t k = gameRandom(0, kItemKinds - 1);
        for (int32_t p = 0; p < 4; ++p)
            if (itemKindTable[k].owner == match->charaId[p])
                return k;
    }
}

int32_t CItemManager::Create(int32_t x, int32_t y, int32_t kind, bool limitLying)
{
    if (!match || kind < 0 || kind > kItemRandomKind)
        return -1;
    // Creation is refused only when more than kItemMaxLying lie, so with exactly that many one
    // more is still made.
    if (limitLying) {
        int32_t lying = 0;
        for (int32_t i = 0; i < activeCount; ++i)
            lying += slots[order[i]].state == ItemLying;
        if (lying > kItemMaxLying)
            return -1;
    }
    // The pool is checked before a random kind is drawn, so a refused creation takes nothing from
    // the game generator.
    if (activeCount >= kItemSlots)
        return -1;
    if (kind == kItemRandomKind) {
        kind = DrawKind();
        if (kind < 0)
            return -1;
    }
    // The first number past the active ones; Free swaps freed numbers there, so the slot freed
    // last is reused first.
    const int32_t slot = order[activeCount++];
    ItemSlot& s = slots[slot];
    s = ItemSlot();
    s.kind = kind;
    s.x = x;
    s.y = y;
    match->stage.PlaceOnGround(x, s.y, s.z);
    s.baseZ = s.z;
    s.sprite = sysCreateSprite(image, 0, 0);
    g_host.kstsSetSpriteAlphaTest(hostHandle(s.sprite), 0.5f);
    match->AttachToWorld(s.sprite);
    return slot;
}

void CItemManager::ForgetAttack(ItemSlot& s)
{
    if (s.attackId != 0 && match)
        match->ForgetAttackId(s.attackId);
    s.attackId = 0;
}

void CItemManager::Free(int32_t slot)
{
    for (int32_t i = 0; i < activeCount; ++i)
        if (order[i] == slot) {
            ItemSlot& s = slots[slot];
            ForgetAttack(s);
            s.sprite = nullptr;
            // Swapping keeps the live numbers contiguous but changes their order; an inactive slot
            // is ignored.
            std::swap(order[i], order[activeCount - 1]);
            --activeCount;
            return;
        }
}

void CItemManager::Hold(int32_t slot, int32_t player)
{
    if (slot < 0 || slot >= kItemSlots)
        return;
    ItemSlot& s = slots[slot];
    s.holder = player;
    s.state = ItemHeld;
    s.offsetX = s.offsetY = 0;
}

void CItemManager::FollowHand(int32_t slot, int32_t facing, int32_t x, int32_t y, int32_t z, int32_t frame,
                              int32_t offsetY)
{
    if (slot < 0 || slot >= kItemSlots)
        return;
    ItemSlot& s = slots[slot];
    s.facing = facing;
    s.x = x, s.y = y, s.z = z;
    if (frame >= 0 && frame < kItemFrames) {
        s.frame = frame;
    } else {
        // A bad frame keeps the previous one; the static flag logs once per process.
        static bool logged = false;
        if (!logged) {
            char line[96];
            std::snprintf(line, sizeof line, "[CItemManager] item frame %d does not exist\n", frame);
            kevra::g_debugLog.Write(line);
            logged = true;
        }
    }
    s.offsetX = 0;
    s.offsetY = offsetY;
    ForgetAttack(s);
}

void CItemManager::Launch(int32_t slot, int32_t state, int32_t facing, int32_t x, int32_t dx, int32_t y,
                          int32_t z, int32_t dz, int32_t baseZ)
{
    if (slot < 0 || slot >= kItemSlots || !match)
        return;
    ItemSlot& s = slots[slot];
    s.x = x, s.y = y, s.z = z;
    s.facing = facing;
    s.baseZ = baseZ;
    s.state = state;
    s.frame = 9;
    s.offsetX = s.offsetY = s.tick = s.fracX = s.vz = s.fracZ = 0;
    ForgetAttack(s);
    // Only a throw is an attack, with a fresh id; a drop instead rises at kDropLift.
    if (state == ItemThrown)
        s.attackId = match->NewAttackId();
    else
        s.vz = kDropLift;
    // The first move happens here with its landing result unused; Move continues next update.
    stageMoveBody(match->stage, s.x, s.y, s.z, s.baseZ, dx, 0, dz, false);
}

void CItemManager::Throw(int32_t slot, int32_t facing, int32_t x, int32_t dx, int32_t y, int32_t z, int32_t dz,
                         int32_t baseZ)
{
    Launch(slot, ItemThrown, facing, x, dx, y, z, dz, baseZ);
}

void CItemManager::Drop(int32_t slot, int32_t facing, int32_t x, int32_t dx, int32_t y, int32_t z, int32_t dz,
                        int32_t baseZ)
{
    Launch(slot, ItemDropped, facing, x, dx, y, z, dz, baseZ);
}

void CItemManager::Pop(int32_t slot)
{
    if (slot < 0 || slot >= kItemSlots || !match)
        return;
    ItemSlot& s = slots[slot];
    s.state = ItemPopping;
    // The pop starts from the current height, plays its sound, then lifts the item kPopHeight at
    // once.
    s.baseZ = s.z;
    s.offsetX = s.offsetY = s.tick = s.fracX = s.vz = s.fracZ = 0;
    ForgetAttack(s);
    match->seGame.Play(kPopSound);
    stageMoveBody(match->stage, s.x, s.y, s.z, s.baseZ, 0, 0, kPopHeight, false);
}

void CItemManager::HitPlayer(int32_t slot)
{
    if (slot < 0 || slot >= kItemSlots)
        return;
    ItemSlot& s = slots[slot];
    s.state = ItemBouncing;
    s.offsetX = s.offsetY = s.tick = s.fracX = s.vz = s.fracZ = 0;
    ForgetAttack(s);
}

void CItemManager::Strike(int32_t slot)
{
    // Only an active slot is freed and plays the sound, so striking a freed one is silent.
    if (!IsActive(slot))
        return;
    Free(slot);
    if (match)
        match->seGame.Play(kStrikeSound);
}

int32_t CItemManager::Owner(int32_t slot) const
{
    if (slot < 0 || slot >= kItemSlots)
        return 0;
    const int32_t k = slots[slot].kind;
    return k >= 0 && k < kItemKinds ? itemKindTable[k].owner : 0;
}

CHitBox CItemManager::GetHitBox(int32_t slot) const
{
    CHitBox box;
    if (slot < 0 || slot >= kItemSlots)
        return box;
    const ItemSlot& s = slots[slot];
    const int32_t frame = s.frame >= 0 && s.frame < kItemFrames ? s.frame : 0;
    boxMirror(Kind(s.kind).frames[frame].box, s.facing, box);
    return box;
}

void CItemManager::SetLevel(int32_t slot, int32_t level)
{
    if (slot >= 0 && slot < kItemSlots)
        g_host.kstsSetSpriteLevel(hostHandle(slots[slot].sprite), level);
}

void CItemManager::LieDown(ItemSlot& s)
{
    s.holder = kItemNobody;
    s.state = ItemLying;
    s.frame = 0;
    s.facing = 1;
    s.offsetX = s.offsetY = 0;
}

void CItemManager::PlayLandingSound(const ItemSlot& s)
{
    static const int32_t kSounds[kItemKinds] = {5, 5, 22, 23, 22, 22, 5, 23};
    match->seGame.Play(kSounds[s.kind >= 0 && s.kind < kItemKinds ? s.kind : 0]);
}

void CItemManager::Spin(ItemSlot& s, int32_t every)
{
    // every is updates per frame: with 6, ticks 0-5 show 15, 6-11 show 14, and the eight frames
    // repeat every 48 updates; with 3, every 24.
    s.frame = kSpin[(s.tick / every) % 8];
    ++s.tick;
}

bool CItemManager::LandingCheck(int32_t slot)
{
    ItemSlot& s = slots[slot];
    // GetHeight writes z for the point, and baseZ follows it before the cell is tested.
    match->stage.GetHeight(s.x, s.y, s.z);
    s.baseZ = s.z;
    const uint32_t attr = match->stage.GetCellAttr(s.x, s.y, s.z);
    // False means the slot was freed and must not be used again; water spawns a splash for owner
    // slot + 4 before freeing.
    if (attr & kItemLostCells) {
        Free(slot);
        return false;
    }
    if (attr & CellWater) {
        match->effects.Spawn(kSplashEffect, CEffectPoint(), kEntryItemFirst + slot, 1, 1.0f, 0.0f);
        Free(slot);
        return false;
    }
    return true;
}

bool CItemManager::Move(int32_t slot)
{
    ItemSlot& s = slots[slot];
    const CStage& stage = match->stage;
    const int32_t ahead = s.facing == 1 ? 1 : -1;
    int32_t dx = 0;
    int32_t every = 6;
    switch (s.state) {
    case ItemThrown: {
        const int32_t startX = s.x;
        dx = Advance(ahead * kThrowSpeed, s.fracX);
        // A thrown item has no vertical speed: dz stays 0 and it flies level until stageMoveBody
        // reports a landing.
        const int32_t dz = Advance(0, s.fracZ);
        if (stageMoveBody(stage, s.x, s.y, s.z, s.baseZ, dx, 0, dz, false)) {
            if (!LandingCheck(slot))
                return false;
            LieDown(s);
            ForgetAttack(s);
            return true;
        }
        if (stage.GetCellAttr(s.x, s.y, s.z) & kItemLostCells) {
            Free(slot);
            return false;
        }
        if (s.kind == 3)
            Spin(s, 6);
        // fracX stays 0 at a whole 10 pixels, so an unchanged x means the move was blocked and the
        // item bounces back.
        if (s.x == startX) {
            PlayLandingSound(s);
            s.state = ItemBouncing;
            s.tick = 0;
            ForgetAttack(s);
        }
        return true;
    }
    // Bouncing and dropped items move backward at 6 pixels per update; any other unlisted state
    // stays put.
    case ItemBouncing:
        every = 3;
        dx = Advance(-ahead * kBounceSpeed, s.fracX);
        break;
    case ItemDropped:
        dx = Advance(-ahead * kBounceSpeed, s.fracX);
        break;
    case ItemPopping:
        break;
    default:
        return true;
    }
    // dz uses vz before gravity: a drop moves up 10, 9, 8 pixels on its first updates, and falls
    // at most 25 per update.
    const int32_t dz = Advance(s.vz, s.fracZ);
    s.vz = s.vz - kGravity < kFallLimit ? kFallLimit : s.vz - kGravity;
    const bool landed = stageMoveBody(stage, s.x, s.y, s.z, s.baseZ, dx, 0, dz, false);
    Spin(s, every);
    if (landed) {
        // The state is read before LieDown replaces it, so only a landing pop plays the landing
        // sound.
        const bool popping = s.state == ItemPopping;
        if (!LandingCheck(slot))
            return false;
        LieDown(s);
        if (popping)
            PlayLandingSound(s);
        return true;
    }
    if (stage.GetCellAttr(s.x, s.y, s.z) & kItemLostCells) {
        Free(slot);
        return false;
    }
    return true;
}

void CItemManager::Update()
{
    if (!match)
        return;
    // Move may free order[i]; Free then swaps the last active number into place i and the loop
    // goes on from i + 1.
    for (int32_t i = 0; i < activeCount; ++i)
        Move(order[i]);
}

void CItemManager::Draw()
{
    for (int32_t i = 0; i < activeCount; ++i) {
        ItemSlot& s = slots[order[i]];
        const ksHandle h = hostHandle(s.sprite);
        // Shown states are ItemLying through ItemDropped in enum order plus ItemPopping; others
        // are hidden.
        const bool shown = s.state >= ItemLying && s.state <= ItemDropped ? true : s.state == ItemPopping;
        g_host.kstsSetSpriteDraw(h, shown ? 1 : 0);
        if (!shown)
            continue;
        const int32_t frame = s.frame >= 0 && s.frame < kItemFrames ? s.frame : 0;
        const ItemFrame& f = Kind(s.kind).frames[frame];
        g_host.kstsSetSpriteMap(h, f.src.x, f.src.y, f.src.w, f.src.h);
        g_host.kstsSetSpriteSize(h, f.src.w, f.src.h);
        // Mirrored frames measure the anchor from the right edge: w 32, anchor 10 gives 21.
        const int32_t ax = s.facing == 1 ? f.anchorX : f.src.w - f.anchorX - 1;
        g_host.kstsSetSpritePos(h, s.offsetX + s.x - ax, s.offsetY + s.y - f.anchorY - s.z);
        // Rotation is reset each draw, then facing 0 flips the sprite 180 degrees about y around
        // its horizontal centre.
        g_host.kstsRotateSpriteNone(h);
        if (s.facing == 0) {
            g_host.kstsSetSpritePivot(h, 0.5f, 0.0f);
            g_host.kstsRotateSpriteY(h, 180.0f);
        }
    }
}
