// Terrain queries and the two movement resolvers on small hand-drawn maps.
#include <gtest/gtest.h>

#include <limits>

#include "game/match/stage.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;

// A stage with one current area of w x h, every cell code 0 with floor 0.
class Map {
public:
    Map(uint32_t w, uint32_t h)
    {
        stage.areas.Create(1);
        stage.areaCount = 1;
        CStageArea& a = stage.areas[0];
        a.width = w;
        a.height = h;
        a.cells.Create(w * h);
        a.heights.Create(w * h);
        Fill(0, 0, w, h, 0, 0);
    }
    // Cells [x0, x0 + w) x [y0, y0 + h) get the code and the height.
    Map& Fill(int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t code, uint16_t height)
    {
        CStageArea& a = stage.areas[0];
        for (int32_t x = x0; x < x0 + w; ++x)
            for (int32_t y = y0; y < y0 + h; ++y) {
                a.cells[x * a.height + y] = code;
                a.heights[x * a.height + y] = height;
            }
        return *this;
    }
    CStage stage;
};

TEST(Terrain, CodesMapToTheirBits)
{
    const uint32_t bits[15] = {0x20, 0x1, 0x2, 0x4, 0x8, 0x10, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
    Map m(15, 1);
    for (uint8_t c = 0; c < 15; ++c)
        m.Fill(c, 0, 1, 1, c, 0);
    for (int32_t c = 0; c < 15; ++c)
        EXPECT_EQ(m.stage.GetCellAttr(c, 0, 0), bits[c]) << c;
    EXPECT_EQ(cellAttrOfCode(15), CellSolid);
    EXPECT_EQ(cellAttrOfCode(255), CellSolid);
}

TEST(Terrain, OutsideTheMapIsSolidExceptTheRowsAbove)
{
    Map m(4, 4);
    m.Fill(1, 0, 1, 1, 13, 0);
    EXPECT_EQ(m.stage.GetCellAttr(1, -1, 0), CellWater);    // row -1 reads row 0
    EXPECT_EQ(m.stage.GetCellAttr(1, 0, 240), CellWater);   // row -240 too
    EXPECT_EQ(m.stage.GetCellAttr(1, -241, 0), CellSolid);
    EXPECT_EQ(m.stage.GetCellAttr(1, 4, 0), CellSolid);
    EXPECT_EQ(m.stage.GetCellAttr(-1, 1, 0), CellSolid);
    EXPECT_EQ(m.stage.GetCellAttr(4, 1, 0), CellSolid);
    EXPECT_EQ(m.stage.GetCellAttr(1, 2, 2), CellWater);    // drawn row 0
    EXPECT_EQ(m.stage.GetFloorHeight(1, -1), -1);
    EXPECT_EQ(m.stage.GetFloorHeight(4, 0), -1);
    m.Fill(2, 2, 1, 1, 0, kNone);
    EXPECT_EQ(m.stage.GetFloorHeight(2, 2), -1);
    // Extreme positions never overflow a look-up.
    EXPECT_EQ(m.stage.GetCellAttr(1, INT32_MIN, INT32_MAX), CellSolid);
    EXPECT_EQ(m.stage.GetCellAttr(1, INT32_MAX, INT32_MIN), CellSolid);
}

TEST(Terrain, GroundLineLedgesAndFaces)
{
    Map m(4, 20);
    // Column 1: a ledge (code 4, no floor) on rows 2-5, floor of height 3 from row 6.
    m.Fill(1, 0, 1, 20, 0, 3).Fill(1, 2, 1, 4, 4, kNone);
    EXPECT_EQ(m.stage.FindGroundLine(1, 2, 0), 9);  // row 6 + 3
    EXPECT_TRUE(m.stage.IsBlocked(1, 2, 0));        // 2 < 9
    EXPECT_FALSE(m.stage.IsFace(1, 2, 0));
    EXPECT_FALSE(m.stage.IsBlocked(1, 12, 7));      // drawn row 5 (ledge), ground 12 >= 12
    EXPECT_TRUE(m.stage.IsFace(1, 12, 7));
    // Code 10 pixels are skipped by the ground search.
    m.Fill(1, 6, 1, 2, 10, 0);
    EXPECT_EQ(m.stage.FindGroundLine(1, 2, 0), 11);  // row 8 + 3
    // No floor below at all: the ground line is the map's height, and the
    // ledge blocks every body on the map.
    m.Fill(2, 0, 1, 20, 4, kNone);
    EXPECT_EQ(m.stage.FindGroundLine(2, 0, 0), 20);
    EXPECT_TRUE(m.stage.IsBlocked(2, 19, 0));
    // Faces are codes 3 and 5; solid blocks.
    m.Fill(3, 0, 1, 1, 3, 0).Fill(3, 1, 1, 1, 5, 0).Fill(3, 2, 1, 1, 1, 0);
    EXPECT_TRUE(m.stage.IsFace(3, 0, 0));
    EXPECT_TRUE(m.stage.IsFace(3, 1, 0));
    EXPECT_FALSE(m.stage.IsFace(3, 2, 0));
    EXPECT_TRUE(m.stage.IsBlocked(3, 2, 0));
    EXPECT_TRUE(m.stage.IsBlocked(-1, 0, 0));
}

TEST(Terrain, WalkingMasks)
{
    Map m(8, 1);
    const struct {
        uint8_t code;
        bool blocked, blockedNoClimb, stop, stopNoClimb;
    } rows[] = {
        {0, false, false, false, false}, {1, true, true, false, false},   {3, true, true, false, false},
        {4, true, true, false, false},   {5, false, true, true, false},   {6, false, false, true, true},
        {8, false, false, true, true},   {13, false, false, false, false},
    };
    for (int i = 0; i < 8; ++i)
        m.Fill(i, 0, 1, 1, rows[i].code, 0);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(static_cast<int>(rows[i].code));
        EXPECT_EQ(m.stage.IsWalkBlocked(i, 0, 0, false), rows[i].blocked);
        EXPECT_EQ(m.stage.IsWalkBlocked(i, 0, 0, true), rows[i].blockedNoClimb);
        EXPECT_EQ(m.stage.IsStopCell(i, 0, 0, false), rows[i].stop);
        EXPECT_EQ(m.stage.IsStopCell(i, 0, 0, true), rows[i].stopNoClimb);
    }
}

TEST(Terrain, HeightsAndPlacement)
{
    Map m(4, 20);
    m.Fill(1, 10, 1, 1, 0, 6);
    int32_t y = 16, z = 6;  // drawn on row 10
    m.stage.GetHeight(1, y, z);
    EXPECT_EQ(z, 6);
    EXPECT_EQ(y, 16);
    y = 10;
    m.stage.PlaceOnGround(1, y, z);
    EXPECT_EQ(z, 6);
    EXPECT_EQ(y, 16);
    m.Fill(2, 5, 1, 1, 0, kNone);
    y = 7, z = 2;  // drawn on row 5, which has no floor
    m.stage.GetHeight(2, y, z);
    EXPECT_EQ(z, -1);
    EXPECT_EQ(y, 4);
}

TEST(Terrain, OutOfBounds)
{
    Map m(4, 4);
    m.stage.stageType = 1;
    m.stage.scrollX = -100;
    EXPECT_FALSE(m.stage.IsOutOfBounds(50, 0));
    EXPECT_TRUE(m.stage.IsOutOfBounds(49, 0));
    m.stage.stageType = 4;
    EXPECT_FALSE(m.stage.IsOutOfBounds(-1000, 0));
}

TEST(Terrain, OcclusionLines)
{
    Map m(4, 4);
    CStageArea& a = m.stage.areas[0];
    a.objects.Create(3);
    a.objectCount = 3;
    CStageObject& o = a.objects[0];  // type 3 from (20, 10) to (100, 50)
    o.lineType = 3, o.x1 = 20, o.y1 = 10, o.x2 = 100, o.y2 = 50, o.slope = 0.5f, o.intercept = 0;
    EXPECT_TRUE(m.stage.TestBoundary(0, 10, 5));
    EXPECT_FALSE(m.stage.TestBoundary(0, 60, 31));
    EXPECT_TRUE(m.stage.TestBoundary(0, 60, 30));
    EXPECT_TRUE(m.stage.TestBoundary(0, 120, 50));
    EXPECT_FALSE(m.stage.TestBoundary(0, 120, 51));
    CStageObject& left = a.objects[1];  // type 1: x = 0.25 y + 135
    left.lineType = 1, left.slope = 0.25f, left.intercept = 135;
    EXPECT_TRUE(m.stage.TestBoundary(1, 210, 300));
    EXPECT_FALSE(m.stage.TestBoundary(1, 211, 300));
    left.lineType = 2;
    EXPECT_TRUE(m.stage.TestBoundary(1, 210, 300));
    EXPECT_FALSE(m.stage.TestBoundary(1, 209, 300));
    // A degenerate line (y1 = y2: an infinite slope) rounds to the integer
    // indefinite value, deterministically.
    CStageObject& flat = a.objects[2];
    flat.lineType = 1, flat.slope = std::numeric_limits<float>::infinity(), flat.intercept = -flat.slope;
    EXPECT_TRUE(m.stage.TestBoundary(2, INT32_MIN, 300));
    EXPECT_FALSE(m.stage.TestBoundary(2, 0, 300));
    EXPECT_FALSE(m.stage.TestBoundary(5, 0, 0));  // no such object
}

TEST(Terrain, WalkingFollowsTheMajorAxis)
{
    Map m(40, 40);
    int32_t x = 10, y = 10, z = 0;
    EXPECT_FALSE(stageMovePoint(m.stage, x, y, z, 4, 2, false));
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 12);
    // A tie walks along y; the path still ends on the target.
    x = 10, y = 10;
    EXPECT_FALSE(stageMovePoint(m.stage, x, y, z, -5, 5, false));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 15);
    EXPECT_FALSE(stageMovePoint(m.stage, x, y, z, 0, 0, false));
    // A wall stops x; y goes on.
    m.Fill(12, 0, 1, 40, 1, 0);
    x = 10, y = 10;
    EXPECT_FALSE(stageMovePoint(m.stage, x, y, z, 6, 3, false));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 13);
    // A stop cell ends the walk on it.
    m.Fill(5, 20, 1, 1, 9, 0);
    x = 2, y = 20;
    EXPECT_TRUE(stageMovePoint(m.stage, x, y, z, 6, 0, false));
    EXPECT_EQ(x, 5);
}

TEST(Terrain, WalkingOntoAutoWalkCells)
{
    Map m(20, 20);
    m.Fill(5, 5, 1, 1, 10, 0);
    int32_t x = 4, y = 5, z = 0;
    EXPECT_FALSE(stageMovePoint(m.stage, x, y, z, 1, 0, false));  // to +x: taken
    EXPECT_EQ(x, 5);
    x = 6;
    EXPECT_FALSE(stageMovePoint(m.stage, x, y, z, -1, 0, false));  // to -x: refused
    EXPECT_EQ(x, 6);
    x = 5, y = 4;
    EXPECT_FALSE(stageMovePoint(m.stage, x, y, z, 0, 1, false));  // along y: refused
    EXPECT_EQ(y, 4);
}

TEST(Terrain, LandingOnSolidBelowTheDrawnRow)
{
    Map m(10, 20);
    m.Fill(3, 0, 1, 20, 0, 2).Fill(3, 11, 1, 1, 1, kNone);
    int32_t x = 3, y = 15, z = 5, floor = 0;  // drawn on row 10, solid row 11 below
    EXPECT_TRUE(stageMoveBody(m.stage, x, y, z, floor, 0, 0, -3, true));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(z, 2);       // the floor height of row 10
    EXPECT_EQ(y, 12);      // row 10 + 2
}

TEST(Terrain, ForcedStepsKeepTheDrawnRow)
{
    Map m(10, 80);
    int32_t x = 3, y = 40, z = 0, floor = 0;
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 0, 0, 1, 24, true));
    EXPECT_EQ(y, 64);
    EXPECT_EQ(z, 25);  // 24 forced steps, then the one step up
    // A refused Y step keeps z too.
    m.Fill(3, 41, 1, 1, 1, kNone);
    x = 3, y = 40, z = 0, floor = 0;
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 0, 0, 1, 24, true));
    EXPECT_EQ(y, 40);
    EXPECT_EQ(z, 1);
    // dz > 0 never lands, even with solid right below.
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 0, 0, 2, true));
}

TEST(Terrain, ClimbingOntoAFace)
{
    // Column 5: floor of height 10 on rows 0-289, faces (code 3) on rows
    // 290-299, floor 0 from row 300.
    Map m(10, 400);
    m.Fill(5, 0, 1, 290, 0, 10).Fill(5, 290, 1, 10, 3, kNone);
    int32_t x = 5, y = 300, z = 10, floor = 0;
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 0, -1, 0, true));
    EXPECT_EQ(y, 300);  // 0 + 10 is not below 10: refused
    EXPECT_EQ(floor, 0);
    z = 11;
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 0, -1, 0, true));
    EXPECT_EQ(y, 299);
    EXPECT_EQ(floor, 10);  // the floor on top of the face
}

TEST(Terrain, LeavingTheTopOfAFaceLosesTheFloor)
{
    Map m(10, 100);
    // Column 5: floor of height 10 on rows 0-39, faces on rows 40-49, floor 0 below.
    m.Fill(5, 0, 1, 40, 0, 10).Fill(5, 40, 1, 10, 3, kNone);
    int32_t x = 5, y = 49, z = 20, floor = 10;  // drawn on row 29, above the top's front edge
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 0, 1, 0, true));
    EXPECT_EQ(y, 50);
    EXPECT_EQ(floor, -1);
}

TEST(Terrain, EventCellsStopAirborneBodies)
{
    Map m(20, 20);
    m.Fill(8, 0, 1, 20, 8, 0);
    int32_t x = 2, y = 10, z = 3, floor = 0;
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 10, 0, 0, true));
    EXPECT_EQ(x, 8);
    x = 2;
    EXPECT_FALSE(stageMoveBody(m.stage, x, y, z, floor, 10, 0, 0, false));
    EXPECT_EQ(x, 12);
}

}  // namespace
