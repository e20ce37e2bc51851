// Runs of dirty cells as the 2D screen presents them.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/dscreenruns.h"

using namespace kevra;

namespace {

// Equality lets whole run lists be compared with EXPECT_EQ.
struct Rect {
    int32_t x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Collects each run the callback reports, in the order reported; an empty map is passed as a null
// pointer. Cells are 24 pixels unless a size is given.
std::vector<Rect> Runs(const std::vector<uint8_t>& map, int32_t columns, int32_t rows,
                       int32_t cell = 24) {
    std::vector<Rect> out;
    DScreenForEachRun(map.empty() ? nullptr : map.data(), columns, rows, cell,
                      [&](int32_t x, int32_t y, int32_t w, int32_t h) { out.push_back({x, y, w, h}); });
    return out;
}

// Passes a screen width and height as well, so runs are cut to that limit.
std::vector<Rect> CutRuns(const std::vector<uint8_t>& map, int32_t columns, int32_t rows,
                          int32_t cell, int32_t width, int32_t height) {
    std::vector<Rect> out;
    DScreenForEachRun(
        map.data(), columns, rows, cell,
        [&](int32_t x, int32_t y, int32_t w, int32_t h) { out.push_back({x, y, w, h}); }, width,
        height);
    return out;
}

TEST(ScreenRuns, OneCell) {
    std::vector<uint8_t> map(27 * 20, 0);
    // Column 3, row 2 in 24-pixel cells gives x = 3 × 24 = 72 and y = 2 × 24 = 48.
    map[2 * 27 + 3] = 1;
    EXPECT_EQ(Runs(map, 27, 20), (std::vector<Rect>{{72, 48, 24, 24}}));
}

TEST(ScreenRuns, TwoRunsInARow) {
    std::vector<uint8_t> map(27 * 20, 0);
    // Adjacent cells 0 and 1 merge into one run 48 wide; cell 5 stands alone at x = 120.
    map[0] = map[1] = map[5] = 1;
    EXPECT_EQ(Runs(map, 27, 20), (std::vector<Rect>{{0, 0, 48, 24}, {120, 0, 24, 24}}));
}

TEST(ScreenRuns, WholeCellsPastTheEdge) {
    // 640 × 480: the last column is 16 pixels of screen but presented as 24.
    std::vector<uint8_t> map(27 * 20, 1);
    const std::vector<Rect> runs = Runs(map, 27, 20);
    // One run per row: 27 cells × 24 = 648 wide, and the last row is at y = 19 × 24 = 456.
    ASSERT_EQ(runs.size(), 20u);
    EXPECT_EQ(runs[19], (Rect{0, 456, 648, 24}));
}

TEST(ScreenRuns, NothingDirtyNothingPresented) {
    std::vector<uint8_t> map(27 * 20, 0);
    EXPECT_TRUE(Runs(map, 27, 20).empty());
    // A null map, zero columns or a zero cell size each yield no runs.
    EXPECT_TRUE(Runs({}, 27, 20).empty());
    EXPECT_TRUE(Runs(map, 0, 20).empty());
    EXPECT_TRUE(Runs(map, 27, 20, 0).empty());
}

TEST(ScreenRuns, RunEndingTheRowAndRowsApart) {
    std::vector<uint8_t> map = {0, 1, 1,  //
                                1, 0, 1};
    // Runs never span rows: row 0's cells 1 and 2 join, and row 1's cells 0 and 2 stay apart.
    EXPECT_EQ(Runs(map, 3, 2, 10),
              (std::vector<Rect>{{10, 0, 20, 10}, {0, 10, 10, 10}, {20, 10, 10, 10}}));
}

TEST(ScreenRuns, CutToALimit) {
    // 100 × 50 in 24-pixel cells: the last column and row are cut, as the
    // sprite screen reports them; a limit that leaves a run empty drops it.
    std::vector<uint8_t> map(5 * 3, 1);
    const std::vector<Rect> runs = CutRuns(map, 5, 3, 24, 100, 50);
    // Five cells (120 pixels) are cut to 100; the third row starts at 48, so a limit of 50 leaves
    // 2 pixels.
    EXPECT_EQ(runs, (std::vector<Rect>{{0, 0, 100, 24}, {0, 24, 100, 24}, {0, 48, 100, 2}}));
    EXPECT_EQ(CutRuns(map, 5, 3, 24, 100, 48),
              (std::vector<Rect>{{0, 0, 100, 24}, {0, 24, 100, 24}}));
    map = {0, 0, 0, 0, 1,  //
           0, 0, 0, 0, 0,  //
           0, 0, 0, 0, 0};
    // Column 4 starts at 96, so a width of 90 leaves nothing, while 97 leaves one pixel.
    EXPECT_TRUE(CutRuns(map, 5, 3, 24, 90, 50).empty());
    EXPECT_EQ(CutRuns(map, 5, 3, 24, 97, 50), (std::vector<Rect>{{96, 0, 1, 24}}));
}

}  // namespace
