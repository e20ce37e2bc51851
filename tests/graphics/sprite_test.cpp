// Tests of the 2D sprite tree: positions, attaching and detaching, cycles
// refused, released and destroyed parents, InitState.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/dimage.h"
#include "graphics/dsprite.h"

using namespace kevra;

namespace {

// A sprite of a fixed size, so that InitState has something to measure.
class SizedSprite : public DSprite {
public:
    int32_t GetWidth() const override { return 40; }
    int32_t GetHeight() const override { return 30; }
};

// Lets SetParent take a sprite that the test itself holds, on the stack or in a unique_ptr,
// without handing that sprite to the ref pointer's ownership rules.
DRefPtr<DSprite> Ref(DSprite& s) { return DRefPtr<DSprite>::Unowned(&s); }

// Copies the child list, in list order, into a vector so that a whole order can be checked with
// one EXPECT_EQ; the first Get gives the entry's pointer object and the second gives the raw
// sprite.
std::vector<DSprite*> Children(DSprite& s) {
    std::vector<DSprite*> out;
    DList<DSprite>& list = s.GetChildren();
    for (auto it = list.Begin(); it != list.End(); it = it.Next())
        out.push_back(it.Get().Get());
    return out;
}

TEST(Sprite, ConstructedIsEmpty) {
    DSprite s;
    EXPECT_EQ(s.GetFlags(), 0u);
    EXPECT_EQ(s.GetParent(), nullptr);
    EXPECT_EQ(s.GetChildCount(), 0);
    EXPECT_EQ(s.GetFormat(), DPF_RGB565);
    EXPECT_EQ(s.GetWidth(), 0);
    // A sprite that was never given InitState has nothing to release, so Release reports false.
    EXPECT_FALSE(s.Release());
}

TEST(Sprite, InitStateGivesFlags11AndWholeRect) {
    SizedSprite s;
    // This position is set only to show that InitState resets it: (5, 6) becomes (0, 0).
    s.SetPos(5, 6);
    ASSERT_TRUE(s.InitState());
    // The exact flag word after InitState is pinned here, so any change to the bits InitState sets
    // shows up in this test.
    EXPECT_EQ(s.GetFlags(), 11u);
    EXPECT_EQ(s.GetPos().x, 0);
    EXPECT_EQ(s.GetPos().y, 0);
    const DRect r = s.GetRect();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 30);
    // The last rect stays empty while the current rect takes the full 40 × 30 size from the
    // overrides.
    EXPECT_EQ(s.GetLastRect().width, 0);
    EXPECT_TRUE(s.GetAnchor());
}

TEST(Sprite, AbsolutePositionWalksTheParents) {
    SizedSprite top, mid, leaf;
    top.InitState();
    mid.InitState();
    leaf.InitState();
    top.SetPos(10, 10);
    mid.SetPos(100, 50);
    leaf.SetPos(5, 5);
    EXPECT_EQ(top.GetAbsPos().x, 10);
    ASSERT_TRUE(mid.SetParent(Ref(top)));
    ASSERT_TRUE(leaf.SetParent(Ref(mid)));
    // The absolute position adds the sprite's own position to every ancestor's: x is 5 + 100 + 10
    // = 115 and y is 5 + 50 + 10 = 65.
    EXPECT_EQ(leaf.GetAbsPos().x, 115);
    EXPECT_EQ(leaf.GetAbsPos().y, 65);
}

TEST(Sprite, AttachingAgainMovesToTheEnd) {
    SizedSprite p, a, b;
    p.InitState();
    a.InitState();
    b.InitState();
    a.SetParent(Ref(p));
    b.SetParent(Ref(p));
    EXPECT_EQ(Children(p), (std::vector<DSprite*>{&a, &b}));
    // Attaching to the same parent again unlinks the sprite and appends it, so {a, b} becomes {b,
    // a} rather than staying unchanged.
    a.SetParent(Ref(p));
    EXPECT_EQ(Children(p), (std::vector<DSprite*>{&b, &a}));
    // An empty ref pointer detaches the sprite.
    a.SetParent(DRefPtr<DSprite>());
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(Children(p), (std::vector<DSprite*>{&b}));
}

TEST(Sprite, CyclesAreRefused) {
    SizedSprite a, b, c, d;
    for (DSprite* s : {&a, &b, &c, &d})
        s->InitState();
    ASSERT_TRUE(b.SetParent(Ref(a)));
    ASSERT_TRUE(c.SetParent(Ref(b)));
    EXPECT_FALSE(a.SetParent(Ref(a)));  // itself
    EXPECT_FALSE(a.SetParent(Ref(c)));  // a grandchild
    EXPECT_FALSE(b.SetParent(Ref(c)));  // a child
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), &a);  // a refusal keeps the old parent
    EXPECT_EQ(a.GetChildCount(), 1);
    // Moving within the tree where no cycle arises is fine.
    EXPECT_TRUE(c.SetParent(Ref(a)));
    EXPECT_TRUE(d.SetParent(Ref(c)));
    // The chain is now a, c, d, b, and every move that forms no cycle is taken.
    EXPECT_TRUE(b.SetParent(Ref(d)));
    // Every position is 0, so the sum is 0; the check shows that the four-level walk ends.
    EXPECT_EQ(b.GetAbsPos().x, 0);
}

TEST(Sprite, ReleasedParentLeavesChildrenAtTopLevel) {
    SizedSprite p, a, b;
    p.InitState();
    a.InitState();
    b.InitState();
    p.SetPos(100, 100);
    a.SetPos(3, 4);
    a.SetParent(Ref(p));
    b.SetParent(Ref(p));
    EXPECT_EQ(a.GetAbsPos().x, 103);
    // Release drops the children to the top level, and each keeps its relative position, so a's
    // absolute x falls from 103 to 3.
    ASSERT_TRUE(p.Release());
    EXPECT_EQ(p.GetFlags(), 0u);
    EXPECT_EQ(p.GetChildCount(), 0);
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(a.GetPos().x, 3);
    EXPECT_EQ(a.GetAbsPos().x, 3);
    // A second Release finds nothing left to release.
    EXPECT_FALSE(p.Release());
}

TEST(Sprite, DestroyedSpritesLeaveNoDanglingLinks) {
    SizedSprite child;
    child.InitState();
    auto parent = std::make_unique<SizedSprite>();
    parent->InitState();
    auto grandchild = std::make_unique<SizedSprite>();
    grandchild->InitState();
    child.SetParent(Ref(*parent));
    grandchild->SetParent(Ref(child));
    // Destroying a sprite unlinks it from its parent's list, and destroying a parent orphans its
    // children.
    grandchild.reset();  // leaves child's list
    EXPECT_EQ(child.GetChildCount(), 0);
    parent.reset();  // child becomes top-level
    EXPECT_EQ(child.GetParent(), nullptr);
    // The walk stops at the orphaned child and never reads the freed parent.
    EXPECT_EQ(child.GetAbsPos().x, 0);
}

TEST(Sprite, AnchorForgetsReleasedSprite) {
    SizedSprite s;
    s.InitState();
    DRefPtr<DSpriteAnchor> anchor = s.GetAnchor();
    EXPECT_EQ(anchor->sprite, &s);
    // Release clears the anchor's sprite pointer, so a holder of the anchor sees that the sprite
    // is gone.
    s.Release();
    EXPECT_EQ(anchor->sprite, nullptr);
    // A fresh InitState creates a new anchor; it does not point the old one at the sprite again.
    s.InitState();  // a new life, a new anchor
    EXPECT_EQ(anchor->sprite, nullptr);
    EXPECT_EQ(s.GetAnchor()->sprite, &s);
}

TEST(Sprite, PositionsWrapInsteadOfOverflowing) {
    SizedSprite p, c;
    p.InitState();
    c.InitState();
    p.SetPos(INT32_MAX, INT32_MIN);
    c.SetPos(1, -1);
    c.SetParent(Ref(p));
    // The sums wrap in two's complement: INT32_MAX + 1 gives INT32_MIN, and INT32_MIN + (-1) gives
    // INT32_MAX.
    EXPECT_EQ(c.GetAbsPos().x, INT32_MIN);
    EXPECT_EQ(c.GetAbsPos().y, INT32_MAX);
}

}  // namespace
