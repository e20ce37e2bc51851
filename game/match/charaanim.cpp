// Character animation: three tracks (body and two overlays) each stepping
// through its frame list, the composed hit boxes and hand point, the water
// cut, attack ids, timed events and the blended sets of walking attacks.
#include <algorithm>

#include "game/match/chara.h"
#include "game/match/match.h"

namespace {

// The most ticks an animation start skips ahead, and the most leg frames a
// blended set copies: far above any real walk cycle (a few dozen ticks, a
// few frames), while damaged durations could ask for billions.
constexpr int32_t kMaxSkipTicks = 1024;
constexpr uint32_t kMaxBlendFrames = 1024;

const CCharaFrame* FrameOf(const CCharaAnimSet* set, int t, int32_t frame)
{
    if (!set)
        return nullptr;
    const CCharaFrameList& list = set->lists[t];
    if (list.count == 0 || frame < 0 || static_cast<uint32_t>(frame) >= list.count)
        return nullptr;
    return &list.frames[frame];
}

bool Empty(const CHitBox& b) { return b.w == 0 || b.h == 0; }

CHitBox Moved(CHitBox b, int32_t dx, int32_t dy)
{
    b.x += dx;
    b.y += dy;
    return b;
}

CHitBox Bounding(const CHitBox& a, const CHitBox& b)
{
    const int64_t x0 = std::min<int64_t>(a.x, b.x), y0 = std::min<int64_t>(a.y, b.y);
    const int64_t x1 = std::max<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    const int64_t y1 = std::max<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    CHitBox out;
    out.x = static_cast<int32_t>(x0);
    out.y = static_cast<int32_t>(y0);
    out.w = static_cast<int32_t>(std::min<int64_t>(x1 - x0, INT32_MAX));
    out.h = static_cast<int32_t>(std::min<int64_t>(y1 - y0, INT32_MAX));
    return out;
}

}  // namespace

namespace {

// The mirrored x of a point of a frame w wide: w - p - 1 facing left.
int32_t MirrorX(int32_t p, int32_t w, int32_t facing) { return facing ? p : w - p - 1; }

}  // namespace

// Shows the track's current frame, or hides the sprite.
static void UpdateTrackSprite(const CChara& c, int t)
{
    const ksHandle s = hostHandle(c.trackSprite[t]);
    if (!s)
        return;
    const CCharaFrame* f = FrameOf(c.animSet, t, c.trackFrame[t]);
    if (!f || f->src.w == 0 || f->src.h == 0) {
        g_host.kstsSetSpriteDraw(s, 0);
        return;
    }
    g_host.kstsSetSpriteDraw(s, 1);
    g_host.kstsSetSpriteBlend(s, 0);
    g_host.kstsSetSpriteAlphaTest(s, 0.5f);
    g_host.kstsSetSpriteMap(s, f->src.x, f->src.y, f->src.w, f->src.h);
    g_host.kstsSetSpriteSize(s, f->src.w, f->src.h);
    g_host.kstsRotateSpriteNone(s);
    if (c.facing == 0) {
        g_host.kstsSetSpritePivot(s, 0.5f, 0.0f);
        g_host.kstsRotateSpriteY(s, 180.0f);
    }
}

// Places the overlay tracks, composes the boxes and the hand, takes or gives
// back the attack id and applies the water cut.
static void Compose(CChara& c)
{
    const CCharaFrame* f0 = FrameOf(c.animSet, 0, c.trackFrame[0]);
    const CCharaFrame* f1 = FrameOf(c.animSet, 1, c.trackFrame[1]);
    const CCharaFrame* f2 = FrameOf(c.animSet, 2, c.trackFrame[2]);
    static const CCharaFrame kNone;
    const CCharaFrame& a = f0 ? *f0 : kNone;
    const int32_t facing = c.facing;

    // 1. Overlay positions, and the offset d of track 1's anchor.
    if (f1)
        g_host.kstsSetSpritePos(hostHandle(c.trackSprite[1]),
                                MirrorX(a.attach.x, a.src.w, facing) - MirrorX(f1->anchor.x, f1->src.w, facing),
                                a.attach.y - f1->anchor.y);
    if (f1 && f2)
        g_host.kstsSetSpritePos(hostHandle(c.trackSprite[2]),
                                MirrorX(f1->attach.x, f1->src.w, facing) - MirrorX(f2->anchor.x, f2->src.w, facing),
                                f1->attach.y - f2->anchor.y);
    const int32_t dx = MirrorX(a.attach.x, a.src.w, facing) - MirrorX(a.anchor.x, a.src.w, facing);
    const int32_t dy = a.attach.y - a.anchor.y;
    const bool status5 = c.PlayerStatus() == PlayerReturning;

    auto mirrored = [facing](const CHitBox& b) {
        CHitBox out;
        boxMirror(b, facing, out);
        return out;
    };
    // 2. Body box: merged with track 1's.
    c.bodyBox = mirrored(a.bodyBox);
    if (f1) {
        const CHitBox b1 = Moved(mirrored(f1->bodyBox), dx, dy);
        c.bodyBox = !Empty(c.bodyBox) && !Empty(b1) ? Bounding(c.bodyBox, b1) : b1;
    }
    // 3, 4. Attack and grab boxes: track 1's when it has one.
    c.attackBox = mirrored(a.attackBox);
    c.grabBox = mirrored(a.grabBox);
    if (f1 && !Empty(f1->attackBox))
        c.attackBox = Moved(mirrored(f1->attackBox), dx, dy);
    if (f1 && !Empty(f1->grabBox))
        c.grabBox = Moved(mirrored(f1->grabBox), dx, dy);
    if (status5)
        c.bodyBox = c.attackBox = c.grabBox = CHitBox();
    // 5. Hand.
    c.handX = facing ? a.hand.x : -a.hand.x;
    c.handY = a.hand.y;
    c.handFrame = a.handFrame;
    if (f1 && (f1->hand.x != 0 || f1->hand.y != 0)) {
        c.handX = (facing ? f1->hand.x : -f1->hand.x) + dx;
        c.handY = f1->hand.y + dy;
        c.handFrame = f1->handFrame;
    }
    // 6. Attack ids follow the attack box.
    if (Empty(c.attackBox))
        c.ReleaseAttackId();
    else if (c.attackId == 0)
        c.attackId = c.match->NewAttackId();

    // 7. Water cut: only the upper half of the figure shows.
    const CCharaFrame* frames[kCharaTracks] = {f0, f1, f2};
    int32_t top[kCharaTracks] = {0, 0, 0};  // each track's top row in the figure
    int32_t half = INT32_MAX;
    if (c.inWater && c.sinkFlag && f0) {
        int32_t H = a.src.h, A = a.anchor.y;
        if (f1) {
            H = f1->anchor.y + H - a.attach.y;
            A = f1->anchor.y + A - a.attach.y;
            top[0] = f1->anchor.y - a.attach.y;
            if (f2)
                top[2] = f1->attach.y - f2->anchor.y;
        }
        half = kevra::DRoundToInt(static_cast<float>(H) * 0.5f);
        c.waterOffset = A - half;
        c.attackBox.y += c.waterOffset;
        c.grabBox.y += c.waterOffset;
        c.handY += c.waterOffset;
        c.bodyBox.y += c.waterOffset;
        c.bodyBox.h = 15 - c.bodyBox.y;
    } else {
        c.waterOffset = 0;
    }
    for (int t = 0; t < kCharaTracks; ++t) {
        const CCharaFrame* f = frames[t];
        if (!f || f->src.w == 0 || f->src.h == 0)
            continue;
        const ksHandle s = hostHandle(c.trackSprite[t]);
        const int64_t rows = std::max<int64_t>(0, std::min<int64_t>(f->src.h, int64_t(half) - top[t]));
        g_host.kstsSetSpriteMap(s, f->src.x, f->src.y, f->src.w, static_cast<int32_t>(rows));
        g_host.kstsSetSpriteSize(s, f->src.w, static_cast<int32_t>(rows));
    }
}

void CChara::RefreshSprites()
{
    for (int t = 0; t < kCharaTracks; ++t)
        UpdateTrackSprite(*this, t);
    Compose(*this);
}

void CChara::SetAnimation(const CCharaAnimSet* set, bool sink)
{
    ReleaseAttackId();
    noHitPlayer = kCharaNobody;
    sinkFlag = sink ? 1 : 0;
    waterOffset = 0;
    animSet = set;
    for (int t = 0; t < kCharaTracks; ++t) {
        trackTimer[t] = 0;
        trackFrame[t] = 0;
        trackDone[t] = 0;
        UpdateTrackSprite(*this, t);
    }
    Compose(*this);
    nextEvent = 0;
    if (skipTicks != 0) {
        if (skipTicks < 0 || skipTicks > kMaxSkipTicks) {
            charaLogOnce(3, "animation skip", skipTicks);
            skipTicks = skipTicks < 0 ? 0 : kMaxSkipTicks;
        }
        for (int32_t i = 0; i < skipTicks; ++i)
            TickAnimation();
        skipTicks = 0;
    }
}

void CChara::TickAnimation()
{
    if (!animSet)
        return;
    bool changed = false;
    for (int t = 0; t < kCharaTracks; ++t) {
        const CCharaFrameList& list = animSet->lists[t];
        const CCharaFrame* f = FrameOf(animSet, t, trackFrame[t]);
        if (!f || f->duration == 0)
            continue;
        if (trackTimer[t] >= f->duration) {
            trackTimer[t] = 0;
            if (static_cast<uint32_t>(++trackFrame[t]) >= list.count) {
                trackFrame[t] = list.loopFrame;
                trackDone[t] = 1;
            }
            UpdateTrackSprite(*this, t);
            changed = true;
        }
        ++trackTimer[t];
    }
    if (changed)
        Compose(*this);

    // Timed events that came due.
    while (static_cast<uint32_t>(nextEvent) < animSet->eventCount && animSet->events[nextEvent].time <= stateFrame) {
        const CCharaAnimEvent& e = animSet->events[nextEvent++];
        switch (e.type) {
        case 0:
            SpawnEffect(e.effect, e.x, e.y + waterOffset, e.a, e.b);
            break;
        case 1:
            if (HoldsItem()) {
                const int32_t k = match->items.slots[(held - 4) & 63].kind;
                if (k >= 0 && k < kItemKinds) {
                    const ItemKindProp& p = match->items.kinds[k];
                    SpawnEffect(e.effect, p.effectX + e.x, p.effectY + waterOffset + e.y, p.effectA * e.a,
                                p.effectB + e.b);
                }
            }
            break;
        case 2:
            PlaySe(e.sound);
            break;
        default:
            break;
        }
    }
}

int32_t CChara::CycleTicks() const
{
    if (!animSet)
        return 0;
    const CCharaFrameList& list = animSet->lists[0];
    int64_t ticks = trackTimer[0];
    for (int32_t i = 0; i < trackFrame[0] && static_cast<uint32_t>(i) < list.count; ++i)
        ticks += list.frames[i].duration;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(ticks, INT32_MAX)));
}

void CChara::StartBlend(int32_t legsSet, int32_t attackSet, bool sink)
{
    const CCharaAnimSet& legs = prop.animSet[legsSet];
    const CCharaAnimSet& attack = prop.animSet[attackSet];
    // 1. The attack's overlays and events, shared.
    for (int t = 1; t < kCharaTracks; ++t)
        scratchSet.lists[t] = attack.lists[t];
    scratchSet.eventCount = attack.eventCount;
    scratchSet.events = attack.events;
    scratchSet.value0 = attack.value0;
    scratchSet.value1 = attack.value1;
    scratchSet.value2 = attack.value2;
    scratchSet.value3 = attack.value3;

    // 2. The attack's length.
    int64_t total = 0;
    for (uint32_t i = 0; i < attack.lists[1].count; ++i)
        total += std::max(0, attack.lists[1].frames[i].duration);
    total = std::min<int64_t>(total, INT32_MAX);  // one frame can carry it all

    // 3. Where the legs' cycle stands.
    legTime = skipTicks;
    const CCharaFrameList& cycle = legs.lists[0];
    CCharaFrameList& out = scratchSet.lists[0];
    out.count = 0;
    out.loopFrame = cycle.loopFrame;
    skipTicks = 0;
    if (cycle.count == 0) {
        SetAnimation(&scratchSet, sink);
        return;
    }
    uint32_t c = 0;
    int64_t t = legTime;
    // Bounded walk: at most one pass over the list per frame of time, and the
    // remainder modulo the loop's length first.
    int64_t loopLength = 0;
    for (uint32_t i = static_cast<uint32_t>(cycle.loopFrame); i < cycle.count; ++i)
        loopLength += std::max(0, cycle.frames[i].duration);
    for (int guard = 0; guard < 4 * static_cast<int>(cycle.count) + 4; ++guard) {
        const int64_t d = std::max(0, cycle.frames[c].duration);
        if (d == 0 || t < d)
            break;
        t -= d;
        if (++c >= cycle.count) {
            c = static_cast<uint32_t>(cycle.loopFrame);
            if (loopLength > 0)
                t %= loopLength;
        }
    }

    // 4. Copies of the legs' frames from c on until they last `total` ticks.
    int64_t filled = 0;
    bool first = true;
    while (filled < total) {
        if (out.count >= static_cast<uint32_t>(scratchCapacity[0])) {
            const uint32_t capacity = static_cast<uint32_t>(scratchCapacity[0]) + 16;
            kevra::DRefPtr<CCharaFrame> grown;
            grown.Create(capacity);
            for (uint32_t i = 0; i < out.count; ++i)
                grown[i] = out.frames[i];
            out.frames = grown;
            scratchCapacity[0] = static_cast<int32_t>(capacity);
        }
        CCharaFrame f = cycle.frames[c];
        int64_t d = std::max(0, f.duration);
        if (first)
            d = std::max<int64_t>(0, d - t);
        first = false;
        d = std::min(d, total - filled);
        if ((d <= 0 && cycle.frames[c].duration <= 0) || out.count + 1 >= kMaxBlendFrames) {
            // A held leg frame, or the last copy there is room for: it lasts
            // the rest of the attack.
            d = total - filled;
        }
        f.duration = static_cast<int32_t>(d);
        out.frames[out.count++] = f;
        filled += d;
        if (++c >= cycle.count)
            c = static_cast<uint32_t>(cycle.loopFrame);
    }
    if (out.count > 0)
        out.loopFrame = std::min<int32_t>(cycle.loopFrame, static_cast<int32_t>(out.count) - 1);
    SetAnimation(&scratchSet, sink);
}

CHitBox CChara::GetBodyBox() const { return noBodyBox ? CHitBox() : bodyBox; }

void CChara::UpdateSpritePosition()
{
    const CCharaFrame* f = FrameOf(animSet, 0, trackFrame[0]);
    int32_t ax = 0, ay = 0;
    if (f) {
        ax = MirrorX(f->anchor.x, f->src.w, facing);
        ay = f->anchor.y;
    }
    g_host.kstsSetSpritePos(hostHandle(trackSprite[0]), x - carryOffsetX - ax,
                            y + bobOffset + waterOffset - carryOffsetY - ay - z);
}
