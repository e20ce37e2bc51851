// Special-move slots on the sandbox stage: the hit windows and ends of the
// timed kinds, the projectile's trail and flight out of the area, the
// picture rain's two phases, the dissolving picture's alpha ramp, the
// sixteen-slot limit, and a freeze that steps only its owner's slots.
#include <string>
#include <vector>

#include "tests/game/match/match_parts.h"

namespace {

class SpecialsTest : public MatchPartsTest {
protected:
    const SpecialSlot& Slot(int32_t s) const { return match.specials.slots[s]; }

    // Steps the slot's owner until the slot is free (at most 200 steps): the
    // counters whose step left the hit flag set (what the frame's hit test
    // sees), and the counter of the step that freed it.
    struct Life {
        std::vector<int32_t> hits;
        int32_t endedAt = -1;
    };
    Life Live(int32_t s)
    {
        Life life;
        const int32_t owner = Slot(s).owner;
        for (int step = 0; step < 200; ++step) {
            const int32_t counter = Slot(s).counter;
            match.specials.UpdateOwner(owner);
            if (!match.specials.IsUsed(s)) {
                life.endedAt = counter;
                break;
            }
            if (Slot(s).hit)
                life.hits.push_back(counter);
        }
        return life;
    }
};

std::vector<int32_t> Span(int32_t first, int32_t last)
{
    std::vector<int32_t> v;
    for (int32_t c = first; c <= last; ++c)
        v.push_back(c);
    return v;
}

TEST_F(SpecialsTest, TimedKindsHitInTheirWindowsAndEnd)
{
    Start();
    struct Case {
        int32_t kind;
        std::vector<int32_t> hits;
        int32_t endedAt;
    };
    const Case cases[] = {
        {1, {50}, 51},
        {4, Span(40, 51), 52},
        {5, {0}, 1},
        {6, Span(62, 71), 72},
        {7, Span(0, 7), 8},  // eight frames of hits, gone on the ninth step
        {2, Span(80, 84), 85},
        {3, Span(80, 84), 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int32_t s = match.specials.Spawn(c.kind, 1, 200, 300, 0, 1, 1.0f);
        ASSERT_EQ(s, 0);
        EXPECT_NE(Slot(s).attackId, 0);
        const Life life = Live(s);
        EXPECT_EQ(life.hits, c.hits);
        EXPECT_EQ(life.endedAt, c.endedAt);
        EXPECT_EQ(host.Live(FakeHost::Kind::Sprite), 1 + match.items.activeCount);  // no slot sprite left
    }
}

TEST_F(SpecialsTest, AProjectileTrailsEveryThirdFrameAndLeavesTheArea)
{
    Start();
    const int32_t s = match.specials.Spawn(0, 0, 300, 300, 0, 1, 1.0f);
    std::vector<int32_t> trails;
    for (int32_t c = 0; c <= 36 && match.specials.IsUsed(s); ++c) {
        const int32_t before = match.effects.ActiveInstances();
        match.specials.Update();
        if (match.effects.ActiveInstances() > before)
            trails.push_back(c);
        EXPECT_EQ(Slot(s).hit, c >= 34);
    }
    EXPECT_EQ(trails, (std::vector<int32_t>{35}));
    EXPECT_EQ(Slot(s).x, 380);
    // On through the wall right of the 400-wide playfield, 40 a step, and
    // gone once past the 640-wide area (at 660).
    for (int32_t x = 420; x <= 620; x += 40) {
        match.specials.Update();
        ASSERT_TRUE(match.specials.IsUsed(s)) << x;
        EXPECT_EQ(Slot(s).x, x);
    }
    match.specials.Update();
    EXPECT_FALSE(match.specials.IsUsed(s));

    // Fired at the left edge facing left: gone as soon as x is negative.
    const int32_t left = match.specials.Spawn(0, 0, 30, 300, 0, 0, 1.0f);
    int32_t steps = 0;
    while (match.specials.IsUsed(left) && steps < 100) {
        match.specials.Update();
        ++steps;
    }
    EXPECT_EQ(steps, 36);
}

TEST_F(SpecialsTest, ThePictureRainShowsItsRowsThenFallsOnTheScreen)
{
    Start();
    const int32_t s = match.specials.Spawn(2, 0, 200, 300, 0, 0, 1.0f);
    auto rows = [&] {
        int n = 0;
        for (int i = 1; i <= 12; ++i)
            n += bool(Slot(s).sprites[i]);
        return n;
    };
    for (int32_t c = 0; c < 10; ++c)
        match.specials.Update();
    // Counter 9 gives t = 0.2: row 1 (t1 0.174) only.
    EXPECT_TRUE(Slot(s).sprites[0]);
    EXPECT_EQ(rows(), 1);
    const FakeHost::Sprite* back = host.FindSprite(hostHandle(Slot(s).sprites[0]));
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->alphaTest, 1 - 9 * 0.022222223f, 1e-6);
    for (int32_t c = 10; c < 66; ++c)
        match.specials.Update();
    // Counter 65 released phase 1 and showed the rows with t2 <= 0.
    EXPECT_FALSE(Slot(s).sprites[0]);
    EXPECT_EQ(rows(), 0);
    for (int32_t c = 66; c < 68; ++c)
        match.specials.Update();
    // Counter 67: v = 0.1, row 0 (t2 0.08), mirrored for a slot facing left.
    ASSERT_EQ(rows(), 1);
    const FakeHost::Sprite* row0 = host.FindSprite(hostHandle(Slot(s).sprites[1]));
    ASSERT_TRUE(row0);
    EXPECT_EQ(row0->parent, nullptr);
    EXPECT_EQ(row0->rotationY, 180.0f);
    EXPECT_EQ(Slot(s).rowX[0], 640);
    EXPECT_EQ(Slot(s).rowVx[0], -60);
}

TEST_F(SpecialsTest, TheDissolvingPictureFadesInThenHits)
{
    Start();
    const int32_t s = match.specials.Spawn(6, 2, 200, 300, 0, 1, 1.0f);
    std::vector<float> thresholds;
    for (int32_t c = 0; c <= 64; ++c) {
        match.specials.UpdateOwner(2);
        thresholds.push_back(host.FindSprite(hostHandle(Slot(s).sprites[0]))->alphaTest);
    }
    EXPECT_EQ(thresholds[36], 1.0f);
    EXPECT_NEAR(thresholds[47], 0.5f, 1e-6);
    EXPECT_NEAR(thresholds[60], 0.006862745f, 1e-9);
    EXPECT_NEAR(thresholds[64], 0.2f, 1e-6);
    // Centred 130 pixels ahead of the owner's point, 20 lower.
    const FakeHost::Sprite* picture = host.FindSprite(hostHandle(Slot(s).sprites[0]));
    EXPECT_EQ(picture->x + picture->width / 2, 330);
}

TEST_F(SpecialsTest, SlotsOfAnOwnItemSpecialEndWhenTheirOwnerLeavesIt)
{
    StartWithCharacters();
    for (int32_t kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        match.charas[1]->state = 64;
        const int32_t s = match.specials.Spawn(kind, 1, 200, 300, 0, 1, 1.0f);
        match.specials.UpdateOwner(1);
        EXPECT_TRUE(match.specials.IsUsed(s));
        match.charas[1]->state = CharaStand;
        match.specials.UpdateOwner(1);
        EXPECT_FALSE(match.specials.IsUsed(s));
    }
    // The check follows the kind's step: the rain's step at counter 8 still
    // brings in its second picture with its sound, then the slot ends.
    match.charas[1]->state = 64;
    const int32_t s = match.specials.Spawn(2, 1, 200, 300, 0, 1, 1.0f);
    for (int f = 0; f < 8; ++f)
        match.specials.UpdateOwner(1);
    ASSERT_EQ(Slot(s).counter, 8);
    ASSERT_FALSE(Slot(s).sprites[2]);
    match.charas[1]->state = CharaStand;
    const size_t sounds = host.CallsOf("ksPlaySound").size();
    match.specials.UpdateOwner(1);
    EXPECT_FALSE(match.specials.IsUsed(s));
    EXPECT_EQ(host.CallsOf("ksPlaySound").size(), sounds + 1);
}

TEST_F(SpecialsTest, SixteenSlotsAtMostAndAFreezeStepsOnlyItsOwner)
{
    Start();
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(match.specials.Spawn(4, i % 2, 200, 300, 0, 1, 1.0f), i);
    EXPECT_EQ(match.specials.Spawn(4, 0, 200, 300, 0, 1, 1.0f), -1);
    for (int f = 0; f < 5; ++f)
        match.specials.UpdateOwner(1);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(Slot(i).counter, i % 2 == 1 ? 5 : 0);
    match.specials.KillAll();
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FALSE(match.specials.IsUsed(i));
    EXPECT_EQ(match.specials.Spawn(7, 3, 200, 300, 0, 0, 0.5f), 0);
    const CHitBox box = match.specials.GetHitBox(0);
    EXPECT_EQ(box.x, 1 - 9999 - 25);
    EXPECT_EQ(match.specials.DepthReach(0), 16);
}

}  // namespace
