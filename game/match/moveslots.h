// Special-move slots: the 16 slots of a match in which the characters' special
// moves run on their own for a while (a projectile, area blasts, a rain of
// item pictures, a dissolving picture, timed hits). A slot's kind (0-7) fixes
// its timeline, its hit box and power (the kind table) and what it shows; the
// match steps the slots of each owner every frame, the hit step tests the box
// of every slot whose hit flag is set.
//
// Kind 7 hits at once and ends after the step with counter 7: the hit tests
// of the eight frames whose steps had counters 0-7 see it, and its handler
// kills it on the next step (counter 8), before that frame's hit test.
#ifndef KS_GAME_MATCH_MOVESLOTS_H
#define KS_GAME_MATCH_MOVESLOTS_H

#include <cstdint>

#include "game/frame/gamemath.h"
#include "game/frame/holders.h"

class CMatch;

constexpr int kSpecialSlots = 16;
constexpr int32_t kSpecialKinds = 8;
constexpr int32_t kSpecialFree = 8;       // the kind of a free slot
constexpr int kSpecialSprites = 16;

// One row of the kind table.
struct SpecialKind {
    int32_t depthLevels = 1;           // depth reach = levels x 32 - 16
    int32_t x = 0, y = 0, w = 0, h = 0;  // hit box for a slot facing right
    int32_t power = 0;                 // HP a hit costs (x the slot's damage factor); -1 all
};

struct SpecialSlot {
    int32_t kind = kSpecialFree;
    int32_t owner = 0;
    int32_t x = 0, y = 0, z = 0;
    int32_t facing = 1;
    int32_t attackId = 0;
    int32_t counter = 0;
    bool hit = false;
    float damageFactor = 1;
    CSpriteRef sprites[kSpecialSprites];
    // The picture rain's rows: where each row's picture is and how it moves
    // (phase 2 mirrors them for kind 2 facing left).
    int32_t rowX[12] = {}, rowVx[12] = {};
};

class CSpecialManager {
public:
    // The kind table, all slots free, the two full-screen images.
    void Init(CMatch* match);
    // The first free slot of the kind for the owner at (x, y, z); -1 when all
    // 16 are used.
    int32_t Spawn(int32_t kind, int32_t owner, int32_t x, int32_t y, int32_t z, int32_t facing,
                  float damageFactor);
    // Frees a used slot: its attack id given back, its sprites released.
    void Kill(int32_t slot);
    void KillAll();
    // Steps every used slot of the owner (player 0-3).
    void UpdateOwner(int32_t owner);
    void Update();
    // Overwrites a row of the kind table.
    void SetKind(int32_t kind, int32_t depthLevels, int32_t x, int32_t y, int32_t w, int32_t h, int32_t power);
    // The slot's box as it faces, and its depth reach (kind table).
    CHitBox GetHitBox(int32_t slot) const;
    int32_t DepthReach(int32_t slot) const;
    bool IsUsed(int32_t slot) const;
    // Drops the sprites and images (the match's release).
    void Release();

    CMatch* match = nullptr;
    SpecialKind kinds[kSpecialKinds];
    SpecialSlot slots[kSpecialSlots];
    CImageRef qxnImage;
    CImageRef vossgardImage;

private:
    void Step(int32_t slot);
    void StepKind0(int32_t slot);
    void StepRain(int32_t slot);
    void StepDissolve(int32_t slot);
};

#endif
