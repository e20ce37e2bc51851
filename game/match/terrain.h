// Terrain: the cell codes of a stage map and their attribute bits, and the
// two movement resolvers that step a body through the current area pixel by
// pixel (the point queries are CStage members, stage.h).
//
// Body coordinates: x is the column, ground y the row of the foot point on
// the base plane, z the height above that ground line; the body is drawn on
// row y - z, and every map look-up for it uses that row. A floor pixel
// (x, r) of height v carries a body standing at ground y = r + v, z = v.
// Points outside the map read as solid and without floor, except the 240 rows
// above the top edge, which repeat row 0. Nothing here allocates.
#ifndef KS_GAME_MATCH_TERRAIN_H
#define KS_GAME_MATCH_TERRAIN_H

#include <cstdint>

class CStage;

// The attribute bit of each cell code (0-14); codes above 14 (a damaged map)
// read as solid.
enum CellAttr : uint32_t {
    CellSolid = 0x0001,         // 1: blocks always; everything outside the map
    CellSlow = 0x0002,          // 2: walking at half speed
    CellFace = 0x0004,          // 3: blocks walking; a face for airborne bodies
    CellLedge = 0x0008,         // 4: blocks walking; blocks or is a face by the ground line
    CellLadder = 0x0010,        // 5: a face in the air; blocks or stops walking
    CellOpen = 0x0020,          // 0: free; random items go only here
    CellStepRight = 0x0040,     // 6
    CellStepLeft = 0x0080,      // 7
    CellHazard = 0x0100,        // 8: an event cell
    CellGoal = 0x0200,          // 9: an event cell
    CellAutoWalk = 0x0400,      // 10: refused as a walking target except to +x
    CellSpring = 0x0800,        // 11
    CellHazardGround = 0x1000,  // 12
    CellWater = 0x2000,         // 13
    CellGoalGround = 0x4000,    // 14
};

// The bit of a cell code.
uint32_t cellAttrOfCode(uint32_t code);

constexpr uint32_t kWalkBlockMask = CellSolid | CellFace | CellLedge;  // + CellLadder when climbing is not allowed
constexpr uint32_t kWalkStopMask = 0x5BC0;                             // + CellLadder when climbing is allowed
constexpr uint32_t kEventMask = CellHazard | CellGoal;
// Rows above the map that repeat row 0.
constexpr int32_t kTerrainRowsAbove = 240;

// Walking: moves (x, y) by (dx, dy) along the major axis (x when |dx| > |dy|,
// else y), the minor one following a single-precision slope; z is left for
// the caller to re-base (CStage::GetHeight). A step onto a blocking cell is
// refused (the other axis may still move); true when the body stopped on a
// stop cell, false when the whole way was walked.
bool stageMovePoint(const CStage& stage, int32_t& x, int32_t& y, int32_t& z, int32_t dx, int32_t dy,
                    bool noClimb);

// Airborne movement and landing: moves the body by (dx, dy, dz) with floor
// its floor height (in-out); `steps` forced steps (each moves ground y and z
// together by +-1, the drawn row stays) come first. With eventStop the move
// ends on a hazard or goal cell. True when the body landed (it then stands on
// the floor of its drawn row: z = that height, -1 when there is none); never
// true while dz > 0.
bool stageMoveBody(const CStage& stage, int32_t& x, int32_t& y, int32_t& z, int32_t& floor, int32_t dx,
                   int32_t dy, int32_t dz, int32_t steps, bool eventStop);
bool stageMoveBody(const CStage& stage, int32_t& x, int32_t& y, int32_t& z, int32_t& floor, int32_t dx,
                   int32_t dy, int32_t dz, bool eventStop);

#endif
