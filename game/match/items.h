// Items: the 64 item slots of a match, each an item of one of the eight kinds
// lying, held, thrown, bouncing, dropped or popping up. Declared here with
// the operations the stage, the characters and the match call; the bodies do
// nothing yet (no slot is ever created), so code that calls them links and
// runs.
#ifndef KS_GAME_MATCH_ITEMS_H
#define KS_GAME_MATCH_ITEMS_H

#include <cstdint>

#include "game/frame/holders.h"

class CMatch;

constexpr int kItemSlots = 64;
constexpr int32_t kItemKinds = 8;
constexpr int32_t kItemRandomKind = 8;  // asks Create for a random kind; also "none"

class CItemManager {
public:
    // Stores the match, loads the item image and properties, then Reset.
    void Load(CMatch* match) { this->match = match; }
    // No active slot; every slot's sprite released (also at every area load).
    void Reset() { activeCount = 0; }
    // A new item at (x, map row y); kind 8 draws a kind. The slot or -1.
    int32_t Create(int32_t x, int32_t y, int32_t kind, bool limitLying) { return -1; }
    void Free(int32_t slot) {}
    void Hold(int32_t slot, int32_t player) {}
    void FollowHand(int32_t slot, int32_t facing, int32_t x, int32_t y, int32_t z, int32_t frame,
                    int32_t offsetY) {}
    void Throw(int32_t slot, int32_t facing, int32_t x, int32_t dx, int32_t y, int32_t z, int32_t dz,
               int32_t baseZ) {}
    void Drop(int32_t slot, int32_t facing, int32_t x, int32_t dx, int32_t y, int32_t z, int32_t dz,
              int32_t baseZ) {}
    void Pop(int32_t slot) {}
    // The character id that owns the slot's kind (0 for none).
    int32_t Owner(int32_t slot) const { return 0; }
    void SetLevel(int32_t slot, int32_t level) {}
    void Update() {}
    void Draw() {}

    CMatch* match = nullptr;
    int32_t activeCount = 0;
};

#endif
