// One update of an effect timeline: its keys up to the counter, then the
// frame, colour, offset, scale and rotation animations.
//
// Random values come from the game's generator (gamerand.h) in a fixed order
// per run, so every machine of a net match draws the same effects.
#include <algorithm>

#include "game/frame/gamerand.h"
#include "game/match/effects.h"
#include "game/match/match.h"

namespace {

// Whether tick is a multiple of the period. A period below 1 counts only the
// first tick (0), so such an animation sets its value once and holds it.
bool AtPeriod(int32_t tick, int32_t period) { return period > 0 ? tick % period == 0 : tick == 0; }

int32_t WrapAdd(int32_t a, int64_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(uint64_t(b))); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// One update of a random animation: whether it draws its value now.
bool DrawsNow(EffectAnimation& a)
{
    ++a.tick;
    return AtPeriod(a.tick, a.period);
}

void RebuildMatrix(EffectRun& run)
{
    run.matrix = CMatrix();
    mtxRotateEuler(run.matrix, run.angle[0], run.angle[1], run.angle[2]);
}

// One axis of an offset velocity in 1/256 pixel: whole pixels move the
// offset (toward zero), the rest stays with the sign of the sum.
void MoveAxis(int32_t& offset, int32_t speed, int32_t& remainder)
{
    const int64_t s = int64_t(speed) + remainder;
    offset = WrapAdd(offset, s / 256);
    remainder = static_cast<int32_t>(s % 256);
}

// A frame change of the run's picture: the sprite of the old frame goes.
void ShowFrame(EffectRun& run, int32_t frame)
{
    run.sprite = nullptr;
    run.frame = frame;
}

void StepFrame(EffectRun& run)
{
    if (run.frameMode == 2) {
        ++run.animTick;
        if (AtPeriod(run.animTick, run.animPeriod)) {
            ShowFrame(run, run.animPeriod > 0 ? run.animFirst + run.animTick / run.animPeriod : run.animFirst);
            if (run.frame >= run.animLast)
                run.frameMode = 1;
        }
    } else if (run.frameMode == 3) {
        ++run.animTick;
        if (AtPeriod(run.animTick, run.animPeriod))
            ShowFrame(run, gameRandom(run.animFirst, run.animLast));
    }
}

// The velocity and random animations read their speeds, or their starts and
// ranges, from the key that started them (the key layout is in effectdata.h).
void StepColour(EffectRun& run)
{
    EffectAnimation& a = run.animation[EffectAnimColour];
    if (a.mode == 1) {
        for (int c = 0; c < 4; ++c)
            run.colour[c] = Clamp01(run.colour[c] + a.key->f[c]);
    } else if (a.mode == 2 && DrawsNow(a)) {
        for (int c = 0; c < 4; ++c)
            run.colour[c] = a.key->f[c] + a.key->f[4 + c] * randUnit();
    }
}

void StepOffset(EffectRun& run)
{
    EffectAnimation& a = run.animation[EffectAnimOffset];
    if (a.mode == 1) {
        MoveAxis(run.offsetX, a.key->n[0], run.restX);
        MoveAxis(run.offsetY, a.key->n[1], run.restY);
    } else if (a.mode == 2 && DrawsNow(a)) {
        run.offsetX = WrapAdd(a.key->n[0], gameRandom(0, a.key->n[2]));
        run.offsetY = WrapAdd(a.key->n[1], gameRandom(0, a.key->n[3]));
    }
}

void StepScale(EffectRun& run)
{
    EffectAnimation& a = run.animation[EffectAnimScale];
    if (a.mode == 1) {
        run.scaleX += a.key->f[0];
        run.scaleY += a.key->f[1];
    } else if (a.mode == 2 && DrawsNow(a)) {
        run.scaleX = a.key->f[0] + a.key->f[1] * randUnit();
        run.scaleY = a.key->f[2] + a.key->f[3] * randUnit();
    }
}

void StepRotation(EffectRun& run)
{
    EffectAnimation& a = run.animation[EffectAnimRotation];
    if (a.mode == 1) {
        for (int i = 0; i < 3; ++i)
            run.angle[i] += a.key->f[i];
        RebuildMatrix(run);
    } else if (a.mode == 2 && DrawsNow(a)) {
        for (int i = 0; i < 3; ++i)
            run.angle[i] = a.key->f[i] + a.key->f[3 + i] * randUnit();
        RebuildMatrix(run);
    }
}

// A colour, offset, scale or rotation command (four for each value from
// EffectColour on): set gives the value and holds it, velocity moves it on
// every update, random draws it on every period-th update from the next one
// (the offset's period is its fifth integer, the others' their first), stop
// holds it.
void Animate(EffectRun& run, const CEffectKey& k)
{
    const int32_t value = (k.command - EffectColour) / 4, command = (k.command - EffectColour) % 4;
    EffectAnimation& a = run.animation[value];
    a.mode = command == 1 || command == 2 ? command : 0;
    a.key = &k;
    if (command == 2) {
        a.period = k.n[value == EffectAnimOffset ? 4 : 0];
        a.tick = -1;
    }
    switch (k.command) {
    case EffectColour:
        std::copy(k.f, k.f + 4, run.colour);
        break;
    case EffectOffset:
        run.offsetX = k.n[0], run.offsetY = k.n[1];
        break;
    case EffectOffsetVelocity:
        run.restX = run.restY = 0;
        break;
    case EffectScale:
        run.scaleX = k.f[0], run.scaleY = k.f[1];
        break;
    case EffectRotation:
        std::copy(k.f, k.f + 3, run.angle);
        RebuildMatrix(run);
        break;
    default:
        break;
    }
}

}  // namespace

void CEffectManager::RunCommand(EffectRun& run, const CEffectKey& k)
{
    if (k.command >= EffectColour && k.command <= EffectRotationStop) {
        Animate(run, k);
        return;
    }
    switch (k.command) {
    case EffectParticle:
        SpawnParticle(run.parent, k.n[0]);
        break;
    case EffectBehind:
        run.behind = true;
        break;
    case EffectFrame:
        if (run.frame != k.n[0] || run.frameMode == 0)
            ShowFrame(run, k.n[0]);
        run.frameMode = 1;
        break;
    case EffectFrameSequence:
    case EffectFrameRandom:
        run.frameMode = k.command == EffectFrameSequence ? 2 : 3;
        run.animFirst = k.n[0], run.animLast = k.n[1], run.animPeriod = k.n[2];
        run.animTick = -1;
        break;
    case EffectFrameStop:
        if (run.frameMode != 0)
            run.frameMode = 1;
        break;
    case EffectSound:
        PlayEffectSound(k.n[0]);
        break;
    default:  // unknown commands do nothing
        break;
    }
}

bool CEffectManager::StepRun(EffectRun& run)
{
    ++run.counter;
    const CEffectKeyList& list = *run.keys;
    if (list.count == 0)
        return true;
    // Each key runs at most once per update, unless a jump lands on its own
    // key's time: the budget ends such a run.
    uint32_t budget = list.count + 1;
    while (run.keyIndex < list.count && list.keys[run.keyIndex].time <= run.counter) {
        if (budget-- == 0)
            return true;
        const CEffectKey& k = list.keys[run.keyIndex];
        if (k.command == EffectEnd)
            return true;
        if (k.command == EffectJump) {
            run.counter = k.n[0];
            const CEffectKey* first = list.keys.Get();
            run.keyIndex = static_cast<uint32_t>(
                std::lower_bound(first, first + list.count, k.n[0],
                                 [](const CEffectKey& key, int32_t t) { return key.time < t; }) -
                first);
        } else {
            RunCommand(run, k);
            ++run.keyIndex;
        }
        if (run.keyIndex >= list.count)
            return true;
    }
    StepFrame(run);
    StepColour(run);
    StepOffset(run);
    StepScale(run);
    StepRotation(run);
    return false;
}

void CEffectManager::SpawnParticle(int32_t parent, int32_t sub)
{
    if (activeParticles >= kEffectPool || parent < 0)
        return;
    const CEffectDef* def = instances[parent].def;
    if (!def || sub < 0 || static_cast<uint32_t>(sub) >= def->subCount)
        return;
    EffectRun& run = particles[particleIndex[activeParticles++]];
    run = EffectRun();
    run.parent = parent;
    run.keys = &def->subs[static_cast<uint32_t>(sub)];
}
