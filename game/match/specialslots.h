// Special-move slots: the 16 slots of a match in which special moves run
// their timelines (projectiles, picture rain, timed hits). Declared here with
// the operations the characters and the match call; the bodies do nothing
// yet (Spawn gives no slot).
#ifndef KS_GAME_MATCH_SPECIALSLOTS_H
#define KS_GAME_MATCH_SPECIALSLOTS_H

#include <cstdint>

class CMatch;

constexpr int kSpecialSlots = 16;
constexpr int32_t kSpecialKinds = 8;
constexpr int32_t kSpecialFree = 8;  // the kind of a free slot

// A row of the kind table: depth levels, hit box for a slot facing right,
// power (a hit costs power x damageFactor; -1 takes every hit point).
struct SpecialKind {
    int32_t depthLevels = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    float power = 0;
};

struct SpecialSlot {
    int32_t kind = kSpecialFree;
    int32_t owner = 0;
    int32_t x = 0, y = 0, z = 0;
    int32_t facing = 1;
    int32_t attackId = 0;
    int32_t counter = 0;
    bool hit = false;
    float damageFactor = 0;
};

class CSpecialManager {
public:
    // The kind table, all slots free, the two full-screen images.
    void Init(CMatch* match) { this->match = match; }
    // A slot of the kind for the owner at (x, y, z); -1 when all are used.
    int32_t Spawn(int32_t kind, int32_t owner, int32_t x, int32_t y, int32_t z, int32_t facing,
                  float damageFactor) { return -1; }
    void Kill(int32_t slot) {}
    void KillAll() {}
    // Steps every used slot of the owner (player 0-3).
    void UpdateOwner(int32_t owner) {}
    void Update() {}

    CMatch* match = nullptr;
    SpecialKind kinds[kSpecialKinds];
    SpecialSlot slots[kSpecialSlots];
};

#endif
