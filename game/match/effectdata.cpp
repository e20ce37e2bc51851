// The reader of the effect data file.
#include "game/match/effectdata.h"

#include <algorithm>

#include "game/frame/gamemath.h"
#include "game/frame/prp.h"
#include "game/match/timedlist.h"

namespace {

// Bytes of the smallest records: a frame (14 values), a definition (flags,
// an empty key list, a sub count), a key list (its count), a key (time,
// command).
constexpr int64_t kFrameBytes = 14 * 4;
// kDefBytes, kListBytes and kKeyBytes are the smallest size of one record of each kind;
// prpReadCount takes them so that a count whose records could not fit in the rest of the file
// fails before it sizes an array.
constexpr int64_t kDefBytes = 3 * 4;
constexpr int64_t kListBytes = 4;
constexpr int64_t kKeyBytes = 2 * 4;

// Rotation keys are stored in radians; each degree value read for commands 20 to 22 is multiplied
// by this.
constexpr float kRadiansPerDegree = 0.017453292f;

// a + b as the 32-bit sum wraps (the values come from the file).
int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(b)); }
// The range high - low is taken with wrapping so that far-apart values from the file give a
// wrapped result instead of signed overflow.
int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) - uint32_t(b)); }

void ReadFrame(const CFileRef& file, CEffectFrame& f)
{
    f.image = prpReadInt(file);
    int32_t rect[4], pivot[2];
    prpReadRect(file, rect);
    prpReadPoint(file, pivot);
    f.x = rect[0], f.y = rect[1], f.w = rect[2], f.h = rect[3];
    // The pivot is kept as a fraction of the source size: a pivot x of 8 in a frame 32 wide gives
    // 0.25. A zero width or height gives 0 rather than a division by zero.
    f.pivotX = f.w != 0 ? static_cast<float>(pivot[0]) / static_cast<float>(f.w) : 0.0f;
    f.pivotY = f.h != 0 ? static_cast<float>(pivot[1]) / static_cast<float>(f.h) : 0.0f;
    f.width = prpReadInt(file);
    f.height = prpReadInt(file);
    f.blend = prpReadInt(file);
    prpReadFloat4(file, f.colour);
    // The image is checked only after all of the frame's values are read, and a negative one is
    // fatal.
    if (f.image < 0)
        prpFail();
}

// Base, low, high of a random float: start base + low, range high - low.
void ReadRandomFloat(const CFileRef& file, float scale, float& start, float& range)
{
    // The three reads are in one declaration, so they happen in the written order of base, low and
    // high, matching the file layout.
    const float base = prpReadFloat(file), low = prpReadFloat(file), high = prpReadFloat(file);
    // Both start and range are scaled. For example base 1, low -0.5, high 0.5 and scale 1 give
    // start 0.5 and range 1.0.
    start = (base + low) * scale;
    range = (high - low) * scale;
}

void ReadRandomInt(const CFileRef& file, int32_t& start, int32_t& range)
{
    const int32_t base = prpReadInt(file), low = prpReadInt(file), high = prpReadInt(file);
    start = WrapAdd(base, low);
    range = WrapSub(high, low);
}

void ReadKey(const CFileRef& file, CEffectKey& k)
{
    k.time = prpReadInt(file);
    k.command = prpReadInt(file);
    // Each command reads its own number of parameters. Any command not listed here reads only its
    // time and command.
    switch (k.command) {
    case EffectJump:
    case EffectParticle:
    case EffectFrame:
    case EffectSound:
        k.n[0] = prpReadInt(file);
        break;
    case EffectFrameSequence:
    case EffectFrameRandom:
        for (int i = 0; i < 3; ++i)
            k.n[i] = prpReadInt(file);
        break;
    case EffectColour:
    case EffectColourVelocity:
        prpReadFloat4(file, k.f);
        break;
    case EffectColourRandom:
        // The four channels put their starts in f[0..3] and their ranges in f[4..7]; the period
        // comes after all four.
        for (int c = 0; c < 4; ++c)
            ReadRandomFloat(file, 1.0f, k.f[c], k.f[4 + c]);
        k.n[0] = prpReadInt(file);
        break;
    case EffectOffset:
        prpReadPoint(file, k.n);
        break;
    case EffectOffsetVelocity:
        k.n[0] = toFixed8(prpReadFloat(file));
        k.n[1] = toFixed8(prpReadFloat(file));
        break;
    case EffectOffsetRandom:
        // The x and y values are interleaved: x fills n[0] (start) and n[2] (range), and y fills
        // n[1] and n[3].
        ReadRandomInt(file, k.n[0], k.n[2]);
        ReadRandomInt(file, k.n[1], k.n[3]);
        k.n[4] = prpReadInt(file);
        break;
    case EffectScale:
    case EffectScaleVelocity:
        k.f[0] = prpReadFloat(file);
        k.f[1] = prpReadFloat(file);
        break;
    case EffectScaleRandom:
        ReadRandomFloat(file, 1.0f, k.f[0], k.f[1]);
        ReadRandomFloat(file, 1.0f, k.f[2], k.f[3]);
        k.n[0] = prpReadInt(file);
        break;
    case EffectRotation:
    case EffectRotationVelocity:
        for (int i = 0; i < 3; ++i)
            k.f[i] = prpReadFloat(file) * kRadiansPerDegree;
        break;
    case EffectRotationRandom:
        for (int i = 0; i < 3; ++i)
            ReadRandomFloat(file, kRadiansPerDegree, k.f[i], k.f[3 + i]);
        k.n[0] = prpReadInt(file);
        break;
    default:  // 0, 3, 7, 11, 15, 19, 23 and unknown commands carry nothing
        break;
    }
}

void ReadKeyList(const CFileRef& file, CEffectKeyList& list)
{
    // kKeyBytes is the minimum per key that ReadTimedList uses to bound the key count before it
    // reads the keys.
    ReadTimedList(file, kKeyBytes, list.count, list.keys, ReadKey);
}

// The sign is tested before the unsigned cast, so a negative frame cannot wrap into range.
bool IsFrame(int32_t f, uint32_t frameCount) { return f >= 0 && static_cast<uint32_t>(f) < frameCount; }

// The references of a list's keys into the frames and the definition's subs.
void CheckKeys(const CEffectKeyList& list, uint32_t frameCount, uint32_t subCount)
{
    for (uint32_t i = 0; i < list.count; ++i) {
        const CEffectKey& k = list.keys[i];
        bool ok = true;
        // Only frame and particle commands are checked here, and each command checks only the
        // parameters it uses as indices.
        if (k.command == EffectFrame)
            ok = IsFrame(k.n[0], frameCount);
        else if (k.command == EffectFrameSequence)
            ok = IsFrame(k.n[0], frameCount) && IsFrame(k.n[1], frameCount) && k.n[0] <= k.n[1];
        else if (k.command == EffectFrameRandom)
            ok = IsFrame(k.n[0], frameCount) && IsFrame(k.n[1], frameCount);
        else if (k.command == EffectParticle)
            ok = k.n[0] >= 0 && static_cast<uint32_t>(k.n[0]) < subCount;
        if (!ok)
            prpFail();
    }
}

void ReadDef(const CFileRef& file, CEffectDef& d, uint32_t frameCount)
{
    d.flags = prpReadInt(file);
    ReadKeyList(file, d.keys);
    // The sub count follows the main key list in the file, so it is not known while that list is
    // read.
    d.subCount = prpReadCount(file, kListBytes);
    d.subs.Create(d.subCount);
    for (uint32_t i = 0; i < d.subCount; ++i)
        ReadKeyList(file, d.subs[i]);
    // The checks wait until every sub list is read, because particle keys in the main list and in
    // the subs are checked against subCount.
    CheckKeys(d.keys, frameCount, d.subCount);
    for (uint32_t i = 0; i < d.subCount; ++i)
        CheckKeys(d.subs[i], frameCount, d.subCount);
}

}  // namespace

void effectReadProp(const CFileRef& file, CEffectData& out)
{
    // Frames come first in the file and are read first, because the definitions check their frame
    // keys against frameCount.
    out.frameCount = prpReadCount(file, kFrameBytes);
    out.frames.Create(out.frameCount);
    for (uint32_t i = 0; i < out.frameCount; ++i)
        ReadFrame(file, out.frames[i]);
    out.defCount = prpReadCount(file, kDefBytes);
    out.defs.Create(out.defCount);
    for (uint32_t i = 0; i < out.defCount; ++i)
        ReadDef(file, out.defs[i], out.frameCount);
    CEffectShadow& s = out.shadow;
    s.image = prpReadInt(file);
    int32_t rect[4], pivot[2];
    prpReadRect(file, rect);
    prpReadPoint(file, pivot);
    s.x = rect[0], s.y = rect[1], s.w = rect[2], s.h = rect[3];
    // Unlike a frame's pivot, the shadow pivot stays in pixels; DrawShadows scales it.
    s.pivotX = pivot[0], s.pivotY = pivot[1];
    s.alpha = prpReadFloat(file);
    s.scale = prpReadFloat(file);
    s.falloff = prpReadFloat(file);
}
