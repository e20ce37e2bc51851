// What the rules, the camera, the fall-out check and the CPU controller read
// of a character: a plain copy of a few of its fields, so that those parts
// (and their tests) need no character object.
#ifndef KS_GAME_MATCH_BODYVIEW_H
#define KS_GAME_MATCH_BODYVIEW_H

#include <cstdint>

struct CBodyView {
    int32_t x = 0, y = 0, z = 0;  // position (y the ground row, z the height)
    int32_t facing = 1;           // 1 right, 0 left
    int32_t state = 0;            // character state
    bool onGround = true;
    int32_t baseZ = 0;            // ground height under an airborne body
    float hp = 0;
    int32_t held = -1;            // -1 nothing, 0-3 a carried player, 4 + n item slot n
    int32_t heldItemOwner = 0;    // character id owning the held item's kind (0 none)
    int32_t vz = 0, jumpSpeed = 0;
    // The row the body is drawn on: y - z on the ground, y - baseZ in the air.
    int32_t Row() const { return onGround ? y - z : y - baseZ; }
};

// Character states the match's parts test.
inline bool charaStateIsOut(int32_t s) { return s == 61 || s == 62 || s == 67 || s == 68; }

#endif
