// Items: the 64 item slots of a match, each an item of one of the eight kinds
// lying, held, thrown, bouncing, dropped or popping up. Declared here with
// the operations the stage, the characters and the match call; the bodies do
// nothing yet (no slot is ever created), so code that calls them links and
// runs.
#ifndef KS_GAME_MATCH_ITEMS_H
#define KS_GAME_MATCH_ITEMS_H

#include <cstdint>

#include "game/frame/gamemath.h"
#include "game/frame/holders.h"

class CMatch;

constexpr int kItemSlots = 64;
constexpr int32_t kItemKinds = 8;
constexpr int32_t kItemRandomKind = 8;  // asks Create for a random kind; also "none"
constexpr int32_t kItemFrames = 18;

// One animation frame of a kind: source rectangle, anchor, and the box
// relative to the anchor (for a slot facing right).
struct ItemFrame {
    CHitBox src;
    int32_t anchorX = 0, anchorY = 0;
    CHitBox box;
};

struct ItemKindProp {
    ItemFrame frames[kItemFrames];
    float powerFactor = 0;          // multiplies the holder's item powers
    int32_t effectX = 0, effectY = 0;  // added to a holder's type-1 animation events
    float effectA = 0, effectB = 0;    // effectA multiplies, effectB adds to the event's values
};

// Slot states: 0 lying, 1 held, 2 thrown, 3 bouncing off, 4 dropped, 6
// popping up.
struct ItemSlot {
    int32_t kind = 0;
    int32_t holder = 4;  // player who holds or last threw it; 4 nobody
    int32_t state = 0;
    int32_t frame = 0;
    int32_t x = 0, y = 0, z = 0, baseZ = 0;
    int32_t facing = 1;
    CSpriteRef sprite;
    int32_t offsetX = 0, offsetY = 0;
    int32_t tick = 0, fracX = 0, vz = 0, fracZ = 0;
    int32_t attackId = 0;
};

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
    // The current frame's box of the slot, mirrored by its facing.
    CHitBox GetHitBox(int32_t slot) const
    {
        CHitBox out;
        if (slot < 0 || slot >= kItemSlots)
            return out;
        const ItemSlot& s = slots[slot];
        if (s.kind < 0 || s.kind >= kItemKinds || s.frame < 0 || s.frame >= kItemFrames)
            return out;
        boxMirror(kinds[s.kind].frames[s.frame].box, s.facing, out);
        return out;
    }
    void SetLevel(int32_t slot, int32_t level) {}
    void Update() {}
    void Draw() {}

    CMatch* match = nullptr;
    ItemKindProp kinds[kItemKinds];
    ItemSlot slots[kItemSlots];
    int32_t order[kItemSlots] = {};  // the first activeCount are the active slots
    int32_t activeCount = 0;
};

#endif
