// The hit step of a frame as tables of cases: attacks of characters against
// characters (depth reach, the up and down attacks' depth offsets, touching
// edges, the thrower and an empty body box spared), special-move slots
// against thrown items and characters (the kind's depth reach, the owner
// spared), and thrown items against characters (one player at most, the
// thrower spared, the item bounces off and gives its attack id back).
//
// Boxes on the generated data: a character's body {-12, -60, 24, 60}, an
// item's box {-8, -16, 16, 16}; the attack box below is the generated one.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/match/entries.h"
#include "tests/game/match/match_parts.h"

namespace {

constexpr CHitBox kBody = {-12, -60, 24, 60};
constexpr CHitBox kAttack = {4, -50, 28, 24};

class HitsTest : public MatchPartsTest {
protected:
    // Four characters on the sandbox's wide flat area, the combat flag set.
    void SetUp() override
    {
        StartWithCharacters(2);
        match.raceStarted = true;
    }

    // Character i at (x, y, z) in state s, facing right, nothing pending,
    // not hit by anything yet, its body box the generated one.
    void Put(int32_t i, int32_t x, int32_t y, int32_t s = CharaStand, int32_t z = 0)
    {
        CChara& c = *match.charas[i];
        c.x = x, c.y = y, c.z = z;
        c.state = s;
        c.facing = 1;
        c.onGround = 1;
        c.bodyBox = kBody;
        c.attackBox = CHitBox{};
        c.attackId = 0;
        c.noBodyBox = 0;
        c.noHitPlayer = kCharaNobody;
        c.deferredPending = 0;
        c.held = -1;
        c.hp = 50;
        std::fill(c.hitIds, c.hitIds + kCharaHitIds, 0);
    }

    // Everybody far away from each other and from (0-600, 300).
    void Apart()
    {
        for (int32_t i = 0; i < 4; ++i)
            Put(i, 900 + 90 * i, 300);
        match.items.Reset();
        for (int32_t k = 0; k < kSpecialSlots; ++k)
            match.specials.slots[k].kind = kSpecialFree;
    }

    bool WasHit(int32_t i) const { return match.charas[i]->deferredPending != 0; }

    // A thrown item of kind 0 at (x, y, z), last thrown by the holder.
    int32_t Item(int32_t x, int32_t y, int32_t z, int32_t holder, int32_t state = ItemThrown)
    {
        const int32_t slot = match.items.Create(x, y, 0, false);
        EXPECT_GE(slot, 0);
        ItemSlot& s = match.items.slots[slot];
        s.x = x, s.y = y, s.z = z;
        s.state = state;
        s.holder = holder;
        s.facing = 1;
        s.frame = 0;
        s.attackId = state == ItemThrown ? match.NewAttackId() : 0;
        return slot;
    }
};

}  // namespace

// Attacker 0 at (200, 300) facing right: its attack box spans x 204-232 and
// rows 250-274 on the screen; the target is player 1.
TEST_F(HitsTest, CharactersAgainstCharacters)
{
    struct Row {
        const char* what;
        int32_t attackerState;
        int32_t x, y;
        int32_t noHitPlayer;
        bool noBody;
        bool hit;
    } rows[] = {
        {"overlapping", CharaFrontAttack, 220, 300, kCharaNobody, false, true},
        {"one pixel in", CharaFrontAttack, 243, 300, kCharaNobody, false, true},
        {"touching the right edge", CharaFrontAttack, 244, 300, kCharaNobody, false, false},
        {"16 rows nearer", CharaFrontAttack, 220, 316, kCharaNobody, false, true},
        {"17 rows nearer", CharaFrontAttack, 220, 317, kCharaNobody, false, false},
        {"16 rows further", CharaFrontAttack, 220, 284, kCharaNobody, false, true},
        {"17 rows further", CharaFrontAttack, 220, 283, kCharaNobody, false, false},
        {"up attack, 32 rows further", CharaUpAttack, 220, 268, kCharaNobody, false, true},
        {"up attack, 48 rows further", CharaUpAttackWalk, 220, 252, kCharaNobody, false, true},
        {"up attack, level", CharaUpAttackDash, 220, 300, kCharaNobody, false, false},
        {"down attack, 32 rows nearer", CharaDownAttack, 220, 332, kCharaNobody, false, true},
        {"down attack, level", CharaDownAttackWalk, 220, 300, kCharaNobody, false, false},
        {"down attack, 16 rows nearer", CharaDownAttackDash, 220, 316, kCharaNobody, false, true},
        {"its thrower is spared", CharaThrown, 220, 300, 1, false, false},
        {"another player is not", CharaThrown, 220, 300, 2, false, true},
        {"no body box", CharaFrontAttack, 220, 300, kCharaNobody, true, false},
    };
    for (const Row& r : rows) {
        Apart();
        Put(0, 200, 300, r.attackerState);
        CChara& a = *match.charas[0];
        a.attackBox = kAttack;
        a.attackId = match.NewAttackId();
        a.noHitPlayer = r.noHitPlayer;
        Put(1, r.x, r.y);
        match.charas[1]->noBodyBox = r.noBody ? 1 : 0;
        match.CheckHits();
        EXPECT_EQ(WasHit(1), r.hit) << r.what;
        const int32_t* ids = match.charas[1]->hitIds;
        EXPECT_EQ(std::count(ids, ids + kCharaHitIds, a.attackId), r.hit ? 1 : 0) << r.what;
        EXPECT_FALSE(WasHit(0)) << r.what;
    }
    // An empty attack box never hits, whatever overlaps.
    Apart();
    Put(0, 200, 300, CharaFrontAttack);
    match.charas[0]->attackBox = CHitBox{4, -50, 0, 24};
    match.charas[0]->attackId = match.NewAttackId();
    Put(1, 220, 300);
    match.CheckHits();
    EXPECT_FALSE(WasHit(1));
}

// Special slot 5 of a kind with the box {-20, -40, 40, 40} and two depth
// levels (reach 48) at (500, 300), owned by player 0: the box spans x 480-520
// and rows 260-300.
TEST_F(HitsTest, SpecialSlotsAgainstItemsAndCharacters)
{
    struct Row {
        const char* what;
        bool slotHits;                // the slot's hit flag
        int32_t target, x, y;         // a character (0-3), or -1 for none
        int32_t itemState, ix, iy, iz;  // an item (-1 for none)
        bool characterHit, itemStruck;
    } rows[] = {
        {"a character in reach", true, 1, 510, 340, -1, 0, 0, 0, true, false},
        {"48 rows nearer", true, 1, 510, 348, -1, 0, 0, 0, true, false},
        {"49 rows nearer", true, 1, 510, 349, -1, 0, 0, 0, false, false},
        {"39 rows further, one row of overlap", true, 2, 510, 261, -1, 0, 0, 0, true, false},
        {"touching the left edge", true, 3, 468, 300, -1, 0, 0, 0, false, false},
        {"its owner is spared", true, 0, 500, 300, -1, 0, 0, 0, false, false},
        {"no hit flag: no character", false, 1, 510, 340, -1, 0, 0, 0, false, false},
        {"no hit flag: no item", false, -1, 0, 0, ItemThrown, 505, 330, 20, false, false},
        {"a thrown item in reach", true, -1, 0, 0, ItemThrown, 505, 330, 20, false, true},
        {"a thrown item 49 rows away", true, -1, 0, 0, ItemThrown, 505, 349, 49, false, false},
        {"a lying item", true, -1, 0, 0, ItemLying, 505, 300, 0, false, false},
        {"a bouncing item", true, -1, 0, 0, ItemBouncing, 505, 300, 0, false, false},
    };
    for (const Row& r : rows) {
        Apart();
        match.specials.kinds[0] = SpecialKind{2, -20, -40, 40, 40, 10};
        SpecialSlot& s = match.specials.slots[5];
        s.kind = 0;
        s.owner = 0;
        s.x = 500, s.y = 300, s.z = 0;
        s.facing = 1;
        s.hit = r.slotHits;
        s.damageFactor = 1;
        s.attackId = match.NewAttackId();
        if (r.target >= 0)
            Put(r.target, r.x, r.y);
        const int32_t slot = r.itemState >= 0 ? Item(r.ix, r.iy, r.iz, 3, r.itemState) : -1;
        match.CheckHits();
        for (int32_t j = 0; j < 4; ++j) {
            const bool hit = j == r.target && r.characterHit;
            EXPECT_EQ(WasHit(j), hit) << r.what << ", player " << j;
            if (hit) {
                EXPECT_FLOAT_EQ(match.charas[j]->hp, 40.0f) << r.what;  // the kind's power
            }
        }
        if (slot >= 0) {
            EXPECT_EQ(match.items.IsActive(slot), !r.itemStruck) << r.what;
        }
    }
}

// A thrown item at (300, 300, z 30) spans x 292-308 and rows 254-270; the
// players' bodies at x 300 span rows y - 60 to y.
TEST_F(HitsTest, ThrownItemsAgainstCharacters)
{
    struct Row {
        const char* what;
        int32_t itemState, holder, iy;
        int32_t y[4];   // rows of players 0-3 at x 300 (0: far away)
        int32_t hit;    // the player hit, -1 for none
    } rows[] = {
        {"the first player in reach, only", ItemThrown, 0, 300, {300, 0, 300, 300}, 2},
        {"its thrower is spared", ItemThrown, 0, 300, {300, 0, 0, 0}, -1},
        {"the thrower spared, the next hit", ItemThrown, 1, 300, {0, 300, 310, 300}, 2},
        {"16 rows nearer", ItemThrown, 0, 300, {0, 316, 0, 0}, 1},
        {"17 rows nearer", ItemThrown, 0, 300, {0, 317, 0, 0}, -1},
        {"16 rows further", ItemThrown, 0, 300, {0, 284, 0, 0}, 1},
        {"a lying item hits nobody", ItemLying, 0, 300, {0, 300, 300, 300}, -1},
        {"a held item hits nobody", ItemHeld, 0, 300, {0, 300, 300, 300}, -1},
        {"a bouncing item hits nobody", ItemBouncing, 0, 300, {0, 300, 300, 300}, -1},
    };
    for (const Row& r : rows) {
        Apart();
        for (int32_t j = 0; j < 4; ++j)
            if (r.y[j] != 0)
                Put(j, 300, r.y[j]);
        const int32_t slot = Item(300, r.iy, 30, r.holder, r.itemState);
        const int32_t id = match.items.slots[slot].attackId;
        match.CheckHits();
        for (int32_t j = 0; j < 4; ++j)
            EXPECT_EQ(WasHit(j), j == r.hit) << r.what << ", player " << j;
        const ItemSlot& s = match.items.slots[slot];
        if (r.hit >= 0) {
            // It bounces off, still, and its id is given back: no character
            // keeps it, so the same item may hit again once thrown anew.
            EXPECT_EQ(s.state, ItemBouncing) << r.what;
            EXPECT_EQ(s.attackId, 0) << r.what;
            EXPECT_EQ(s.vz, 0) << r.what;
            EXPECT_EQ(s.fracX, 0) << r.what;
            for (int32_t j = 0; j < 4; ++j) {
                const int32_t* ids = match.charas[j]->hitIds;
                EXPECT_EQ(std::count(ids, ids + kCharaHitIds, id), 0) << r.what;
            }
            // The holder's power: player r.holder's attackPower.
            EXPECT_FLOAT_EQ(match.charas[r.hit]->hp, 50.0f - match.charas[r.holder]->attackPower) << r.what;
        } else {
            EXPECT_EQ(s.state, r.itemState) << r.what;
            EXPECT_EQ(s.attackId, id) << r.what;
        }
    }
}
