// The hit step of a frame: attacks of characters against characters, the
// special-move slots against thrown items and characters, thrown items
// against characters. A box with no width or height never hits; touching
// edges do not count (boxIntersect).
#include "game/match/entries.h"
#include "game/match/match.h"

namespace {

bool IsBox(const CHitBox& b) { return b.w != 0 && b.h != 0; }

int64_t Distance(int32_t a, int32_t b) { return a > b ? int64_t(a) - b : int64_t(b) - a; }

// Up attacks reach 32 pixels back in depth, down attacks 32 forward.
int32_t DepthOffset(int32_t state)
{
    if (state >= 12 && state <= 14)
        return -32;
    if (state >= 15 && state <= 17)
        return 32;
    return 0;
}

}  // namespace

void CMatch::CheckHits()
{
    // Characters against characters.
    for (int32_t i = 0; i < 4; ++i) {
        CChara* a = GetChara(i);
        if (!a || !IsBox(a->attackBox))
            continue;
        const int32_t offset = DepthOffset(a->state);
        for (int32_t j = 0; j < 4; ++j) {
            CChara* b = GetChara(j);
            if (j == i || j == a->noHitPlayer || !b)
                continue;
            const CHitBox body = b->GetBodyBox();
            if (IsBox(body) && Distance(b->y, a->y + offset) <= 16 &&
                boxIntersect(a->attackBox, body, a->x, a->y - a->z, b->x, b->y - b->z))
                b->ApplyHit(a->attackId, i);
        }
    }

    // Special-move slots against thrown items and characters.
    for (int32_t k = 0; k < kSpecialSlots; ++k) {
        const SpecialSlot& s = specials.slots[k];
        if (s.kind < 0 || s.kind >= kSpecialKinds || !s.hit)
            continue;
        const SpecialKind& kind = specials.kinds[s.kind];
        CHitBox box;
        boxMirror(CHitBox{kind.x, kind.y, kind.w, kind.h}, s.facing, box);
        if (!IsBox(box))
            continue;
        const int64_t reach = int64_t(kind.depthLevels) * 32 - 16;
        for (int32_t n = 0; n < items.activeCount && n < kItemSlots; ++n) {
            const int32_t slot = items.order[n];
            const ItemSlot& it = items.slots[slot];
            const CHitBox itemBox = items.GetHitBox(slot);
            if (it.state == 2 && IsBox(itemBox) && Distance(it.y, s.y) <= reach &&
                boxIntersect(box, itemBox, s.x, s.y - s.z, it.x, it.y - it.z))
                items.Strike(slot);
        }
        for (int32_t j = 0; j < 4; ++j) {
            CChara* b = GetChara(j);
            if (j == s.owner || !b)
                continue;
            const CHitBox body = b->GetBodyBox();
            if (IsBox(body) && Distance(b->y, s.y) <= reach &&
                boxIntersect(box, body, s.x, s.y - s.z, b->x, b->y - b->z))
                b->ApplyHit(s.attackId, kEntryExtraFirst + k);
        }
    }

    // Thrown items against characters: an item hits one player at most.
    for (int32_t n = 0; n < items.activeCount && n < kItemSlots; ++n) {
        const int32_t slot = items.order[n];
        const ItemSlot& it = items.slots[slot];
        const CHitBox itemBox = items.GetHitBox(slot);
        if (it.state != 2 || !IsBox(itemBox))
            continue;
        for (int32_t j = 0; j < 4; ++j) {
            CChara* b = GetChara(j);
            if (j == it.holder || !b)
                continue;
            const CHitBox body = b->GetBodyBox();
            if (IsBox(body) && Distance(b->y, it.y) <= 16 &&
                boxIntersect(itemBox, body, it.x, it.y - it.z, b->x, b->y - b->z)) {
                b->ApplyHit(it.attackId, kEntryItemFirst + slot);
                items.HitPlayer(slot);
                break;
            }
        }
    }
}
