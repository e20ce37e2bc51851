// Items: the 64 item slots of a match, each an item of one of the eight kinds
// lying, held, thrown, bouncing off, dropped or popping up, with the kinds'
// animation frames from "data/item/prop.prp" and their one picture
// "data/item/img0".
//
// prop.prp, little-endian, exactly 8 x 18 records of 15 values: for kind 0-7,
// 18 frame records of rect src; int32 anchor x, y; rect box; float
// powerFactor; int32 effectX, effectY; float effectA, effectB. The five
// trailing values repeat in every record of a kind; the 18th counts.
//
// Slots: order[] holds the active slot numbers first (activeCount of them),
// the free ones after. Freeing swaps the freed number with the last active
// one; an update pass goes on with the next place, so the slot swapped in
// waits for the next frame. Speeds are 8.8 fixed point per frame with a
// remainder per axis. Frame numbers from outside (a holder's hand frame) are
// checked where they are used: one outside 0-17 leaves the frame as it was
// and is logged once.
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
constexpr int32_t kItemNobody = 4;      // the holder of an item nobody holds
constexpr int32_t kItemMaxLying = 7;    // more lying items refuse a limited Create

// Item states.
enum ItemState : int32_t {
    ItemLying = 0, ItemHeld = 1, ItemThrown = 2, ItemBouncing = 3, ItemDropped = 4, ItemPopping = 6,
};

// The fixed kind table: kinds 0-7, then an end row (empty name, owner 0).
struct ItemKindRow {
    char name[16];
    int32_t owner;  // the character id whose own-item special uses it
};
extern const ItemKindRow itemKindTable[kItemKinds + 1];

struct ItemFrame {
    CHitBox src;                  // in the item picture
    int32_t anchorX = 0, anchorY = 0;
    CHitBox box;                  // relative to the anchor, for facing 1
};

struct ItemKindProp {
    ItemFrame frames[kItemFrames];
    float powerFactor = 1;        // multiplies the holder's item powers
    int32_t effectX = 0, effectY = 0;  // added to a holder's type-1 animation events
    float effectA = 1, effectB = 0;    // the events' two values: x effectA + effectB
};

struct ItemSlot {
    int32_t kind = 0;
    int32_t holder = kItemNobody;  // who holds or last threw it
    int32_t state = ItemLying;
    int32_t frame = 0;
    int32_t x = 0, y = 0, z = 0, baseZ = 0;
    int32_t facing = 1;
    CSpriteRef sprite;
    int32_t offsetX = 0, offsetY = 0;
    int32_t tick = 0;
    int32_t fracX = 0;
    int32_t vz = 0;
    int32_t fracZ = 0;
    int32_t attackId = 0;          // while thrown; 0 none
};

class CItemManager {
public:
    // Stores the match, loads the item image and properties, then Reset.
    void Load(CMatch* match);
    // Reads the kinds' frames and values from "data/item/prop.prp".
    void LoadProp();
    // No active slot; every slot's sprite released (also at every area load).
    void Reset();
    // A new item lying at (x, map row y) on the ground there; kind 8 draws a
    // kind owned by one of the match's characters. The slot, or -1 when 64
    // are active, when limitLying and more than 7 lie, or when no kind can
    // be drawn.
    int32_t Create(int32_t x, int32_t y, int32_t kind, bool limitLying);
    // Removes the item from play (its attack id given back, its sprite released).
    void Free(int32_t slot);
    void Hold(int32_t slot, int32_t player);
    void FollowHand(int32_t slot, int32_t facing, int32_t x, int32_t y, int32_t z, int32_t frame,
                    int32_t offsetY);
    void Throw(int32_t slot, int32_t facing, int32_t x, int32_t dx, int32_t y, int32_t z, int32_t dz,
               int32_t baseZ);
    void Drop(int32_t slot, int32_t facing, int32_t x, int32_t dx, int32_t y, int32_t z, int32_t dz,
              int32_t baseZ);
    // A stage object lets the item out: it pops up 120 pixels and falls back.
    void Pop(int32_t slot);
    // A thrown item struck a player: it bounces off, its attack id given back.
    void HitPlayer(int32_t slot);
    // A special move touched a thrown item: it is gone (sound 5).
    void Strike(int32_t slot);
    // The character id that owns the slot's kind (0 for none).
    int32_t Owner(int32_t slot) const;
    // The current frame's box, mirrored by the slot's facing.
    CHitBox GetHitBox(int32_t slot) const;
    // Whether the slot number is one of the active slots.
    bool IsActive(int32_t slot) const;
    void SetLevel(int32_t slot, int32_t level);
    void Update();
    void Draw();
    // The kind's values (kind 0 for a kind outside 0-7).
    const ItemKindProp& Kind(int32_t kind) const;

    CMatch* match = nullptr;
    CImageRef image;
    ItemKindProp kinds[kItemKinds];
    ItemSlot slots[kItemSlots];
    int32_t order[kItemSlots] = {};
    int32_t activeCount = 0;

private:
    // Gives the slot's attack id back to the match (it may hit again).
    void ForgetAttack(ItemSlot& s);
    void Launch(int32_t slot, int32_t state, int32_t facing, int32_t x, int32_t dx, int32_t y, int32_t z,
                int32_t dz, int32_t baseZ);
    // One frame of the slot's movement; false when the slot was freed.
    bool Move(int32_t slot);
    // Landed: snapped to the ground; false when the cell there freed it.
    bool LandingCheck(int32_t slot);
    void LieDown(ItemSlot& s);
    void PlayLandingSound(const ItemSlot& s);
    void Spin(ItemSlot& s, int32_t every);
    int32_t DrawKind();
};

#endif
