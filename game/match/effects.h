// The effect and particle system of a match: 256 effect instances and 256
// particles running keyframe timelines, drawn as four-corner sprites, and the
// players' drop shadows. Declared here with the operations the match, the
// characters, items and special slots call; the bodies do nothing yet (no
// effect is ever started).
#ifndef KS_GAME_MATCH_EFFECTS_H
#define KS_GAME_MATCH_EFFECTS_H

#include <cstdint>

class CMatch;

// A point in world coordinates (x, ground y).
struct CEffectPoint {
    int32_t x = 0, y = 0;
};

class CEffectManager {
public:
    // Empty pools, then Load.
    void Init(CMatch* match) { this->match = match; }
    // Reads "data/effect/prop.prp" and the images its frames use.
    void Load() {}
    // Starts definition `definition` at the point for the owner (0-3 players,
    // 4-67 item slot + 4, 68 + k special slot k); ignored when all are in use.
    void Spawn(int32_t definition, const CEffectPoint& point, int32_t owner, int32_t facing, float scale,
               float angle) {}
    void Update() {}
    // Steps only the owner's instances and their particles (freeze frames).
    void UpdateOwner(int32_t owner) {}
    void Draw() {}
    // Frees every particle, then every instance.
    void Clear() {}

    CMatch* match = nullptr;
};

#endif
