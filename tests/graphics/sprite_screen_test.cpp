// Tests of the sprite screen: the grid and dirty map, the skip table (also
// against a brute-force recomputation under random registrations), Update and
// Render of the documented cases, and the property that after any random
// changes Update + Render of the dirty cells gives exactly the picture of a
// full recomposition of every sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/dspritescreen.h"
#include "sprite_support.h"

using namespace kevra;
using namespace spritetest;

namespace {

// Copies the dirty map, one byte per cell, row by row: cell (column, row) sits at row *
// GetColumns() + column, as the index arithmetic in the tests below relies on.
std::vector<uint8_t> Map(const DSpriteScreen& s) {
    return std::vector<uint8_t>(s.GetDirtyMap(),
                                s.GetDirtyMap() + size_t(s.GetColumns()) * size_t(s.GetRows()));
}

// Collects GetLevelRun for each level in order. A run is the distance from a level to the next
// level holding sprites, or to the level count when none follows, as the brute force below
// recomputes it.
std::vector<int32_t> Runs(const DSpriteScreen& s) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < s.GetLevelCount(); ++i)
        out.push_back(s.GetLevelRun(i));
    return out;
}

// Create refuses a null target and a second Create. The grid is the target size divided by the
// cell size, rounded up: 640 / 24 = 26.67 gives 27 columns and 480 / 24 = 20 rows. A fresh grid
// has every cell dirty.
TEST(SpriteScreen, CreateGridAndRefusals) {
    Screen screen;
    DSpriteScreen ss;
    // Destroy on a screen that was never created returns false.
    EXPECT_FALSE(ss.Create(DRefPtr<DSpriteImage>()));
    EXPECT_FALSE(ss.Destroy());
    DRefPtr<DSpriteImage> target = screen.Make(640, 480);
    ASSERT_TRUE(ss.Create(target));
    EXPECT_FALSE(ss.Create(target));
    // 26 full columns cover 0..623, so the 27th covers only 624..639.
    EXPECT_EQ(ss.GetColumns(), 27);
    EXPECT_EQ(ss.GetRows(), 20);
    EXPECT_EQ(ss.GetCellSize(), 24);
    EXPECT_EQ(Map(ss), std::vector<uint8_t>(27 * 20, 1));
    // The last column is 16 pixels wide.
    std::vector<int32_t> widths;
    // With every cell dirty, each row yields one run starting at x = 0.
    ss.ForEachDirtyRun([&](int32_t x, int32_t, int32_t w, int32_t) {
        if (x == 0)
            widths.push_back(w);
    });
    EXPECT_EQ(widths.size(), 20u);
    // The run is cut at the target edge: 640, not 27 * 24 = 648.
    EXPECT_EQ(widths[0], 640);
    // Another format is refused as a target; the same format rebuilds the grid.
    Screen other(DPF_ARGB1555);
    // The screen's format is RGB565, so an ARGB1555 image is refused and the grid is left as it
    // was.
    EXPECT_FALSE(ss.SetTarget(other.Make(10, 10)));
    // The map is cleared first so the all-ones check below proves SetTarget marks its rebuilt grid
    // dirty: 50 x 30 gives ceil(50/24) = 3 columns and ceil(30/24) = 2 rows.
    ss.ClearDirty();
    ASSERT_TRUE(ss.SetTarget(screen.Make(50, 30)));
    EXPECT_EQ(ss.GetColumns(), 3);
    EXPECT_EQ(ss.GetRows(), 2);
    EXPECT_EQ(Map(ss), std::vector<uint8_t>(6, 1));
    // Cell sizes of zero or below are refused.
    EXPECT_FALSE(ss.SetCellSize(0));
    EXPECT_FALSE(ss.SetCellSize(-24));
    // Destroy succeeds once; a second call finds nothing to destroy.
    EXPECT_TRUE(ss.Destroy());
    EXPECT_FALSE(ss.Destroy());
}

TEST(SpriteScreen, LevelCountsAreBounded) {
    Screen screen;
    DSpriteScreen ss;
    ASSERT_TRUE(ss.Create(screen.Make(48, 48)));
    // Counts below 0 or above kMaxLevelCount are refused, including INT32_MAX.
    EXPECT_FALSE(ss.SetLevelCount(-1));
    EXPECT_FALSE(ss.SetLevelCount(DSpriteScreen::kMaxLevelCount + 1));
    EXPECT_FALSE(ss.SetLevelCount(INT32_MAX));
    EXPECT_TRUE(ss.SetLevelCount(0));  // allocates nothing
    EXPECT_TRUE(ss.SetLevelCount(4));
    // A second SetLevelCount(4) on a screen that already has four levels returns false.
    EXPECT_FALSE(ss.SetLevelCount(4));
    DRefPtr<DSpriteImage> s = screen.Make(2, 2);
    // Levels outside [0, 4), and a null screen, are refused.
    EXPECT_FALSE(s->SetLevel(&ss, -1));
    EXPECT_FALSE(s->SetLevel(&ss, 4));
    EXPECT_FALSE(s->SetLevel(&ss, INT32_MIN));
    EXPECT_FALSE(s->SetLevel(nullptr, 0));
    ASSERT_TRUE(s->SetLevel(&ss, 2));
    EXPECT_TRUE(s->SetLevel(&ss, 2));  // same level: nothing changes
    EXPECT_EQ(ss.GetLevel(2).GetCount(), 1);
    // The refusal comes after the sprite has left level 2, so it ends registered nowhere rather
    // than staying where it was.
    EXPECT_FALSE(s->SetLevel(&ss, 9));  // unregistered from 2 first
    EXPECT_EQ(s->GetSpriteScreen(), nullptr);
    EXPECT_EQ(ss.GetLevel(2).GetCount(), 0);
    ASSERT_TRUE(s->SetLevel(&ss, 1));
    // UnregisterAll drops every sprite's registration and leaves zero levels, after which the
    // largest count is accepted again.
    ss.UnregisterAll();
    EXPECT_EQ(ss.GetLevelCount(), 0);
    EXPECT_EQ(s->GetSpriteScreen(), nullptr);
    EXPECT_TRUE(ss.SetLevelCount(DSpriteScreen::kMaxLevelCount));
}

// The target itself, or a duplicate sharing its pixels, would be drawn into
// itself: neither can be registered, and one already registered elsewhere
// stays there.
TEST(SpriteScreen, TheTargetIsNotRegisteredOnItsOwnScreen) {
    // The target and a duplicate sharing its pixels are both refused. The duplicate's registration
    // on the other screen, at level 1, survives the refusal and can still change level there.
    Screen screen;
    DSpriteScreen ss, other;
    DRefPtr<DSpriteImage> target = screen.Make(48, 48);
    ASSERT_TRUE(ss.Create(target));
    ASSERT_TRUE(ss.SetLevelCount(2));
    ASSERT_TRUE(other.Create(screen.Make(48, 48)));
    ASSERT_TRUE(other.SetLevelCount(2));
    // The duplicate shares the target's pixels.
    DRefPtr<DSpriteImage> dup = screen.list.DuplicateImage(target);
    ASSERT_TRUE(dup);
    ASSERT_TRUE(dup->SetLevel(&other, 1));
    EXPECT_FALSE(target->SetLevel(&ss, 0));
    EXPECT_FALSE(dup->SetLevel(&ss, 0));
    EXPECT_EQ(target->GetSpriteScreen(), nullptr);
    EXPECT_EQ(dup->GetSpriteScreen(), &other);
    EXPECT_EQ(dup->GetLevel(), 1);
    EXPECT_TRUE(ss.GetLevel(0).IsEmpty());
    // Update and Render run on a screen whose levels are all empty.
    ss.Update();
    ss.Render();
    EXPECT_TRUE(dup->SetLevel(&other, 0));
}

// Traces the skip table through registrations. Each level's run counts the steps to the next
// occupied level at or above it, or to the level count.
TEST(SpriteScreen, SkipTableDocumentedSteps) {
    Screen screen;
    DSpriteScreen ss;
    ASSERT_TRUE(ss.Create(screen.Make(48, 48)));
    ASSERT_TRUE(ss.SetLevelCount(10));
    // With no sprites, every level runs to the count: level i gets 10 - i.
    EXPECT_EQ(Runs(ss), (std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    DRefPtr<DSpriteImage> a = screen.Make(2, 2), b = screen.Make(2, 2);
    ASSERT_TRUE(a->SetLevel(&ss, 5));
    // Levels 0..4 now stop at level 5 (5 - i). Levels 5..9 keep 10 - i, since nothing lies above
    // 5.
    EXPECT_EQ(Runs(ss), (std::vector<int32_t>{5, 4, 3, 2, 1, 5, 4, 3, 2, 1}));
    ASSERT_TRUE(b->SetLevel(&ss, 7));
    // With b at 7, level 5 runs 2 and level 6 runs 1, both to 7. Level 7 runs 3, to the count.
    // Levels 0..4 are unchanged because 5 still comes first.
    EXPECT_EQ(Runs(ss), (std::vector<int32_t>{5, 4, 3, 2, 1, 2, 1, 3, 2, 1}));
    b->Unregister(&ss);
    EXPECT_EQ(Runs(ss), (std::vector<int32_t>{5, 4, 3, 2, 1, 5, 4, 3, 2, 1}));
    // Another screen's request does not touch this one.
    DSpriteScreen other;
    // `other` was never created and a is not registered on it, so the request is ignored.
    a->Unregister(&other);
    EXPECT_EQ(a->GetSpriteScreen(), &ss);
}

// Over 20 rounds of 400 random steps, level counts and runs are checked after every step against a
// recount of which sprites report this screen.
TEST(SpriteScreen, SkipTableRandomAgainstBruteForce) {
    Screen screen;
    Rng rng(99);
    for (int round = 0; round < 20; ++round) {
        DSpriteScreen ss;
        ASSERT_TRUE(ss.Create(screen.Make(24, 24)));
        const int32_t count = rng.Range(1, 40);
        ASSERT_TRUE(ss.SetLevelCount(count));
        // Plain sprites created on the list.
        std::vector<std::unique_ptr<DSpriteImage>> sprites;
        for (int i = 0; i < 30; ++i) {
            sprites.push_back(std::make_unique<DSpriteImage>());
            ASSERT_TRUE(sprites.back()->Create(&screen.list, 1, 1));
        }
        for (int step = 0; step < 400; ++step) {
            DSpriteImage& s = *sprites[rng.Below(30)];
            const uint32_t what = rng.Below(10);
            if (what < 5)
                s.SetLevel(&ss, rng.Range(-1, count));
            else if (what < 8)
                s.Unregister(&ss);
            else if (what < 9)
                s.Release(), s.Create(&screen.list, 1, 1);
            else
                s.SetLevel(&ss, rng.Range(0, count - 1));
            // Brute force: the distance to the next level that holds sprites.
            std::vector<int32_t> counts(size_t(count), 0);
            for (auto& p : sprites)
                if (p->GetSpriteScreen() == &ss)
                    ++counts[size_t(p->GetLevel())];
            for (int32_t i = 0; i < count; ++i) {
                ASSERT_EQ(ss.GetLevel(i).GetCount(), counts[size_t(i)]);
                int32_t j = i + 1;
                // Walks j up to the next occupied level or to count. With count 10 and sprites
                // only at 5, level 2 stops at j = 5, giving run 3.
                while (j < count && counts[size_t(j)] == 0)
                    ++j;
                ASSERT_EQ(ss.GetLevelRun(i), j - i) << "level " << i << " step " << step;
            }
        }
    }
}

// Cells are marked from rectangles in pixels. Rectangles wholly outside the grid, with negative
// size, or whose end overflows are refused and mark nothing.
TEST(SpriteScreen, MarkingCells) {
    Screen screen;
    DSpriteScreen ss;
    // ceil(100/24) = 5 and ceil(50/24) = 3.
    ASSERT_TRUE(ss.Create(screen.Make(100, 50)));  // 5 × 3 cells
    ss.ClearDirty();
    EXPECT_TRUE(ss.MarkDirtyRect(0, 0, 0, 0));  // an empty rectangle still marks (0, 0)
    EXPECT_EQ(Map(ss)[0], 1);
    ss.ClearDirty();
    EXPECT_TRUE(ss.MarkDirtyRect(-20, -20, 10, 10));  // ends less than a cell outside
    EXPECT_EQ(Map(ss)[0], 1);
    ss.ClearDirty();
    EXPECT_FALSE(ss.MarkDirtyRect(-50, 0, 10, 10));
    // x = 120 is 5 * 24, the first column past the grid.
    EXPECT_FALSE(ss.MarkDirtyRect(120, 0, 10, 10));
    // y = 72 is 3 * 24, the first row past the grid.
    EXPECT_FALSE(ss.MarkDirtyRect(0, 72, 10, 10));
    EXPECT_FALSE(ss.MarkDirtyRect(30, 30, -40, 5));
    EXPECT_FALSE(ss.MarkDirtyRect(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX));
    // The end is INT32_MIN + INT32_MAX = -1, so the rectangle ends just left of and above the
    // grid. Only cell 0 is marked, unlike the refused overflowing case above.
    EXPECT_TRUE(ss.MarkDirtyRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_EQ(Map(ss)[0], 1);  // ends at (-2, -2): column and row 0
    EXPECT_EQ(Map(ss)[1], 0);
    EXPECT_TRUE(ss.MarkDirtyRect(-1000, -1000, 100000, 100000));
    EXPECT_EQ(Map(ss), std::vector<uint8_t>(15, 1));
    ss.ClearDirty();
    // From (30, 30), column and row are 30 / 24 = 1, to the far edges. That marks columns 1..4 of
    // rows 1 and 2.
    EXPECT_TRUE(ss.MarkDirtyRect(30, 30, 1000, 1000));
    EXPECT_EQ(Map(ss), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1}));
    std::vector<std::vector<int32_t>> runs;
    ss.ForEachDirtyRun([&](int32_t x, int32_t y, int32_t w, int32_t h) {
        runs.push_back({x, y, w, h});
    });
    // Runs are built per row, not joined downward. Each starts at x = 24 and is cut to the target:
    // width 100 - 24 = 76, and the last row's height is 50 - 48 = 2.
    EXPECT_EQ(runs, (std::vector<std::vector<int32_t>>{{24, 24, 76, 24}, {24, 48, 76, 2}}));
}

// Update compares a sprite's place with the one it recorded, so a move marks both the old and the
// new cells. An unchanged sprite marks nothing, and leaving the grid clears kOnGrid.
TEST(SpriteScreen, MoveDirtiesOldAndNewCells) {
    Screen screen;
    DSpriteScreen ss;
    ASSERT_TRUE(ss.Create(screen.Make(640, 480)));
    ASSERT_TRUE(ss.SetLevelCount(1));
    DRefPtr<DSpriteImage> s = screen.Make(30, 10);
    s->MarkUpdate();
    ASSERT_TRUE(s->SetLevel(&ss, 0));
    ss.Update();
    // Update clears the update flag once it has handled the sprite.
    EXPECT_EQ(s->GetFlags() & DSprite::kUpdate, 0u);
    ss.ClearDirty();
    // SetPos marks nothing itself. Update finds the move: the 30-pixel width spans columns 0..1 at
    // x = 0 and columns 4..5 at x = 100 (100 / 24 = 4, 129 / 24 = 5), all in row 0.
    s->SetPos(100, 0);
    ss.Update();
    std::vector<uint8_t> want(27 * 20, 0);
    want[0] = want[1] = want[4] = want[5] = 1;
    EXPECT_EQ(Map(ss), want);
    // Nothing changed: nothing marked.
    ss.ClearDirty();
    ss.Update();
    EXPECT_EQ(Map(ss), std::vector<uint8_t>(27 * 20, 0));
    // Off the grid: flag 8 cleared; back: set.
    s->SetPos(-100, 0);
    ss.Update();
    EXPECT_EQ(s->GetFlags() & DSprite::kOnGrid, 0u);
    s->SetPos(0, 0);
    ss.Update();
    EXPECT_NE(s->GetFlags() & DSprite::kOnGrid, 0u);
}

// A sprite placed partly above and to the left of the target is clipped. Its visible part lands at
// the target's origin, offset into the source by the amount cut off.
TEST(SpriteScreen, NegativePositionDrawsTheVisiblePart) {
    Screen screen;
    DSpriteScreen ss;
    DRefPtr<DSpriteImage> target = screen.Make(48, 48);
    ASSERT_TRUE(ss.Create(target));
    ASSERT_TRUE(ss.SetLevelCount(1));
    target->Fill16(0);
    DRefPtr<DSpriteImage> s = screen.Make(30, 30);
    // Every pixel gets a distinct nonzero value, y * 100 + x + 1, so a misplaced source pixel or a
    // pixel left undrawn shows up.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            s->PutPixel(x, y, uint32_t(y * 100 + x + 1));
    s->SetPos(-10, -10);
    s->MarkUpdate();
    s->SetLevel(&ss, 0);
    ss.Update();
    ss.Render();
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            // Target (x, y) shows source (x + 10, y + 10). Target (0, 0) should therefore hold 10
            // * 100 + 10 + 1 = 1011, and everything from column or row 20 onward stays 0.
            const uint32_t want = (x < 20 && y < 20) ? uint32_t((y + 10) * 100 + x + 10 + 1) : 0;
            ASSERT_EQ(target->GetPixel(x, y), want) << x << "," << y;
        }
}

// Render touches only dirty cells, and redraws each dirty cell whole. 96 x 48 gives 4 x 2 cells.
TEST(SpriteScreen, CleanCellsAreNotRedrawn) {
    Screen screen;
    DSpriteScreen ss;
    DRefPtr<DSpriteImage> target = screen.Make(96, 48);
    ASSERT_TRUE(ss.Create(target));
    ASSERT_TRUE(ss.SetLevelCount(2));
    DRefPtr<DSpriteImage> back = screen.Make(96, 48);
    back->Fill16(7);
    back->MarkUpdate();
    back->SetLevel(&ss, 0);
    ss.Update();
    ss.Render();
    ss.ClearDirty();
    // The sentinel shows which pixels Render writes from here on.
    target->Fill16(0xAAAA);  // a sentinel
    ss.Update();
    ss.Render();  // nothing dirty: nothing drawn
    EXPECT_EQ(target->GetPixel(50, 30), 0xAAAAu);
    // The background's pixels change without a mark; then a mark inside cell
    // (1, 1). The whole cell is redrawn (it is presented whole), with the new
    // pixels everywhere in it; the clean cells are not.
    back->Fill16(9);
    // (30, 30) lies in column 1, row 1, which is index 1 * 4 + 1 = 5 in the map.
    ss.MarkDirtyRect(30, 30, 2, 3);
    EXPECT_EQ(Map(ss), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0}));
    ss.Render();
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 96; ++x) {
            // Cell (1, 1) spans x 24..47 and y 24..47.
            const bool cell = x >= 24 && x < 48 && y >= 24;
            ASSERT_EQ(target->GetPixel(x, y), cell ? 9u : 0xAAAAu) << x << "," << y;
        }
    // The background is set back to 7 before the full redraw, so all 96 * 48 pixels must become 7.
    back->Fill16(7);
    // Marking everything redraws every pixel.
    target->Fill16(0xAAAA);
    ss.MarkAllDirty();
    ss.Render();
    EXPECT_EQ(Pixels(*target), std::vector<uint16_t>(96 * 48, 7));
}

using Area = DSpriteScreen::Area;

// Each dirty area as {x, y, width, height}, in the order GetDirtyAreas returns them.
std::vector<std::vector<int32_t>> Areas(const DSpriteScreen& s) {
    std::vector<std::vector<int32_t>> out;
    for (const Area& a : s.GetDirtyAreas())
        out.push_back({a.x, a.y, a.width, a.height});
    return out;
}

// GetDirtyAreas turns dirty cells into rectangles in pixels, each cut to the target. 100 x 60
// gives 5 x 3 cells; the last column is 4 pixels wide and the last row 12 tall.
TEST(SpriteScreen, DirtyAreasJoinCellsEdgeToEdge) {
    Screen screen;
    DSpriteScreen ss;
    ASSERT_TRUE(ss.Create(screen.Make(100, 60)));  // 5 × 3 cells, the last ones cut
    EXPECT_EQ(Areas(ss), (std::vector<std::vector<int32_t>>{{0, 0, 100, 60}}));
    ss.ClearDirty();
    EXPECT_TRUE(Areas(ss).empty());
    // One rectangle over six cells: one area of the whole cells.
    ss.MarkDirtyRect(10, 5, 50, 40);
    // x 10..59 covers columns 0..2 and y 5..44 covers rows 0..1. Whole cells give 3 * 24 = 72 by 2
    // * 24 = 48.
    EXPECT_EQ(Areas(ss), (std::vector<std::vector<int32_t>>{{0, 0, 72, 48}}));
    // A second one reaching a row further down: its two cells there form
    // their own area, cut at the bottom edge.
    ss.MarkDirtyRect(40, 30, 10, 20);
    // x 40..49 lies in columns 1..2 and y 30..49 in rows 1..2. Only row 2 is new, so it forms its
    // own area at (24, 48), 48 wide and cut to 60 - 48 = 12 tall.
    EXPECT_EQ(Areas(ss), (std::vector<std::vector<int32_t>>{{0, 0, 72, 48}, {24, 48, 48, 12}}));
    // A run goes down over the rows below that hold all its cells; what is
    // left of those rows makes areas of its own.
    ss.ClearDirty();
    // Marks cell (1, 0). The next mark covers columns 0..1 of rows 1..2 (x 0..47, y 24..53).
    ss.MarkDirtyRect(24, 0, 1, 1);
    ss.MarkDirtyRect(0, 24, 48, 30);
    // The run at column 1 in row 0 extends down through rows 1 and 2, where column 1 is also
    // dirty, giving 24 wide by 60 tall. Column 0 of rows 1..2 is left over and becomes its own
    // area.
    EXPECT_EQ(Areas(ss), (std::vector<std::vector<int32_t>>{{24, 0, 24, 60}, {0, 24, 24, 36}}));
    // Past the right and bottom edges: cut to the target.
    ss.ClearDirty();
    ss.MarkDirtyRect(90, 50, 40, 40);
    // x 90 lies in column 3 (72..95) and y 50 in row 2. The area is cut to the target: 100 - 72 =
    // 28 wide, 60 - 48 = 12 tall.
    EXPECT_EQ(Areas(ss), (std::vector<std::vector<int32_t>>{{72, 48, 28, 12}}));
    // Marks that touch a cell without covering any of its pixels (an empty
    // rectangle, or one ending less than a cell outside) dirty the cell, and
    // a dirty cell is redrawn whole.
    ss.ClearDirty();
    EXPECT_TRUE(ss.MarkDirtyRect(5, 5, 0, 0));
    EXPECT_TRUE(ss.MarkDirtyRect(-20, -20, 10, 10));
    EXPECT_EQ(Map(ss)[0], 1);
    EXPECT_EQ(Areas(ss), (std::vector<std::vector<int32_t>>{{0, 0, 24, 24}}));
    // The whole grid through a huge rectangle.
    EXPECT_TRUE(ss.MarkDirtyRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_TRUE(ss.MarkDirtyRect(-1000, -1000, 100000, 100000));
    EXPECT_EQ(Areas(ss), (std::vector<std::vector<int32_t>>{{0, 0, 100, 60}}));
}

// The property behind Render over 300 random targets and cell sizes. The areas lie inside the
// target, overlap nowhere, and cover exactly the pixels of dirty cells, and therefore every pixel
// a mark actually covered.
TEST(SpriteScreen, DirtyAreasCoverEveryMarkDisjointly) {
    Screen screen;
    Rng rng(41);
    for (int round = 0; round < 300; ++round) {
        const int32_t w = rng.Range(1, 130), h = rng.Range(1, 90);
        DSpriteScreen ss;
        ASSERT_TRUE(ss.Create(screen.Make(w, h)));
        ASSERT_TRUE(ss.SetCellSize(rng.Range(1, 40)));
        ss.ClearDirty();
        std::vector<int32_t> marked(size_t(w) * size_t(h), 0);
        const int marks = rng.Range(0, 8);
        for (int m = 0; m < marks; ++m) {
            const int32_t x = rng.Range(-40, w + 10), y = rng.Range(-40, h + 10);
            const int32_t mw = rng.Range(-3, 60), mh = rng.Range(-3, 60);
            ss.MarkDirtyRect(x, y, mw, mh);
            // The reference marking: each rectangle cut to the target in pixels. Empty or negative
            // rectangles add nothing here, though they may still dirty a cell.
            for (int32_t yy = std::max(y, 0); yy < std::min(y + mh, h); ++yy)
                for (int32_t xx = std::max(x, 0); xx < std::min(x + mw, w); ++xx)
                    marked[size_t(yy) * size_t(w) + size_t(xx)] = 1;
        }
        std::vector<int32_t> covered(size_t(w) * size_t(h), 0);
        const std::vector<uint8_t> map = Map(ss);
        const int32_t c = ss.GetCellSize();
        for (const Area& a : ss.GetDirtyAreas()) {
            ASSERT_GT(a.width, 0);
            ASSERT_GT(a.height, 0);
            ASSERT_GE(a.x, 0);
            ASSERT_GE(a.y, 0);
            ASSERT_LE(a.x + a.width, w);
            ASSERT_LE(a.y + a.height, h);
            for (int32_t yy = a.y; yy < a.y + a.height; ++yy)
                for (int32_t xx = a.x; xx < a.x + a.width; ++xx) {
                    // Inside a dirty cell, and in no other area.
                    ASSERT_EQ(map[size_t(yy / c) * size_t(ss.GetColumns()) + size_t(xx / c)], 1)
                        << round;
                    // The post-increment counts each pixel and fails on any pixel a second area
                    // covers.
                    ASSERT_EQ(covered[size_t(yy) * size_t(w) + size_t(xx)]++, 0) << round;
                }
        }
        // Every pixel of a dirty cell is covered: the cells are redrawn whole.
        for (size_t i = 0; i < marked.size(); ++i) {
            ASSERT_TRUE(!marked[i] || covered[i]) << round << " pixel " << i;
            // The pixel's cell: row (i / w) / c, column (i % w) / c.
            const size_t cell = size_t(int32_t(i) / w / c) * size_t(ss.GetColumns()) + size_t(int32_t(i) % w / c);
            // A pixel is covered exactly when its cell is dirty, so every dirty cell is painted
            // whole.
            ASSERT_EQ(covered[i], int32_t(map[cell])) << round << " pixel " << i;
        }
    }
}

// Either side may go first. Destroying a screen leaves its sprites unregistered, and releasing a
// registered sprite removes it from its level and marks where it was shown.
TEST(SpriteScreen, ReleasedSpriteAndScreenGoneFirst) {
    Screen screen;
    DRefPtr<DSpriteImage> s = screen.Make(10, 10);
    {
        // Levels can be set on a screen without a target, and sprites registered on them.
        DSpriteScreen ss;
        ASSERT_TRUE(ss.SetLevelCount(3));  // levels without a target
        ASSERT_TRUE(s->SetLevel(&ss, 1));
    }
    EXPECT_EQ(s->GetSpriteScreen(), nullptr);
    DSpriteScreen ss;
    ASSERT_TRUE(ss.Create(screen.Make(48, 48)));
    ASSERT_TRUE(ss.SetLevelCount(3));
    ASSERT_TRUE(s->SetLevel(&ss, 1));
    s->SetPos(30, 30);
    s->MarkUpdate();
    ss.Update();
    ss.ClearDirty();
    s.Release();  // destroyed while registered: leaves its level, marks its area
    EXPECT_EQ(ss.GetLevel(1).GetCount(), 0);
    // The 10 x 10 sprite at (30, 30) lies in cell (1, 1) of the 2 x 2 grid, index 3.
    EXPECT_EQ(Map(ss), (std::vector<uint8_t>{0, 0, 0, 1}));
    // No level holds a sprite any more, so level 0 runs to the count, 3.
    EXPECT_EQ(ss.GetLevelRun(0), 3);
}

// Positions and source rectangles are drawn from extreme values whose sums overflow 32 bits. After
// each Update and Render, the target must match a reference with the background and the sprite
// blitted whole.
TEST(SpriteScreen, ExtremeRectanglesMatchFullRecomposition) {
    Screen screen;
    DSpriteScreen ss;
    DRefPtr<DSpriteImage> target = screen.Make(100, 60);
    DRefPtr<DSpriteImage> reference = screen.Make(100, 60);
    ASSERT_TRUE(ss.Create(target));
    ASSERT_TRUE(ss.SetLevelCount(2));
    DRefPtr<DSpriteImage> back = screen.Make(100, 60);
    back->Fill16(3);
    back->MarkUpdate();
    back->SetLevel(&ss, 0);
    DRefPtr<DSpriteImage> s = screen.Make(70, 50);
    s->Fill16(0x7777);
    s->MarkUpdate();
    s->SetLevel(&ss, 1);
    const int32_t values[] = {INT32_MIN, INT32_MIN + 100, -2147483547, -70, -1, 0, 1, 33,
                              2147483547, INT32_MAX};
    Rng rng(3);
    for (int i = 0; i < 3000; ++i) {
        auto v = [&] { return values[rng.Below(10)]; };
        s->SetPos(v(), v());
        s->SetRect(v(), v(), v(), v());
        s->MarkUpdate();
        ss.Update();
        ss.Render();
        ss.ClearDirty();
        reference->Fill16(3);
        // A sprite that is not drawn, or whose rectangle is empty or negative, shows nothing, so
        // only the background is expected.
        if (s->IsDraw() && s->GetRect().width > 0 && s->GetRect().height > 0) {
            const DPoint p = s->GetAbsPos();
            const DRect r = s->GetRect();
            reference->Blt(p.x, p.y, r.width, r.height, s.Get(), r.x, r.y, 3);
        }
        ASSERT_TRUE(SamePixels(*target, *reference)) << i;
    }
}

// ---- The dirty path against a full recomposition ---------------------------
struct Scene {
    Screen& screen;
    Rng& rng;
    // The screen under test, drawing into `target`.
    DSpriteScreen ss;
    DRefPtr<DSpriteImage> target;
    // Same size as target, refilled by Recompose for comparison.
    DRefPtr<DSpriteImage> reference;
    // sprites[0] is the level-0 background; Pick never returns it, and case 10 never removes it.
    std::vector<DRefPtr<DSpriteImage>> sprites;
    // Level 0 holds only the background; other sprites go to levels 1..5.
    int32_t levels = 6;

    Scene(Screen& s, Rng& r, int32_t w, int32_t h, int32_t cell = DSpriteScreen::kDefaultCellSize)
        : screen(s), rng(r) {
        target = screen.Make(w, h);
        reference = screen.Make(w, h);
        // The cell size is set after Create, and the levels after it.
        EXPECT_TRUE(ss.Create(target));
        EXPECT_TRUE(ss.SetCellSize(cell));
        EXPECT_TRUE(ss.SetLevelCount(levels));
        // An opaque background at level 0 repaints every dirty pixel.
        DRefPtr<DSpriteImage> back = screen.Make(w, h);
        // Keyed runs are asked at 0 percent, so the background covers every pixel with its own
        // colours.
        FillRandom(*back, rng, 0, 0);
        back->MarkUpdate();
        back->SetLevel(&ss, 0);
        sprites.push_back(back);
    }

    // The key colour written into sprite pixels and used for their transparency.
    static constexpr uint16_t kKey = 0xF81F;

    void Restyle(DSpriteImage& s) {
        const uint32_t kind = rng.Below(10);
        // The key is on for two kinds in three (kind % 3 != 0).
        s.SetTrans16(kind % 3 != 0, kKey);
        s.SetFastTrans(rng.Chance(50));
        s.EnableAlpha(rng.Chance(60));
        // Random alpha values are written only when the sprite has an alpha plane.
        if (s.GetAlphaPlaneRef() && rng.Chance(50))
            FillAlphaRandom(s, rng);
        s.SetBlend(rng.Range(-1, 7));
        const uint32_t levels[] = {0, 5, 16, 31, 22};
        s.SetAlphaLevel(levels[rng.Below(5)]);
    }

    // A random sprite: one in five from CreateDibImage, random pixels with keyed runs, a random
    // style, possibly a cut source rectangle. It starts up to 60 pixels left of or above the
    // target and is registered above the background.
    DRefPtr<DSpriteImage> NewSprite() {
        const bool dib = rng.Chance(20);
        const int32_t w = rng.Range(1, 70), h = rng.Range(1, 70);
        DRefPtr<DSpriteImage> s = dib ? screen.list.CreateDibImage(w, h) : screen.Make(w, h);
        FillRandom(*s, rng, kKey, 35);
        Restyle(*s);
        s->SetPos(rng.Range(-60, target->GetWidth()), rng.Range(-60, target->GetHeight()));
        if (rng.Chance(30))
            s->SetRect(rng.Range(-5, w), rng.Range(-5, h), rng.Range(0, w + 10), rng.Range(0, h + 10));
        s->MarkUpdate();
        s->SetLevel(&ss, rng.Range(1, levels - 1));
        return s;
    }

    // Requires at least two sprites; index 0 is skipped, so the background is never picked.
    DSpriteImage& Pick() { return *sprites[1 + rng.Below(uint32_t(sprites.size() - 1))]; }

    // A changed look: this image and every image sharing its surface.
    void Changed(DSpriteImage& s) {
        for (auto& p : sprites)
            if (p->GetSurface().Get() == s.GetSurface().Get())
                p->MarkUpdate();
    }

    // One random change. Below three sprites, the step only adds one, so Pick and the erase in
    // case 10 always have a sprite beyond the background to choose.
    void Step() {
        if (sprites.size() < 3) {
            sprites.push_back(NewSprite());
            return;
        }
        DSpriteImage& s = Pick();
        switch (rng.Below(14)) {
        case 0:
        case 1:
        case 2:  // moves mark nothing themselves
            s.SetPos(s.GetPos().x + rng.Range(-30, 30), s.GetPos().y + rng.Range(-30, 30));
            break;
        case 3:
            s.SetRect(rng.Range(-3, s.GetWidth()), rng.Range(-3, s.GetHeight()),
                      rng.Range(-2, s.GetWidth() + 4), rng.Range(-2, s.GetHeight() + 4));
            s.MarkUpdate();
            break;
        case 4:
            s.SetDraw(!s.IsDraw());
            s.MarkUpdate();
            break;
        case 5:
            Restyle(s);
            Changed(s);
            break;
        case 6:
            s.FillRect16(rng.Range(-5, 40), rng.Range(-5, 40), rng.Range(0, 30), rng.Range(0, 30),
                         rng.Chance(50) ? kKey : uint32_t(rng.Below(65536)));
            // A sprite using fast transparency has it set again after its pixels change.
            if (s.IsFastTrans())
                s.SetFastTrans(true);
            Changed(s);
            break;
        case 7: {  // a new parent (cycles refused), or none
            DRefPtr<DSprite> parent;
            if (rng.Chance(70))
                parent = DRefPtr<DSprite>::Unowned(&Pick());
            s.SetParent(parent);
            s.MarkUpdate();
            break;
        }
        case 8:  // a change of level; registering anew also sets the update flag
            if (!s.GetSpriteScreen())
                s.MarkUpdate();
            s.SetLevel(&ss, rng.Range(1, levels - 1));
            break;
        case 9:
            if (s.GetSpriteScreen()) {
                s.Unregister(&ss);
            } else {
                s.MarkUpdate();
                s.SetLevel(&ss, rng.Range(1, levels - 1));
            }
            break;
        case 10: {  // released or destroyed (children become top-level)
            // The sprite is either released, dropping its registration, or only dropped from the
            // list. Either way it is no longer tracked here.
            const size_t i = 1 + rng.Below(uint32_t(sprites.size() - 1));
            if (rng.Chance(50))
                sprites[i]->Release();
            sprites.erase(sprites.begin() + ptrdiff_t(i));
            break;
        }
        case 11:
            if (sprites.size() < 40)
                sprites.push_back(NewSprite());
            break;
        case 12: {
            // A duplicate shares the sprite's pixels and is kept only while fewer than 40 sprites
            // exist.
            DRefPtr<DSpriteImage> dup = screen.list.DuplicateImage(
                DRefPtr<DSpriteImage>::Unowned(&s));
            if (dup && sprites.size() < 40) {
                dup->SetPos(rng.Range(-20, 200), rng.Range(-20, 150));
                dup->MarkUpdate();
                dup->SetLevel(&ss, rng.Range(1, levels - 1));
                sprites.push_back(dup);
            }
            break;
        }
        // Below(14) gives 0..13, so case 13 lands here: a random mark, possibly partly outside or
        // of negative size.
        default:
            ss.MarkDirtyRect(rng.Range(-30, 200), rng.Range(-30, 200), rng.Range(-5, 80),
                             rng.Range(-5, 80));
            break;
        }
    }

    // Every registered, drawn sprite blitted whole, level by level.
    void Recompose() {
        // The reference is refilled each time so nothing from an earlier frame survives.
        reference->Fill16(0x1234);
        spritetest::Recompose(ss, *reference);
    }
};

// In both formats and three target and cell sizes, 4000 frames of random changes are made. The
// dirty-path picture must equal a full recomposition after every frame.
TEST(SpriteScreen, DirtyRenderEqualsFullRecomposition) {
    for (int32_t format : {DPF_RGB565, DPF_ARGB1555}) {
        Screen screen(format);
        // Each format gets its own seed.
        Rng rng(uint64_t(format) * 1000 + 17);
        // Small cells join into areas over many cells and cell rows.
        const int32_t sizes[][3] = {{200, 150, 24}, {97, 61, 24}, {130, 90, 7}};
        for (const auto& size : sizes) {
            Scene scene(screen, rng, size[0], size[1], size[2]);
            for (int i = 0; i < 12; ++i)
                scene.sprites.push_back(scene.NewSprite());
            int64_t dirtyFrames = 0;
            for (int step = 0; step < 4000; ++step) {
                const int changes = rng.Range(0, 3);
                for (int c = 0; c < changes; ++c)
                    scene.Step();
                scene.ss.Update();
                scene.ss.Render();
                const std::vector<uint8_t> map = Map(scene.ss);
                // Counts frames with at least one dirty cell. The check below requires over 1200
                // of 4000, so most frames cannot pass by drawing nothing.
                dirtyFrames += std::count(map.begin(), map.end(), 1) > 0;
                scene.ss.ClearDirty();
                scene.Recompose();
                // SamePixels is the fast check; the pixel vectors are compared only on a mismatch,
                // so the failure shows the differing values.
                if (!SamePixels(*scene.target, *scene.reference)) {
                    ASSERT_EQ(Pixels(*scene.target), Pixels(*scene.reference))
                        << "format " << format << " step " << step;
                }
            }
            EXPECT_GT(dirtyFrames, 1200);
        }
    }
}

// Changes made after Update and before Render: Render sees the current
// registrations, draw flags and source rectangles (the screen position stays
// the one Update found), and the next Update + Render repairs the picture.
TEST(SpriteScreen, ChangesBetweenUpdateAndRenderAreSeen) {
    // Half the frames change the scene between Update and Render. The result is then checked
    // against ExpectedRender applied to a copy of the previous picture; the other frames are
    // checked against a full recomposition.
    Screen screen;
    Rng rng(77);
    Scene scene(screen, rng, 160, 110, 16);
    for (int i = 0; i < 14; ++i)
        scene.sprites.push_back(scene.NewSprite());
    DRefPtr<DSpriteImage> expected = screen.Make(160, 110);
    int64_t between = 0;
    for (int step = 0; step < 1500; ++step) {
        const int changes = rng.Range(0, 2);
        for (int c = 0; c < changes; ++c)
            scene.Step();
        scene.ss.Update();
        // Requires more than two sprites so that Pick and the erase in case 5 have a choice
        // besides the background.
        const bool change = rng.Chance(50) && scene.sprites.size() > 2;
        if (change) {
            ++between;
            DSpriteImage& s = scene.Pick();
            switch (rng.Below(7)) {
            case 0:
                s.SetDraw(!s.IsDraw());
                break;
            case 1:
                // Flips kDraw through SetFlags directly, not through SetDraw.
                s.SetFlags(s.GetFlags() ^ DSprite::kDraw);
                break;
            case 2:
                s.SetRect(rng.Range(-3, 20), rng.Range(-3, 20), rng.Range(0, 90), rng.Range(0, 90));
                break;
            case 3:
                s.Unregister(&scene.ss);
                break;
            case 4:
                s.SetLevel(&scene.ss, rng.Range(1, scene.levels - 1));
                break;
            case 5: {  // released: its registration goes with it
                const size_t i = 1 + rng.Below(uint32_t(scene.sprites.size() - 1));
                scene.sprites[i]->Release();
                scene.sprites.erase(scene.sprites.begin() + ptrdiff_t(i));
                break;
            }
            default:
                scene.ss.MarkDirtyRect(rng.Range(-10, 150), rng.Range(-10, 100), rng.Range(0, 60),
                                       rng.Range(0, 60));
                break;
            }
            // The host marks a changed image for the next Update.
            for (auto& p : scene.sprites)
                p->MarkUpdate();
            // The expected picture starts as the current target, so pixels outside the dirty areas
            // must stay as they are.
            expected->Blt(0, 0, 160, 110, scene.target.Get(), 0, 0, 0);
            ExpectedRender(scene.ss, *expected);
        }
        scene.ss.Render();
        if (change && !SamePixels(*scene.target, *expected)) {
            ASSERT_EQ(Pixels(*scene.target), Pixels(*expected)) << "step " << step;
        }
        scene.ss.ClearDirty();
        // Only frames without a change in between must match the recomposition. After a change the
        // picture lags until the next Update and Render.
        if (!change) {
            scene.Recompose();
            if (!SamePixels(*scene.target, *scene.reference)) {
                ASSERT_EQ(Pixels(*scene.target), Pixels(*scene.reference)) << "step " << step;
            }
        }
    }
    // Requires over 500 of 1500 frames with a change between Update and Render, so the case is
    // actually exercised.
    EXPECT_GT(between, 500);
}

}  // namespace
