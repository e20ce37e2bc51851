// The effect and particle system of a match: 256 effect instances and 256
// particles running keyframe timelines (effectdata.h) in fixed pools, drawn
// as four-corner sprites under the world root, and the players' drop shadows.
//
// An instance is spawned for an owner (entries.h: 0-3 players, 4-67 item
// slot + 4, 68 + k special slot k); a definition with flags bit 0 follows the
// owner's point (x, y - z) at every draw, any other is placed once. Particles
// are runs of the instance's sub lists; they die with their instance. Each
// pool keeps its active slot numbers first, in activation order; freeing
// swaps the freed number with the last active one, and the update goes on
// with the number swapped in, so every run steps once per update; a particle
// spawned in the update takes its first step in it. An update steps at most
// kParticleStepBudget particles (valid data steps each of at most 256 live
// ones once, with those born in the pass); a chain of particles that each
// spawn the next and end at once would never let it finish: the budget ends
// that pass (logged once per match) and the rest step in the next update.
//
// Bad timelines end rather than hang: a run executes at most key count + 1
// commands in one update (a jump to its own key's time would repeat forever)
// and is finished when the budget is spent, when its list is empty, or when a
// jump lands past the last key. Frame and sub references were checked at
// load; a definition or sound number from outside (character events, the
// special moves) that is out of range does nothing and is logged, once per
// match.
#ifndef KS_GAME_MATCH_EFFECTS_H
#define KS_GAME_MATCH_EFFECTS_H

#include <cstdint>

#include "base/drefptr.h"
#include "game/frame/gamemath.h"
#include "game/frame/holders.h"
#include "game/match/effectdata.h"

class CMatch;

// A point in world coordinates (x, ground y).
struct CEffectPoint {
    int32_t x = 0, y = 0;
};

constexpr int kEffectPool = 256;
// The most particle steps of one update (see above).
constexpr int32_t kParticleStepBudget = 4 * kEffectPool;

// The values a timeline animates, each with its four commands from
// EffectColour on (set, velocity, random, stop).
enum EffectAnimValue : int32_t { EffectAnimColour, EffectAnimOffset, EffectAnimScale, EffectAnimRotation };
constexpr int kEffectAnimValues = 4;

// How one value moves: held (0), by its velocity (1) or drawn at random on
// every period-th update (2), with the key that set the mode (it holds the
// speeds, or the starts and ranges).
struct EffectAnimation {
    int32_t mode = 0;
    const CEffectKey* key = nullptr;
    int32_t period = 0, tick = 0;
};

// The state of one timeline: an instance's own, or the whole of a particle.
struct EffectRun {
    int32_t parent = -1;                     // the instance slot (a particle's parent)
    const CEffectKeyList* keys = nullptr;
    int32_t counter = -1;
    uint32_t keyIndex = 0;
    CSpriteRef sprite;                       // made on the first draw of a frame
    bool behind = false;
    int32_t frame = 0;
    int32_t frameMode = 0;                   // 0 none, 1 fixed, 2 sequence, 3 random
    int32_t animFirst = 0, animLast = 0, animPeriod = 0, animTick = 0;
    float colour[4] = {1, 1, 1, 1};
    int32_t offsetX = 0, offsetY = 0;
    int32_t restX = 0, restY = 0;            // offset velocity: 1/256 pixels not moved yet
    float scaleX = 1, scaleY = 1;
    float angle[3] = {};                     // yaw, pitch, roll
    CMatrix matrix;
    EffectAnimation animation[kEffectAnimValues];  // by EffectAnimValue
};

struct EffectInstance {
    int32_t owner = 0;
    int32_t facing = 1;
    int32_t x = 0, y = 0;
    float scale = 1;
    float angle = 0;
    const CEffectDef* def = nullptr;
    EffectRun run;
};

class CEffectManager {
public:
    // Empty pools, then Load.
    void Init(CMatch* match);
    // Clears the effects, drops the shadow sprites, reads
    // "data/effect/prop.prp" and loads every "data/effect/img%d" a frame uses.
    void Load();
    // Starts definition `definition` at the point for the owner; ignored when
    // all 256 instances are in use or the definition does not exist.
    void Spawn(int32_t definition, const CEffectPoint& point, int32_t owner, int32_t facing, float scale,
               float angle);
    // Steps every instance, then every particle; frees those that finished.
    void Update();
    // The same for the owner's instances and their particles only (freeze frames).
    void UpdateOwner(int32_t owner);
    // Draws every instance, every particle, then the shadows.
    void Draw();
    // Frees every particle, then every instance.
    void Clear();
    // Drops every sprite and the loaded data (the match's release).
    void Release();

    int32_t ActiveInstances() const { return activeInstances; }
    int32_t ActiveParticles() const { return activeParticles; }

    CMatch* match = nullptr;
    CEffectData data;
    // One image per image number some frame uses, in number order; each
    // frame's entry in that list; the shadow's entry (-1 when no frame uses
    // the shadow's image: it is not loaded for itself, and no shadows show).
    uint32_t imageCount = 0;
    kevra::DRefPtr<CImageRef> images;
    kevra::DRefPtr<int32_t> frameImage;
    int32_t shadowImage = -1;

    EffectInstance instances[kEffectPool];
    int32_t instanceIndex[kEffectPool] = {};
    int32_t activeInstances = 0;
    EffectRun particles[kEffectPool];
    int32_t particleIndex[kEffectPool] = {};
    int32_t activeParticles = 0;
    CSpriteRef shadows[4];

private:
    // One update of the run (effecttimeline.cpp); true when it finished.
    bool StepRun(EffectRun& run);
    void RunCommand(EffectRun& run, const CEffectKey& key);
    void SpawnParticle(int32_t parent, int32_t sub);
    void FreeInstance(int32_t slot);
    void FreeParticle(int32_t slot);
    // Steps the instances and particles whose owner matches (any owner for -1).
    void Step(int32_t owner);
    void DrawRun(EffectRun& run, const EffectInstance& inst, const EffectRun* parentRun);
    void DrawShadows();
    // The owner's point (x, y - z); (0, 0) for an owner that is not there.
    CEffectPoint OwnerPoint(int32_t owner) const;
    int32_t OwnerLevel(int32_t owner, bool behind) const;
    void PlayEffectSound(int32_t n);

    bool loggedDefinition_ = false, loggedSound_ = false;  // a bad reference was logged
    bool loggedBudget_ = false;                            // an update ran out of particle steps
};

#endif
