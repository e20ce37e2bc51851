// Items, special moves and effects in whole matches on the sandbox, through
// the match's own frame loop and the characters' own input: a character
// grabs a lying item, throws it into the pillar and it bounces back to lie
// down; an item thrown over a hazard and one popping up over water leave
// play (the water with its splash); every character's own-item special starts
// its slot kind behind the flash, and during the freeze only the special's
// owner and its slots move.
#include <algorithm>
#include <vector>

#include "tests/game/match/match_parts.h"

namespace {

class ScenariosTest : public MatchPartsTest {
protected:
    CChara& C(int32_t i) { return *match.charas[i]; }
    CController& Pad(int32_t i) { return *match.controllers[i]; }

    // Runs frames of the match's loop; presses last one frame.
    void Frames(int n)
    {
        for (int f = 0; f < n; ++f) {
            ASSERT_TRUE(match.RunFrame());
            for (int32_t i = 0; i < 4; ++i)
                for (int k = 0; k < kButtonCount; ++k)
                    Pad(i).buttonPressed[k] = Pad(i).buttonHeld[k] = false;
        }
    }
    void Press(int32_t i, int32_t button) { Pad(i).buttonPressed[button] = Pad(i).buttonHeld[button] = true; }

    // Character i standing at (x, ground row y), facing as given.
    void Place(int32_t i, int32_t x, int32_t y, int32_t facing)
    {
        CChara& c = C(i);
        c.x = x;
        c.y = y;
        c.z = 0;
        match.stage.PlaceOnGround(c.x, c.y, c.z);
        c.onGround = 1;
        c.facing = facing;
        c.SetState(CharaStand);
        c.enterPending = 0;
        c.stateFrame = 0;
        c.Enter();
    }

    // The used slots of the owner, by kind.
    std::vector<int32_t> SlotKinds(int32_t owner) const
    {
        std::vector<int32_t> kinds;
        for (const SpecialSlot& s : match.specials.slots)
            if (s.kind != kSpecialFree && s.owner == owner)
                kinds.push_back(s.kind);
        return kinds;
    }
};

TEST_F(ScenariosTest, ACharacterGrabsAnItemThrowsItIntoThePillarAndItBouncesBack)
{
    StartWithCharacters();
    match.RunBegin(false);
    Frames(2);
    while (match.items.activeCount > 0)
        match.items.Free(match.items.order[0]);
    // The pillar (code 1) fills x 40-79 on rows 340-379; the character stands
    // to its right facing it, the item at its feet.
    Place(0, 110, 360, 0);
    const int32_t item = match.items.Create(102, 360, 2, false);
    Press(0, ButtonFront);
    Frames(1);
    EXPECT_EQ(C(0).state, CharaGrab);
    EXPECT_EQ(C(0).held, 4 + item);
    EXPECT_EQ(match.items.slots[item].state, ItemHeld);
    Frames(20);
    EXPECT_EQ(C(0).state, CharaStand);
    // What a release frame of the character does: the item leaves the hand.
    EXPECT_EQ(match.items.slots[item].frame, 0);
    match.items.Throw(item, C(0).facing, C(0).x, C(0).handX, C(0).y, C(0).z, -C(0).handY, C(0).z);
    C(0).held = -1;
    EXPECT_EQ(match.items.slots[item].state, ItemThrown);
    EXPECT_NE(match.items.slots[item].attackId, 0);
    std::vector<int32_t> states;
    for (int f = 0; f < 80 && match.items.slots[item].state != ItemLying; ++f) {
        Frames(1);
        if (states.empty() || states.back() != match.items.slots[item].state)
            states.push_back(match.items.slots[item].state);
    }
    EXPECT_EQ(states, (std::vector<int32_t>{ItemThrown, ItemBouncing, ItemLying}));
    EXPECT_GE(match.items.slots[item].x, 80);
    match.RunEnd();
}

TEST_F(ScenariosTest, ItemsLeavePlayOverAHazardAndInWaterWithASplash)
{
    StartWithCharacters();
    match.RunBegin(false);
    Frames(2);
    while (match.items.activeCount > 0)
        match.items.Free(match.items.order[0]);
    // Hazard cells at x 180-199 and water at x 120-159, rows 250-289.
    const int32_t thrown = match.items.Create(160, 300, 0, false);
    match.items.Throw(thrown, 1, 160, 0, 300, 30, 0, 0);
    const int32_t popped = match.items.Create(140, 270, 1, false);
    match.items.Pop(popped);
    const int32_t before = match.effects.ActiveInstances();
    bool splashed = false;
    for (int f = 0; f < 60 && match.items.activeCount > 0; ++f) {
        Frames(1);
        splashed = splashed || match.effects.ActiveInstances() > before;
    }
    EXPECT_EQ(match.items.activeCount, 0);
    EXPECT_TRUE(splashed);
    match.RunEnd();
}

// Own-item specials by character id: ids 1, 2, 3, 6, 7 and 8 start slot
// kinds 3, 0, 1, 4, 2 and 6 on the special's first frame; id 5 starts kind 5
// three times in the air; id 4 dashes and starts none. Each special shows the
// flash for 5 frames, then freezes the match for the cut-in (30 frames of the
// generated characters), in which only its owner and its slots move.
class OwnSpecialsTest : public ScenariosTest {
protected:
    void Run(const int32_t (&ids)[4])
    {
        static const std::vector<int32_t> expected[9] = {{}, {3}, {0}, {1}, {}, {5, 5, 5}, {4}, {2}, {6}};
        for (int32_t i = 0; i < 4; ++i)
            match.charaId[i] = ids[i];
        StartWithCharacters(0, true);
        match.RunBegin(false);
        Frames(2);
        for (int32_t p = 0; p < 4; ++p) {
            SCOPED_TRACE(ids[p]);
            // Each starts holding its own item; an earlier special may have
            // struck it since and made it drop the item: it gets one again.
            EXPECT_TRUE(p > 0 || C(p).held >= 4);
            Place(p, 100 + 80 * p, 300 + 10 * p, 1);
            C(p).deferredPending = 0;
            // The generated special pose is short; id 5 starts its slots on
            // the special's frames 39, 44 and 50, so the pose lasts 64 here.
            CCharaFrameList& pose = C(p).prop.animSet[68].lists[0];
            for (uint32_t k = 0; k < pose.count; ++k)
                pose.frames[k].duration = 64 / static_cast<int32_t>(pose.count);
            if (C(p).held < 4) {
                const int32_t item = match.items.Create(C(p).x, C(p).y, ids[p] - 1, false);
                ASSERT_GE(item, 0);
                match.items.Hold(item, p);
                C(p).held = 4 + item;
            }
            // A slot of another player, which the freeze must hold still.
            const int32_t other = match.specials.Spawn(4, (p + 1) % 4, 200, 320, 0, 1, 1.0f);
            Press(p, ButtonSpecial);
            std::vector<int32_t> kinds, attackIds;
            std::vector<int32_t> branches;
            int32_t otherCounter = -1;
            for (int f = 0; f < 100; ++f) {
                Frames(1);
                if (f == 0) {
                    EXPECT_EQ(C(p).state, CharaItemSpecial);
                    otherCounter = match.specials.slots[other].counter;
                }
                branches.push_back(match.lastBranch);
                for (const SpecialSlot& s : match.specials.slots)
                    if (s.kind != kSpecialFree && s.owner == p &&
                        std::find(attackIds.begin(), attackIds.end(), s.attackId) == attackIds.end()) {
                        attackIds.push_back(s.attackId);
                        kinds.push_back(s.kind);
                    }
                if (f == 35) {
                    EXPECT_EQ(match.specials.slots[other].counter, otherCounter);
                }
            }
            EXPECT_EQ(kinds, expected[ids[p]]);
            // The press frame, 5 flash frames, 30 freeze frames, then normal.
            EXPECT_EQ(std::count(branches.begin(), branches.begin() + 36, BranchFlash), 5);
            EXPECT_EQ(std::count(branches.begin(), branches.begin() + 36, BranchFreeze), 30);
            EXPECT_EQ(branches[36], BranchNormal);
            match.specials.KillAll();
        }
        match.RunEnd();
    }
};

TEST_F(OwnSpecialsTest, CharactersOneTwoThreeAndSix)
{
    Run({1, 2, 3, 6});
}

TEST_F(OwnSpecialsTest, CharactersSevenEightFourAndFive)
{
    Run({7, 8, 4, 5});
}

}  // namespace
