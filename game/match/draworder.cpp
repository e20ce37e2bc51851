// The draw order of a drawn frame: the players, the active items and the
// current area's objects, sorted so that what is drawn over comes later, then
// given sprite levels from 5 up (capped at 68).
//
// The comparison mixes "drawn over" rules with depth, so it is not a strict
// weak ordering (it need not be transitive). A library sort may then read
// outside its array; this one is an insertion sort that only ever compares
// two entries inside the list, and gives the same result as any correct sort
// wherever the comparison is consistent. The list is short (4 + items +
// objects) and nearly sorted from frame to frame.
#include "game/match/entries.h"
#include "game/match/match.h"

namespace {

bool IsObject(int32_t e) { return e >= kEntryExtraFirst; }
bool IsHoldingState(int32_t s) { return s == 35 || s == 36; }

}  // namespace

void CMatch::PushDrawEntry(int32_t e)
{
    if (drawCount >= drawCapacity) {
        const uint32_t capacity = (drawCount / 32 + 1) * 32;
        kevra::DRefPtr<int32_t> grown;
        grown.Create(capacity);
        for (uint32_t k = 0; k < drawCount; ++k)
            grown[k] = drawList[k];
        drawList = grown;
        drawCapacity = capacity;
    }
    drawList[drawCount++] = e;
}

int32_t CMatch::DrawDepth(int32_t e) const
{
    if (entryIsPlayer(e))
        return HasChara(e) ? BodyOf(e).y : 0;
    if (entryIsItem(e)) {
        int32_t x = 0, y = 0;
        ItemPoint(e - kEntryItemFirst, x, y);
        return y;
    }
    const CStageArea* area = stage.Current();
    const uint32_t k = static_cast<uint32_t>(e - kEntryExtraFirst);
    return area && k < area->objectCount ? area->objects[k].depth : 0;
}

bool CMatch::IsDrawnOver(int32_t a, int32_t b) const
{
    if (IsObject(a)) {
        const CStageArea* area = stage.Current();
        const uint32_t k = static_cast<uint32_t>(a - kEntryExtraFirst);
        if (!area || k >= area->objectCount || area->objects[k].lineType == 0 || IsObject(b))
            return false;
        int32_t x = 0, y = 0;
        if (entryIsPlayer(b)) {
            if (!HasChara(b))
                return false;
            const CBodyView body = BodyOf(b);
            x = body.x, y = body.y;
        } else if (!ItemPoint(b - kEntryItemFirst, x, y)) {
            return false;
        }
        return stage.TestBoundary(static_cast<int32_t>(k), x, y);
    }
    if (entryIsPlayer(a) && entryIsPlayer(b))
        return HasChara(b) && BodyOf(b).held == a;
    if (entryIsItem(a) && entryIsPlayer(b)) {
        if (!HasChara(b))
            return false;
        const CBodyView body = BodyOf(b);
        return body.held == a && !IsHoldingState(body.state);
    }
    if (entryIsPlayer(a) && entryIsItem(b)) {
        if (!HasChara(a))
            return false;
        const CBodyView body = BodyOf(a);
        return body.held == b && IsHoldingState(body.state);
    }
    return false;
}

bool CMatch::IsDrawnOverFlat(int32_t a, int32_t b) const
{
    if (IsObject(a) || IsObject(b))
        return !IsObject(a) && IsObject(b);
    return IsDrawnOver(a, b);
}

void CMatch::SortDrawOrder(bool flat)
{
    drawCount = 0;
    for (int32_t i = 0; i < 4; ++i)
        PushDrawEntry(i);
    for (int32_t n = 0; n < items.activeCount && n < kItemSlots; ++n)
        PushDrawEntry(kEntryItemFirst + ActiveItemSlot(n));
    const CStageArea* area = stage.Current();
    const uint32_t objects = area ? area->objectCount : 0;
    for (uint32_t k = 0; k < objects; ++k)
        PushDrawEntry(kEntryExtraFirst + static_cast<int32_t>(k));

    // -1: a first; 1: a last; 0: equal.
    auto compare = [this, flat](int32_t a, int32_t b) {
        if (flat ? IsDrawnOverFlat(b, a) : IsDrawnOver(b, a))
            return -1;
        if (flat ? IsDrawnOverFlat(a, b) : IsDrawnOver(a, b))
            return 1;
        const int32_t da = DrawDepth(a), db = DrawDepth(b);
        return da < db ? -1 : da > db ? 1 : 0;
    };
    int32_t* list = &drawList[0];
    for (uint32_t i = 1; i < drawCount; ++i)
        for (uint32_t j = i; j > 0 && compare(list[j - 1], list[j]) > 0; --j) {
            const int32_t t = list[j - 1];
            list[j - 1] = list[j];
            list[j] = t;
        }

    int32_t level = 5;
    overlayLevel = 5;
    for (uint32_t n = 0; n < drawCount; ++n) {
        const int32_t e = list[n];
        if (entryIsPlayer(e)) {
            SetCharaLevel(e, level);
            level += 6;
        } else if (entryIsItem(e)) {
            items.SetLevel(e - kEntryItemFirst, level);
            level += 1;
        } else {
            g_host.kstsSetSpriteLevel(hostHandle(area->objects[e - kEntryExtraFirst].sprite), level);
            level += 1;
            overlayLevel = level;
        }
        if (level > 68)
            level = 68;
    }
    if (overlaySprite)
        g_host.kstsSetSpriteLevel(hostHandle(overlaySprite), overlayLevel);
}
