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

void StepColour(EffectRun& run)
{
    if (run.colourMode == 1) {
        for (int c = 0; c < 4; ++c)
            run.colour[c] = Clamp01(run.colour[c] + run.colourA[c]);
    } else if (run.colourMode == 2) {
        ++run.colourTick;
        if (AtPeriod(run.colourTick, run.colourPeriod))
            for (int c = 0; c < 4; ++c)
                run.colour[c] = run.colourA[c] + run.colourRange[c] * randUnit();
    }
}

void StepOffset(EffectRun& run)
{
    if (run.moveMode == 1) {
        MoveAxis(run.offsetX, run.moveA, run.moveB);
        MoveAxis(run.offsetY, run.moveC, run.moveD);
    } else if (run.moveMode == 2) {
        ++run.moveTick;
        if (AtPeriod(run.moveTick, run.movePeriod)) {
            run.offsetX = WrapAdd(run.moveA, gameRandom(0, run.moveC));
            run.offsetY = WrapAdd(run.moveB, gameRandom(0, run.moveD));
        }
    }
}

void StepScale(EffectRun& run)
{
    if (run.scaleMode == 1) {
        run.scaleX += run.scaleA;
        run.scaleY += run.scaleB;
    } else if (run.scaleMode == 2) {
        ++run.scaleTick;
        if (AtPeriod(run.scaleTick, run.scalePeriod)) {
            run.scaleX = run.scaleA + run.scaleB * randUnit();
            run.scaleY = run.scaleC + run.scaleD * randUnit();
        }
    }
}

void StepRotation(EffectRun& run)
{
    if (run.rotationMode == 1) {
        for (int i = 0; i < 3; ++i)
            run.angle[i] += run.rotationA[i];
        RebuildMatrix(run);
    } else if (run.rotationMode == 2) {
        ++run.rotationTick;
        if (AtPeriod(run.rotationTick, run.rotationPeriod)) {
            for (int i = 0; i < 3; ++i)
                run.angle[i] = run.rotationA[i] + run.rotationA[3 + i] * randUnit();
            RebuildMatrix(run);
        }
    }
}

}  // namespace

void CEffectManager::RunCommand(EffectRun& run, const CEffectKey& k)
{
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
    case EffectColour:
        std::copy(k.f, k.f + 4, run.colour);
        run.colourMode = 0;
        break;
    case EffectColourVelocity:
        std::copy(k.f, k.f + 4, run.colourA);
        run.colourMode = 1;
        break;
    case EffectColourRandom:
        std::copy(k.f, k.f + 4, run.colourA);
        std::copy(k.f + 4, k.f + 8, run.colourRange);
        run.colourPeriod = k.n[0];
        run.colourTick = -1;
        run.colourMode = 2;
        break;
    case EffectColourStop:
        run.colourMode = 0;
        break;
    case EffectOffset:
        run.offsetX = k.n[0], run.offsetY = k.n[1];
        run.moveMode = 0;
        break;
    case EffectOffsetVelocity:
        run.moveA = k.n[0], run.moveB = 0, run.moveC = k.n[1], run.moveD = 0;
        run.moveMode = 1;
        break;
    case EffectOffsetRandom:
        run.moveA = k.n[0], run.moveB = k.n[1], run.moveC = k.n[2], run.moveD = k.n[3];
        run.movePeriod = k.n[4];
        run.moveTick = -1;
        run.moveMode = 2;
        break;
    case EffectOffsetStop:
        run.moveMode = 0;
        break;
    case EffectScale:
        run.scaleX = k.f[0], run.scaleY = k.f[1];
        run.scaleMode = 0;
        break;
    case EffectScaleVelocity:
        run.scaleA = k.f[0], run.scaleB = k.f[1];
        run.scaleMode = 1;
        break;
    case EffectScaleRandom:
        run.scaleA = k.f[0], run.scaleB = k.f[1], run.scaleC = k.f[2], run.scaleD = k.f[3];
        run.scalePeriod = k.n[0];
        run.scaleTick = -1;
        run.scaleMode = 2;
        break;
    case EffectScaleStop:
        run.scaleMode = 0;
        break;
    case EffectRotation:
        std::copy(k.f, k.f + 3, run.angle);
        RebuildMatrix(run);
        run.rotationMode = 0;
        break;
    case EffectRotationVelocity:
        std::copy(k.f, k.f + 3, run.rotationA);
        run.rotationMode = 1;
        break;
    case EffectRotationRandom:
        std::copy(k.f, k.f + 6, run.rotationA);
        run.rotationPeriod = k.n[0];
        run.rotationTick = -1;
        run.rotationMode = 2;
        break;
    case EffectRotationStop:
        run.rotationMode = 0;
        break;
    case EffectSound:
        PlaySound(k.n[0]);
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
    run.waits = particlePass;
}
