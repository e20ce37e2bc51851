// Special-move slots: the kind table, spawning and killing, and the step of
// each kind.
#include "game/match/moveslots.h"

#include <algorithm>

#include "game/frame/factories.h"
#include "game/match/chara.h"
#include "game/match/entries.h"
#include "game/match/match.h"

namespace {

// The kind table: depth levels, box {x, y, w, h} facing right, power.
constexpr SpecialKind kKindTable[kSpecialKinds] = {
    {2, -25, -100, 50, 100, 50},     {1, 24, -66, 32, 32, -1},     {1, -1600, -960, 3200, 1920, 30},
    {99, -1600, -960, 3200, 1920, 10}, {1, 0, -960, 3200, 1920, 20}, {1, 0, -960, 3200, 1920, 5},
    {3, -17, -2000, 280, 2090, 50},  {1, 25, -95, 9999, 50, 12},
};

// One row of the picture rain: phase 1 (t1, offset from the owner, item
// kind), then the two phase-2 variants (kind 3 uses t3..., kind 2 t2...).
struct RainRow {
    // A row appears in phase 1 once counter * kRainStep reaches t1; for example, row 1 (t1 0.174)
    // first shows at step 8, since 8 * 0.0222 = 0.178.
    float t1;
    int32_t dx1, dy1, item;
    // In phase 2, t3 and t2 are compared with (counter - 65) * 0.05. The x/y pairs are start
    // points for sprites that are not attached to the world, and vx/vy are moves per step.
    float t3;
    int32_t x3, y3, vx3, vy3;
    float t2;
    int32_t x2, y2, vx2, vy2;
};
// Row r always uses sprite slot 1 + r; slot 0 holds the rain's back picture.
constexpr RainRow kRain[12] = {
    {0.41f, 91, 9, 0, 0.08f, 23, 0, 0, 30, 0.08f, 0, 40, 60, 0},
    {0.174f, -55, 26, 1, 0.16f, 600, 0, 0, 30, 0.16f, 0, 440, 60, 0},
    {0.3f, -30, -45, 5, 0.24f, 430, 0, 0, 30, 0.24f, 0, 120, 60, 0},
    {0.64f, 58, 95, 6, 0.32f, 270, 0, 0, 30, 0.32f, 0, 340, 60, 0},
    {0.94f, -30, 140, 0, 0.4f, 500, 0, 0, 30, 0.4f, 0, 200, 60, 0},
    {0.62f, -85, 93, 1, 0.48f, 140, 0, 0, 30, 0.48f, 0, 270, 60, 0},
    {0.68f, 128, 102, 5, 0.56f, 75, 0, 0, 30, 0.56f, 0, 80, 60, 0},
    {0.82f, 183, 17, 6, 0.64f, 550, 0, 0, 30, 0.64f, 0, 370, 60, 0},
    {0.72f, 160, -53, 0, 0.72f, 220, 0, 0, 30, 0.72f, 0, 160, 60, 0},
    {0.54f, 74, -81, 1, 0.8f, 480, 0, 0, 30, 0.8f, 0, 300, 60, 0},
    {0.5f, -111, -73, 5, 0.88f, 240, 0, 0, 30, 0.88f, 0, 190, 60, 0},
    {0.68f, -151, 7, 6, 0.96f, 380, 0, 0, 30, 0.96f, 0, 400, 60, 0},
};

constexpr int32_t kSpecialState = 64;  // the character state of an own-item special
constexpr int32_t kTrailEffect = 11;
// The back picture's threshold, 1 - c * kRainStep, reaches 0 at step 45 (kRainStep is 1/45), where
// StepRain switches to holding the floor.
constexpr float kRainStep = 0.022222223f;
constexpr float kThresholdFloor = 0.006862745f;
constexpr int32_t kRainSound = 5;
constexpr int32_t kDropSound = 28;

// What a slot reads of its owner's character: whether it is still in its
// special move, and its position. Without a character for the owner (the test
// bed runs slots on their own) the move goes on at the slot's own position.
struct OwnerView {
    bool inSpecial = true;
    int32_t x = 0, y = 0;
};

OwnerView ViewOwner(const CMatch& match, const SpecialSlot& s)
{
    OwnerView v;
    v.x = s.x;
    v.y = s.y;
    // Without a character for the owner, the slot's own position is used. With one, only state
    // kSpecialState counts as still in the special, so any other state ends kinds 1-3.
    if (const CChara* c = match.GetChara(s.owner)) {
        v.inSpecial = c->state == kSpecialState;
        v.x = c->x;
        v.y = c->y;
    }
    return v;
}

// Just above the last stage object of the last draw sort.
int32_t OverlayLevel(const CMatch& match) { return match.overlayLevel + 1; }

CSpriteRef MakeSprite(CMatch& match, const CImageRef& image, bool world)
{
    CSpriteRef sprite = sysCreateSprite(image, 0, 0);
    // The choice of world decides whether AttachToWorld is called; phase 2 of the rain uses
    // sprites that are not attached.
    if (world)
        match.AttachToWorld(sprite);
    return sprite;
}

KsSize ImageSize(const CImageRef& image)
{
    KsSize size = {0, 0};
    g_host.kstsGetImageSize(&size, hostHandle(image));
    return size;
}

}  // namespace

void CSpecialManager::Init(CMatch* m)
{
    // Must run before Spawn or Step: it sets match, which Spawn checks, and it resets kinds from
    // the table, so any SetKind change made before it is lost.
    match = m;
    std::copy(kKindTable, kKindTable + kSpecialKinds, kinds);
    for (SpecialSlot& s : slots)
        s = SpecialSlot();
    qxnImage = sysLoadImage("data/chara/fendal/qxn");
    vossgardImage = sysLoadImage("data/chara/telumi/vossgard");
}

void CSpecialManager::SetKind(int32_t kind, int32_t depthLevels, int32_t x, int32_t y, int32_t w, int32_t h,
                              int32_t power)
{
    // A kind outside the table is ignored.
    if (kind >= 0 && kind < kSpecialKinds)
        kinds[kind] = {depthLevels, x, y, w, h, power};
}

bool CSpecialManager::IsUsed(int32_t slot) const
{
    return slot >= 0 && slot < kSpecialSlots && slots[slot].kind >= 0 && slots[slot].kind < kSpecialKinds;
}

CHitBox CSpecialManager::GetHitBox(int32_t slot) const
{
    CHitBox box;
    if (!IsUsed(slot))
        return box;
    // Builds the same mirrored box that CheckHits builds inline for a slot.
    const SpecialKind& k = kinds[slots[slot].kind];
    boxMirror({k.x, k.y, k.w, k.h}, slots[slot].facing, box);
    return box;
}

int32_t CSpecialManager::DepthReach(int32_t slot) const
{
    // Example: kind 0 has 2 depth levels, so it reaches 2 * 32 - 16 = 48 pixels either way in y;
    // kind 3's 99 levels give 3152.
    return IsUsed(slot) ? kinds[slots[slot].kind].depthLevels * 32 - 16 : 0;
}

int32_t CSpecialManager::Spawn(int32_t kind, int32_t owner, int32_t x, int32_t y, int32_t z, int32_t facing,
                               float damageFactor)
{
    // Returns -1 with no match, for an unknown kind, or when all kSpecialSlots slots are busy;
    // otherwise the lowest free slot is taken.
    if (!match || kind < 0 || kind >= kSpecialKinds)
        return -1;
    for (int32_t i = 0; i < kSpecialSlots; ++i) {
        SpecialSlot& s = slots[i];
        if (s.kind != kSpecialFree)
            continue;
        // The slot is reset first, so counter, hit and sprites start from SpecialSlot's defaults
        // and nothing carries over from an earlier use.
        s = SpecialSlot();
        s.kind = kind;
        s.owner = owner;
        s.x = x, s.y = y, s.z = z;
        s.facing = facing;
        s.damageFactor = damageFactor;
        // Each spawn gets a fresh attack id from the match; Kill later clears that id from the
        // characters.
        s.attackId = match->NewAttackId();
        return i;
    }
    return -1;
}

void CSpecialManager::Kill(int32_t slot)
{
    if (!IsUsed(slot))
        return;
    SpecialSlot& s = slots[slot];
    s.kind = kSpecialFree;
    // Clearing the id from every character's hitIds lets a later attack with the same id hit
    // again.
    if (match)
        match->ForgetAttackId(s.attackId);
    for (CSpriteRef& sprite : s.sprites)
        sprite = nullptr;
}

void CSpecialManager::KillAll()
{
    for (int32_t i = 0; i < kSpecialSlots; ++i)
        Kill(i);
}

void CSpecialManager::Release()
{
    KillAll();
    // Also drops the two images that Init loaded.
    qxnImage = nullptr;
    vossgardImage = nullptr;
}

void CSpecialManager::Update()
{
    for (int32_t owner = 0; owner < 4; ++owner)
        UpdateOwner(owner);
}

void CSpecialManager::UpdateOwner(int32_t owner)
{
    if (!match)
        return;
    // FreezeFrame uses this to step only the freezing player's slots; NormalFrame calls it for
    // each player in turn.
    for (int32_t i = 0; i < kSpecialSlots; ++i)
        if (IsUsed(i) && slots[i].owner == owner)
            Step(i);
}

void CSpecialManager::Step(int32_t slot)
{
    SpecialSlot& s = slots[slot];
    // c is read before the step runs, so it is the number of steps already taken: 0 on the slot's
    // first step.
    const int32_t c = s.counter;
    switch (s.kind) {
    case 0:
        StepKind0(slot);
        break;
    // Kinds 1-3 end after their step when the owner has left its special.
    case 1:
        // Kind 1 is set to hit on step 50 and is killed on step 51.
        if (c == 51)
            Kill(slot);
        else if (c == 50)
            s.hit = true;
        if (IsUsed(slot) && !ViewOwner(*match, s).inSpecial)
            Kill(slot);
        break;
    case 2:
    case 3:
        StepRain(slot);
        if (IsUsed(slot) && !ViewOwner(*match, s).inSpecial)
            Kill(slot);
        break;
    case 4:
        // Kind 4 hits from step 40 through step 51 and is killed on step 52.
        if (c > 51)
            Kill(slot);
        else
            s.hit = c >= 40;
        break;
    case 5:
        // Kind 5 hits on its first step only and ends on the next.
        if (c >= 1)
            Kill(slot);
        else
            s.hit = true;
        break;
    case 6:
        StepDissolve(slot);
        break;
    case 7:
        // Kind 7 hits on steps 0 through 7 and is killed on step 8.
        if (c > 7)
            Kill(slot);
        else
            s.hit = true;
        break;
    default:
        break;
    }
    // Any Kill during the step ends the update here, so a freed slot's counter is not advanced.
    if (!IsUsed(slot))
        return;
    ++s.counter;
    const CStageArea* area = match->stage.Current();
    // With no current area, 640 is used as the width. A slot whose x leaves 0 to width - 1 is
    // killed after its step.
    const int64_t width = area ? area->width : 640;
    if (s.x < 0 || s.x >= width)
        Kill(slot);
}

void CSpecialManager::StepKind0(int32_t slot)
{
    SpecialSlot& s = slots[slot];
    const int32_t c = s.counter;
    // Once set at step 34, hit stays on; kind 0 ends only when Step finds it outside the area.
    if (c == 34)
        s.hit = true;
    if (c >= 35) {
        // From step 35, the slot moves 40 pixels per step (right for facing 1, left otherwise),
        // and a trail effect is spawned on steps 35, 38, 41 and so on, since (c - 34) % 3 == 1
        // there.
        if ((c - 34) % 3 == 1)
            match->effects.Spawn(kTrailEffect, CEffectPoint(), kEntryExtraFirst + slot, s.facing, 1.0f, 0.0f);
        s.x += s.facing == 1 ? 40 : -40;
    }
}

void CSpecialManager::StepRain(int32_t slot)
{
    SpecialSlot& s = slots[slot];
    const int32_t c = s.counter;
    const OwnerView owner = ViewOwner(*match, s);
    const int32_t level = OverlayLevel(*match);
    const CImageRef& itemImage = match->items.image;

    // Phase 1 covers steps 0 to 64; phase 2 starts at step 65, hits from step 80, and is killed on
    // step 85.
    if (c < 65) {
        // The back picture is placed once, centred on the owner and 20 pixels lower; later steps
        // only renew its level and threshold.
        if (!s.sprites[0]) {
            s.sprites[0] = MakeSprite(*match, qxnImage, true);
            const KsSize size = ImageSize(qxnImage);
            g_host.kstsSetSpritePos(hostHandle(s.sprites[0]), owner.x - size.width / 2,
                                    owner.y - size.height / 2 + 20);
        }
        const ksHandle back = hostHandle(s.sprites[0]);
        g_host.kstsSetSpriteLevel(back, level);
        // The threshold falls by kRainStep per step, for example to 1 - 30 * 0.0222 = 0.333 at
        // step 30, and is held at the floor from step 45.
        g_host.kstsSetSpriteAlphaTest(back, c < 45 ? std::max(1.0f - static_cast<float>(c) * kRainStep, kThresholdFloor)
                                                   : kThresholdFloor);
        const float t = static_cast<float>(c) * kRainStep;
        for (int r = 0; r < 12; ++r) {
            const RainRow& row = kRain[r];
            // A row appears on the first step with t >= t1 and then stays; row 0 (t1 0.41) first
            // shows at step 19, since 19 * 0.0222 = 0.422.
            if (!(row.t1 <= t))
                continue;
            CSpriteRef& sprite = s.sprites[1 + r];
            if (!sprite) {
                sprite = MakeSprite(*match, itemImage, true);
                // Each row shows frame 0 of its item kind, placed by its anchor at the row's
                // offset from the owner. The rain sound plays once per row, when its sprite is
                // made.
                const ItemFrame& f = match->items.Kind(row.item).frames[0];
                const ksHandle h = hostHandle(sprite);
                g_host.kstsSetSpriteMap(h, f.src.x, f.src.y, f.src.w, f.src.h);
                g_host.kstsSetSpriteSize(h, f.src.w, f.src.h);
                g_host.kstsSetSpritePos(h, owner.x + row.dx1 - f.anchorX, owner.y + row.dy1 - f.anchorY);
                g_host.kstsSetSpriteAlphaTest(h, 0.5f);
                match->seGame.Play(kRainSound);
            }
            const ksHandle h = hostHandle(sprite);
            g_host.kstsSetSpriteLevel(h, level);
            // From step 45, every shown item sprite rises 24 pixels per step: its position is read
            // back from the host and moved.
            if (c >= 45) {
                KsPoint p = {0, 0};
                g_host.kstsGetSpritePos(&p, h);
                g_host.kstsSetSpritePos(h, p.x, p.y - 24);
            }
        }
        return;
    }

    // Step 65 drops all 13 phase-1 sprites (the back picture and the 12 rows), so the loop below
    // makes fresh sprites that are not attached to the world.
    if (c == 65)
        for (int i = 0; i < 13; ++i)
            s.sprites[i] = nullptr;
    // v grows by 0.05 per step. For example, row 0 of kind 3 (t3 0.08) first shows at step 67,
    // since 2 * 0.05 = 0.1 reaches 0.08 and 1 * 0.05 does not.
    const float v = static_cast<float>(c - 65) * 0.05f;
    const bool kind2 = s.kind == 2;
    for (int r = 0; r < 12; ++r) {
        const RainRow& row = kRain[r];
        const float t = kind2 ? row.t2 : row.t3;
        if (!(t <= v))
            continue;
        CSpriteRef& sprite = s.sprites[1 + r];
        if (!sprite) {
            sprite = MakeSprite(*match, itemImage, false);
            // Kind 2 uses frame 9 and kind 3 frame 12 of the row's item kind.
            const ItemFrame& f = match->items.Kind(row.item).frames[kind2 ? 9 : 12];
            int32_t x = kind2 ? row.x2 : row.x3, vx = kind2 ? row.vx2 : row.vx3;
            // Only kind 2 mirrors its start x and speed about a 640-wide screen when facing is 0.
            // Row 0 starts at x 0 moving 60 right, or at x 640 moving 60 left when mirrored.
            if (kind2 && s.facing == 0) {
                x = 640 - x;
                vx = -vx;
            }
            // The start x and speed are stored per row because the mirroring is decided only when
            // the sprite is made; each later step moves the sprite by rowVx.
            s.rowX[r] = x;
            s.rowVx[r] = vx;
            // When facing is not 1, the anchor is measured from the right edge, to match the
            // sprite's flip about its horizontal centre below.
            const int32_t px = s.facing == 1 ? f.anchorX : f.src.w - f.anchorX - 1;
            const ksHandle h = hostHandle(sprite);
            g_host.kstsSetSpriteMap(h, f.src.x, f.src.y, f.src.w, f.src.h);
            g_host.kstsSetSpriteSize(h, f.src.w, f.src.h);
            g_host.kstsSetSpritePos(h, x - px, (kind2 ? row.y2 : row.y3) - f.anchorY);
            g_host.kstsSetSpriteAlphaTest(h, 0.5f);
            if (s.facing == 0) {
                g_host.kstsSetSpritePivot(h, 0.5f, 0.0f);
                g_host.kstsRotateSpriteY(h, 180.0f);
            }
            match->seGame.Play(kDropSound);
        }
        const ksHandle h = hostHandle(sprite);
        g_host.kstsSetSpriteLevel(h, level);
        KsPoint p = {0, 0};
        g_host.kstsGetSpritePos(&p, h);
        g_host.kstsSetSpritePos(h, p.x + s.rowVx[r], p.y + (kind2 ? row.vy2 : row.vy3));
    }
    if (c == 80)
        s.hit = true;
    if (c > 84)
        Kill(slot);
}

void CSpecialManager::StepDissolve(int32_t slot)
{
    SpecialSlot& s = slots[slot];
    const int32_t c = s.counter;
    // Kind 6 is killed on step 72 and is not tied to its owner staying in the special.
    if (c > 71) {
        Kill(slot);
        return;
    }
    if (!s.sprites[0]) {
        // The picture is made on the first step, 130 pixels ahead of the owner in its facing and
        // 20 pixels lower; the owner's position is read only then.
        const OwnerView owner = ViewOwner(*match, s);
        s.sprites[0] = MakeSprite(*match, vossgardImage, true);
        const KsSize size = ImageSize(vossgardImage);
        const int32_t cx = owner.x + (s.facing == 1 ? 130 : -130), cy = owner.y + 20;
        g_host.kstsSetSpritePos(hostHandle(s.sprites[0]), cx - size.width / 2, cy - size.height / 2);
    }
    const ksHandle h = hostHandle(s.sprites[0]);
    g_host.kstsSetSpriteLevel(h, OverlayLevel(*match));
    float threshold = kThresholdFloor;
    // The threshold stays at 1 through step 36, falls by 0.05 per step from step 37 (for example
    // to 0.5 at step 47), and sits at the floor from step 57 to step 61. From step 62 the slot
    // hits, and the threshold climbs by 0.1 per step, reaching 0.9 at step 71.
    if (c <= 36) {
        threshold = 1.0f;
    } else if (c <= 56) {
        threshold = std::max(1.0f - static_cast<float>(c - 37) * 0.05f, kThresholdFloor);
    } else if (c >= 62) {
        s.hit = true;
        threshold = std::max(static_cast<float>(c - 62) * 0.1f, kThresholdFloor);
    }
    g_host.kstsSetSpriteAlphaTest(h, threshold);
}
