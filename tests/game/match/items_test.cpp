// Items on the sandbox stage: the kinds read from the generated file, the
// limits of Create, random kinds among the playing characters, a throw
// against a wall next to the thrower, level flight with only kind 3
// spinning, an item flying over a hazard, one popping up and landing in
// water with its splash, drawing as the slot faces, and hand frames from
// outside checked.
#include <vector>

#include "tests/game/match/match_parts.h"

namespace {

class ItemsTest : public MatchPartsTest {
protected:
    int32_t Make(int32_t x, int32_t y, int32_t kind = 0, bool limit = false)
    {
        return match.items.Create(x, y, kind, limit);
    }
    const ItemSlot& Slot(int32_t s) const { return match.items.slots[s]; }
};

TEST_F(ItemsTest, KindsReadBackFromTheGeneratedFile)
{
    Start();
    const ItemKindProp& k3 = match.items.kinds[3];
    EXPECT_EQ(k3.frames[12].src.x, 16 * 12);
    EXPECT_EQ(k3.frames[12].src.y, 16 * 3);
    EXPECT_EQ(k3.frames[0].anchorY, 15);
    EXPECT_EQ(k3.frames[0].box.y, -16);
    EXPECT_EQ(k3.powerFactor, 1.0f + 3 / 8.0f);
    EXPECT_EQ(k3.effectY, -8);
    EXPECT_EQ(match.items.Owner(Make(100, 300, 7)), 8);
}

TEST_F(ItemsTest, CreateRefusesTheSixtyFifthAndANinthLyingItemWhenLimited)
{
    Start();
    while (match.items.activeCount > 0)
        match.items.Free(match.items.order[0]);
    for (int i = 0; i < 8; ++i)
        EXPECT_GE(Make(100 + i, 300, 0, true), 0);
    EXPECT_EQ(Make(200, 300, 0, true), -1);
    for (int i = 8; i < 64; ++i)
        EXPECT_GE(Make(100, 300, 1), 0);
    EXPECT_EQ(Make(100, 300, 1), -1);
    // Lying on the floor of the row: height 0, row unchanged.
    EXPECT_EQ(Slot(match.items.order[0]).z, 0);
    EXPECT_EQ(Slot(match.items.order[0]).y, 300);
}

TEST_F(ItemsTest, RandomKindsComeOnlyFromThePlayingCharacters)
{
    for (int32_t i = 0; i < 4; ++i)
        match.charaId[i] = 6;
    Start();
    for (int i = 0; i < 20; ++i) {
        const int32_t s = Make(100, 300, kItemRandomKind);
        ASSERT_GE(s, 0);
        EXPECT_EQ(Slot(s).kind, 5);
        match.items.Free(s);
    }
    // Nobody owns a kind: nothing is made and no number is drawn.
    for (int32_t i = 0; i < 4; ++i)
        match.charaId[i] = 0;
    const uint32_t before = gameRandContext().State();
    EXPECT_EQ(Make(100, 300, kItemRandomKind), -1);
    EXPECT_EQ(gameRandContext().State(), before);
}

TEST_F(ItemsTest, AThrowIntoAWallNextToTheThrowerBouncesBackAtOnce)
{
    Start();
    // The pillar (code 1) fills x 40-79 on rows 340-379.
    const int32_t s = Make(33, 360, 2);
    match.items.Hold(s, 0);
    match.items.Throw(s, 1, 33, 6, 360, 0, 20, 0);
    EXPECT_EQ(Slot(s).x, 39);
    EXPECT_NE(Slot(s).attackId, 0);
    host.ClearCalls();
    match.items.Update();
    EXPECT_EQ(Slot(s).state, ItemBouncing);
    EXPECT_EQ(Slot(s).attackId, 0);
    EXPECT_EQ(host.CallsOf("ksPlaySound").size(), 1u);  // the landing sound of kind 2
    match.items.Update();
    EXPECT_EQ(Slot(s).x, 33);  // back 6 pixels a frame
}

TEST_F(ItemsTest, ThrownItemsFlyLevelAndOnlyKindThreeSpins)
{
    Start();
    const int32_t plain = Make(250, 380, 1), spinner = Make(250, 390, 3);
    for (int32_t s : {plain, spinner})
        match.items.Throw(s, 1, 250, 0, s == plain ? 380 : 390, 30, 0, 0);
    std::vector<int32_t> frames;
    for (int u = 0; u < 14; ++u) {
        match.items.Update();
        frames.push_back(Slot(spinner).frame);
        EXPECT_EQ(Slot(plain).frame, 9);
        EXPECT_EQ(Slot(plain).z, 30);
        EXPECT_EQ(Slot(plain).x, 260 + 10 * u);
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{15, 15, 15, 15, 15, 15, 14, 14, 14, 14, 14, 14, 13, 13}));
}

TEST_F(ItemsTest, AnItemFlyingOverAHazardIsGoneAndOneLandingInWaterSplashes)
{
    Start();
    while (match.items.activeCount > 0)
        match.items.Free(match.items.order[0]);
    // Hazard cells (8) at x 180-199 on rows 250-289: flown over at row 270.
    const int32_t thrown = Make(150, 300, 0);
    match.items.Throw(thrown, 1, 150, 0, 300, 30, 0, 0);
    // Water (13) at x 120-159 on rows 250-289.
    const int32_t popped = Make(140, 270, 4);
    match.items.Pop(popped);
    EXPECT_EQ(Slot(popped).z, 120);
    int u = 0;
    for (; u < 60 && match.items.activeCount > 0; ++u) {
        match.items.Update();
        if (u == 2) {
            EXPECT_FALSE(match.items.IsActive(thrown));
        }
    }
    EXPECT_LT(u, 60);
    EXPECT_EQ(match.effects.ActiveInstances(), 1);
    EXPECT_EQ(match.effects.instances[match.effects.instanceIndex[0]].def, &match.effects.data.defs[10]);
    EXPECT_EQ(match.effects.instances[match.effects.instanceIndex[0]].x, 140);
}

TEST_F(ItemsTest, AnItemPoppedUpOnTheFloorLandsWithItsSoundAndLiesDown)
{
    Start();
    const int32_t s = Make(300, 380, 5);
    host.ClearCalls();
    match.items.Pop(s);
    EXPECT_EQ(host.CallsOf("ksPlaySound").size(), 1u);
    int u = 0;
    for (; u < 60 && Slot(s).state != ItemLying; ++u)
        match.items.Update();
    EXPECT_EQ(Slot(s).state, ItemLying);
    EXPECT_EQ(Slot(s).frame, 0);
    EXPECT_EQ(Slot(s).z, 0);
    EXPECT_EQ(host.CallsOf("ksPlaySound").size(), 2u);
}

TEST_F(ItemsTest, ItemsAreDrawnAtTheirAnchorAndMirroredWhenFacingLeft)
{
    Start();
    const int32_t s = Make(100, 300, 0);
    match.items.FollowHand(s, 0, 120, 310, 10, 4, 2);
    match.items.Draw();
    const FakeHost::Sprite* sprite = host.FindSprite(hostHandle(Slot(s).sprite));
    ASSERT_TRUE(sprite);
    // Frame 4 of kind 0: 16 x 16 at (64, 0), anchor (8, 15) mirrored to 7.
    EXPECT_EQ(sprite->map.x, 64);
    EXPECT_EQ(sprite->x, 120 - 7);
    EXPECT_EQ(sprite->y, 2 + 310 - 15 - 10);
    EXPECT_EQ(sprite->rotationY, 180.0f);
    EXPECT_EQ(sprite->pivotX, 0.5f);
    // A hand frame outside the kind leaves the frame as it was.
    match.items.FollowHand(s, 1, 120, 310, 10, 99, 0);
    EXPECT_EQ(Slot(s).frame, 4);
    EXPECT_NE(Log().find("[CItemManager] item frame 99 does not exist"), std::string::npos);
    CHitBox box = match.items.GetHitBox(s);
    EXPECT_EQ(box.x, -8);
}

}  // namespace
