// Effect data: the image frames, the effect definitions (keyframe timelines
// with their particle lists) and the drop-shadow parameters of
// "data/effect/prop.prp", and the reader that loads them.
//
// prop.prp, every value a little-endian int32 or float (prp.h readers):
//   int32 frame count; per frame: int32 image, x, y, w, h, pivot x, pivot y
//     (pixels), width, height, blend; float R, G, B, A.
//   int32 definition count; per definition: int32 flags (bit 0: follows its
//     owner); a key list; int32 sub count; that many key lists.
//   shadow: int32 image, x, y, w, h, pivot x, pivot y; float alpha, scale,
//     falloff.
// A key list is an int32 key count, then per key int32 time, int32 command
// and the command's parameters (effectKeyParams below lists them). Keys are
// sorted by time after reading; keys of equal time keep their file order.
//
// Checks at load, each fatal with "ファイルから読み込めません。" (prp.h):
// short reads; a count that is negative or larger than the rest of the file
// can hold (checked before it sizes anything); a frame whose image is
// negative; a key whose frame (commands 4, 5, 6) is not a frame of the file;
// a frame sequence (command 5) whose first frame comes after its last; a
// particle key (command 2) whose sub list the definition does not have.
// The other limits of the data (a jump to its own key's time or past the last
// key, an empty list) are met at run time (effects.h).
#ifndef KS_GAME_MATCH_EFFECTDATA_H
#define KS_GAME_MATCH_EFFECTDATA_H

#include <cstdint>

#include "base/drefptr.h"
#include "game/frame/holders.h"

struct CEffectFrame {
    int32_t image = 0;                // "data/effect/img<image>"
    int32_t x = 0, y = 0, w = 0, h = 0;  // source rectangle
    float pivotX = 0, pivotY = 0;     // fractions of w and h (0 when w or h is 0)
    int32_t width = 0, height = 0;    // shown size before scaling
    int32_t blend = 0;
    float colour[4] = {1, 1, 1, 1};
};

// The timeline commands.
enum EffectCommand : int32_t {
    EffectEnd = 0, EffectJump = 1, EffectParticle = 2, EffectBehind = 3, EffectFrame = 4,
    EffectFrameSequence = 5, EffectFrameRandom = 6, EffectFrameStop = 7, EffectColour = 8,
    EffectColourVelocity = 9, EffectColourRandom = 10, EffectColourStop = 11, EffectOffset = 12,
    EffectOffsetVelocity = 13, EffectOffsetRandom = 14, EffectOffsetStop = 15, EffectScale = 16,
    EffectScaleVelocity = 17, EffectScaleRandom = 18, EffectScaleStop = 19, EffectRotation = 20,
    EffectRotationVelocity = 21, EffectRotationRandom = 22, EffectRotationStop = 23, EffectSound = 24,
};
constexpr int32_t kEffectCommands = 25;

// One key with its parameters as stored (converted at load):
//   1 n[0] t; 2 n[0] sub list; 4 n[0] frame; 5, 6 n[0] first, n[1] last,
//   n[2] period; 8, 9 f[0..3] colour or its speed; 10 f[0..3] start,
//   f[4..7] range, n[0] period; 12 n[0], n[1] offset; 13 n[0], n[1] speed in
//   1/256 pixel; 14 n[0], n[1] start x, y, n[2], n[3] range x, y, n[4]
//   period; 16, 17 f[0], f[1] scale or its speed; 18 f[0] start x, f[1]
//   range x, f[2] start y, f[3] range y, n[0] period; 20, 21 f[0..2] yaw,
//   pitch, roll (radians) or their speeds; 22 f[0..2] start, f[3..5] range,
//   n[0] period; 24 n[0] sound.
struct CEffectKey {
    int32_t time = 0;
    int32_t command = 0;
    int32_t n[5] = {};
    float f[8] = {};
};

struct CEffectKeyList {
    uint32_t count = 0;
    kevra::DRefPtr<CEffectKey> keys;  // by time
};

struct CEffectDef {
    int32_t flags = 0;  // bit 0: follows its owner
    CEffectKeyList keys;
    uint32_t subCount = 0;
    kevra::DRefPtr<CEffectKeyList> subs;
};

struct CEffectShadow {
    int32_t image = -1;
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t pivotX = 0, pivotY = 0;
    float alpha = 0, scale = 0, falloff = 0;
};

struct CEffectData {
    uint32_t frameCount = 0;
    kevra::DRefPtr<CEffectFrame> frames;
    uint32_t defCount = 0;
    kevra::DRefPtr<CEffectDef> defs;
    CEffectShadow shadow;
};

// Reads a whole prop.prp from the file's position (fatal on any fault above;
// out is then partly filled and must be dropped).
void effectReadProp(const CFileRef& file, CEffectData& out);

#endif
