// Terrain queries on the current stage area and the two movement resolvers.
// Rows are computed in 64 bits, so no body position can overflow a look-up.
#include "game/match/terrain.h"

#include <cstdlib>

#include "base/dmath.h"
#include "game/match/stage.h"

namespace {

constexpr uint32_t kNoFloor = 0xFFFF;

// The cell code at (x, row), or -1 outside the map (rows -240..-1 read row 0).
int32_t CodeAt(const CStageArea* area, int64_t x, int64_t row)
{
    // A cell is read only for x in [0, width) and row in [-240, height); rows above the top edge
    // clamp to row 0. Cells are stored column by column at index x * height + row, so with height
    // 4 the cell (2, 1) is entry 9.
    if (!area || !area->cells || x < 0 || x >= area->width || row < -kTerrainRowsAbove || row >= area->height)
        return -1;
    if (row < 0)
        row = 0;
    return area->cells[static_cast<size_t>(x) * area->height + static_cast<size_t>(row)];
}

// Unlike CodeAt there are no rows above the map here: a negative row has no floor, and neither
// does any point off the map.
int32_t HeightAt(const CStageArea* area, int64_t x, int64_t row)
{
    if (!area || !area->heights || x < 0 || x >= area->width || row < 0 || row >= area->height)
        return -1;
    const uint16_t v = area->heights[static_cast<size_t>(x) * area->height + static_cast<size_t>(row)];
    // The stored sentinel becomes -1, so callers treat any v >= 0 as a floor, including height 0.
    return v == kNoFloor ? -1 : v;
}

bool IsLedgeLike(uint32_t attr) { return attr == CellLedge || attr == CellAutoWalk; }

// Saturates a row sum computed in 64 bits, so a ground y written back to an int32_t stops at the
// limit instead of wrapping.
int32_t ClampRow(int64_t row)
{
    return row < INT32_MIN ? INT32_MIN : row > INT32_MAX ? INT32_MAX : static_cast<int32_t>(row);
}

// The minor-axis target of step t: the product rounded to single precision,
// then to the nearest integer, halves to even.
int32_t Scaled(int32_t t, float slope) { return kevra::DRoundToInt(static_cast<float>(t) * slope); }

// Widening before taking the magnitude keeps INT32_MIN from overflowing.
int64_t Abs(int32_t v) { return std::llabs(static_cast<long long>(v)); }

// Whether progress t has passed the major delta in the direction s.
bool Passed(int64_t t, int32_t delta, int32_t s) { return s > 0 ? t > delta : t < delta; }

}  // namespace

uint32_t cellAttrOfCode(uint32_t code)
{
    // Indexed by cell code, so the order follows the codes, not the bit values: code 0 is CellOpen
    // (0x0020).
    static const uint32_t kBits[15] = {CellOpen,      CellSolid,      CellSlow,   CellFace,       CellLedge,
                                       CellLadder,    CellStepRight,  CellStepLeft, CellHazard,   CellGoal,
                                       CellAutoWalk,  CellSpring,     CellHazardGround, CellWater, CellGoalGround};
    return code < 15 ? kBits[code] : CellSolid;
}

uint32_t CStage::GetCellAttr(int32_t x, int32_t y, int32_t z) const
{
    // The look-up uses the drawn row y - z, computed in 64 bits. Anything off the map reads as
    // CellSolid.
    const int32_t code = CodeAt(Current(), x, int64_t(y) - z);
    return code < 0 ? CellSolid : cellAttrOfCode(static_cast<uint32_t>(code));
}

int32_t CStage::GetFloorHeight(int32_t x, int32_t row) const { return HeightAt(Current(), x, row); }

// Scans down from the drawn row, or from row 0 when that is above the map, for the first floor
// pixel. It returns the ground y of a body standing there, r + v: a floor of height 3 on row 7
// gives 10.
int32_t CStage::FindGroundLine(int32_t x, int32_t y, int32_t z) const
{
    const CStageArea* area = Current();
    if (!area)
        return 0;
    const int64_t last = area->height;
    for (int64_t r = int64_t(y) - z < 0 ? 0 : int64_t(y) - z; r < last; ++r) {
        const int32_t v = HeightAt(area, x, r);
        // Code 10 maps to CellAutoWalk in kBits, so floors on those cells are passed over.
        if (v >= 0 && CodeAt(area, x, r) != 10)
            return ClampRow(r + v);
    }
    // No floor below: a ground line under the map.
    return static_cast<int32_t>(area->height);
}

bool CStage::IsBlocked(int32_t x, int32_t y, int32_t z) const
{
    // For ledge and auto-walk cells, exactly one of IsBlocked and IsFace holds. They block a body
    // above the ground line (smaller y) and are a face at or below it.
    const uint32_t attr = GetCellAttr(x, y, z);
    if (IsLedgeLike(attr))
        return y < FindGroundLine(x, y, z);
    return attr == CellSolid;
}

bool CStage::IsFace(int32_t x, int32_t y, int32_t z) const
{
    const uint32_t attr = GetCellAttr(x, y, z);
    if (IsLedgeLike(attr))
        return y >= FindGroundLine(x, y, z);
    return (attr & (CellFace | CellLadder)) != 0;
}

bool CStage::IsEventCell(int32_t x, int32_t y, int32_t z) const { return (GetCellAttr(x, y, z) & kEventMask) != 0; }

bool CStage::IsAutoWalkCell(int32_t x, int32_t y, int32_t z) const { return GetCellAttr(x, y, z) == CellAutoWalk; }

bool CStage::IsWalkBlocked(int32_t x, int32_t y, int32_t z, bool noClimb) const
{
    // Ladders join the block mask only with noClimb. IsStopCell adds them only without it, so a
    // walk can never cross a ladder cell.
    return (GetCellAttr(x, y, z) & (kWalkBlockMask | (noClimb ? CellLadder : 0u))) != 0;
}

bool CStage::IsStopCell(int32_t x, int32_t y, int32_t z, bool noClimb) const
{
    return (GetCellAttr(x, y, z) & (kWalkStopMask | (noClimb ? 0u : CellLadder))) != 0;
}

// Re-bases from the drawn row. With y 50 and z 10 (row 40) and a floor of 6 there, the result is z
// 6 and y 46; with no floor it is z -1 and y 39. Either way the drawn row stays 40.
void CStage::GetHeight(int32_t x, int32_t& y, int32_t& z) const
{
    const int64_t base = int64_t(y) - z;
    z = HeightAt(Current(), x, base);
    y = ClampRow(base + z);
}

// Uses y itself as the row, not y - z: y 40 on a floor of 6 becomes z 6, y 46.
void CStage::PlaceOnGround(int32_t x, int32_t& y, int32_t& z) const
{
    z = GetFloorHeight(x, y);
    y = ClampRow(int64_t(y) + z);
}

// Stage type 4 never goes out. Type 1 area 6 also goes out when row - 100 passes 480 - scrollY
// (with scrollY 0, row 581). Otherwise x is out when it is below -50 - scrollX.
bool CStage::IsOutOfBounds(int32_t x, int32_t row) const
{
    if (stageType == 4)
        return false;
    if (stageType == 1 && currentArea == 6 && int64_t(row) - 100 > 480 - int64_t(scrollY))
        return true;
    return int64_t(x) < -50 - int64_t(scrollX);
}

// An index outside the area's objects, or an unknown line type, gives false. Types 1 and 2 test
// which side of the line x = slope * y + intercept the point lies on. Type 3 holds y to y1 left of
// x1, to y2 right of x2, and to the rounded line between.
bool CStage::TestBoundary(int32_t k, int32_t x, int32_t y) const
{
    const CStageArea* area = Current();
    if (!area || k < 0 || static_cast<uint32_t>(k) >= area->objectCount)
        return false;
    const CStageObject& o = area->objects[k];
    switch (o.lineType) {
    case 1:
        return x <= kevra::DRoundToInt(static_cast<float>(y) * o.slope + o.intercept);
    case 2:
        return x >= kevra::DRoundToInt(static_cast<float>(y) * o.slope + o.intercept);
    case 3:
        if (x <= o.x1)
            return y <= o.y1;
        if (x >= o.x2)
            return y <= o.y2;
        return y <= kevra::DRoundToInt(static_cast<float>(x) * o.slope + o.intercept);
    default:
        return false;
    }
}

bool stageMovePoint(const CStage& stage, int32_t& x, int32_t& y, int32_t& z, int32_t dx, int32_t dy,
                    bool noClimb)
{
    if (dx == 0 && dy == 0)
        return false;
    // |dx| == |dy| walks along y.
    const bool alongX = Abs(dx) > Abs(dy);
    const int32_t major = alongX ? dx : dy;
    // The slope's magnitude is at most 1, since the major delta is the larger one.
    const float slope = static_cast<float>(alongX ? dy : dx) / static_cast<float>(major);
    const int32_t s = major > 0 ? 1 : -1;
    int32_t progress = 0, minor = 0;
    for (;;) {
        const int64_t t = int64_t(progress) + s;
        if (Passed(t, major, s))
            return false;
        // With dx 3 and dy 1 the targets are 0, 1 and 1, so y steps at t = 2.
        const int32_t target = Scaled(static_cast<int32_t>(t), slope);
        const int32_t sx = alongX ? s : target - minor;
        const int32_t sy = alongX ? target - minor : s;
        // Progress advances even when a step is refused. A blocked body therefore still ends after
        // |major| iterations, and the refused pixels are simply lost.
        progress = static_cast<int32_t>(t);
        minor = target;
        if (sx != 0) {
            const bool refused = stage.IsWalkBlocked(x + sx, y, z, noClimb) ||
                                 (sx < 0 && stage.GetCellAttr(x - 1, y, z) == CellAutoWalk);
            if (!refused)
                x += sx;
            // A stop cell reached by the x step ends the walk before the y step of the same
            // iteration.
            if (stage.IsStopCell(x, y, z, noClimb))
                return true;
        }
        if (sy != 0) {
            const bool refused =
                stage.IsWalkBlocked(x, y + sy, z, noClimb) || stage.GetCellAttr(x, y + sy, z) == CellAutoWalk;
            if (!refused)
                y += sy;
        }
        if (stage.IsStopCell(x, y, z, noClimb))
            return true;
    }
}

bool stageMoveBody(const CStage& stage, int32_t& x, int32_t& y, int32_t& z, int32_t& floor, int32_t dx,
                   int32_t dy, int32_t dz, int32_t steps, bool eventStop)
{
    if (dx == 0 && dy == 0 && dz == 0)
        return false;
    // Each move is tested at the body's drawn row (y - z) and at its floor's row (y - floor), and
    // must be clear at both.
    auto B = [&stage](int32_t bx, int32_t by, int32_t bz) { return stage.IsBlocked(bx, by, bz); };
    auto F = [&stage](int32_t fx, int32_t fy, int32_t fz) { return stage.IsFace(fx, fy, fz); };
    auto Event = [&] { return eventStop && stage.IsEventCell(x, y, floor); };

    // Axis 0 x, 1 y, 2 z; ties go to y over x and to z over both.
    const int32_t delta[3] = {dx, dy, dz};
    // The major delta is never 0 here, since not all three deltas are 0. For (0, 0, -5) the axis
    // is z.
    const int axis = (Abs(dx) > Abs(dy) && Abs(dx) > Abs(dz)) ? 0 : (Abs(dy) > Abs(dz) ? 1 : 2);
    const int32_t major = delta[axis];
    const int32_t s = major > 0 ? 1 : -1;
    float slope[3];
    for (int a = 0; a < 3; ++a)
        slope[a] = static_cast<float>(delta[a]) / static_cast<float>(major);
    int32_t progress[3] = {0, 0, 0};

    for (;;) {
        int32_t sx = 0, sy = 0, sz = 0;
        // Forced steps count steps down to 0 and never advance the major-axis progress, so they
        // add |steps| iterations before the normal walk.
        const bool forced = steps != 0;
        if (forced) {
            sy = sz = steps > 0 ? 1 : -1;
            steps -= sy;
        } else {
            const int64_t t = int64_t(progress[axis]) + s;
            if (Passed(t, major, s))
                break;
            int32_t step[3];
            for (int a = 0; a < 3; ++a) {
                const int32_t target = a == axis ? static_cast<int32_t>(t) : Scaled(static_cast<int32_t>(t), slope[a]);
                step[a] = target - progress[a];
                progress[a] = target;
            }
            sx = step[0], sy = step[1], sz = step[2];
            if (sx != 0) {
                if (!B(x + sx, y, z) && !B(x + sx, y, floor))
                    x += sx;
                if (Event())
                    break;
            }
        }
        bool yRefused = false;
        if (sy != 0) {
            const int32_t y0 = y;
            // Moving to the back while a face stands right behind the floor row: count its k face
            // rows. With y0 100, floor 0 and rows 99 to 97 faces, k is 3. If floor + k is below z
            // the body climbs, and the floor is re-read at row 96. Otherwise the step is refused.
            if (B(x, y0 + sy, z) || B(x, y0 + sy, floor)) {
                yRefused = true;
            } else if (sy < 0 && F(x, y0 - 1, floor)) {
                // In front of a face: climb onto its top when the body is above it.
                int32_t k = 0;
                while (F(x, ClampRow(int64_t(y0) - 1 - k), floor))
                    ++k;
                if (int64_t(floor) + k < z && !B(x, y0 - 1, floor))
                    floor = stage.GetFloorHeight(x, ClampRow(int64_t(y0) - floor - k - 1));
                else
                    yRefused = true;
            } else if (sy > 0 && !F(x, y0, floor) && F(x, y0 + 1, floor)) {
                // Leaving the top of a face towards the front: the floor is lost.
                // Each look-up uses the floor the one before left; the rows
                // grow with w, so the walk ends below the map at the latest.
                int64_t w = 0;
                do
                    floor = stage.GetFloorHeight(x, ClampRow(int64_t(y0) - floor + ++w));
                while (floor != -1);
            }
            if (!yRefused)
                y += sy;
            if (Event())
                break;
        }
        // During a forced step whose y was refused, z stays as well. The drawn row y - z would
        // otherwise shift.
        if (sz != 0 && !(forced && yRefused)) {
            bool refused;
            // Rising stops only at a blocked cell. Sinking also stops at or below the floor,
            // unless the point is a face.
            if (sz > 0)
                refused = B(x, y, z + sz);
            else
                refused = (z <= floor && !F(x, y, z)) || B(x, y, z + sz);
            if (!refused)
                z += sz;
        }
        if (Event())
            break;
    }

    // A rising move never lands, whatever it hit.
    if (dz > 0)
        return false;
    // Landing is the same condition that refused sinking. The body is then re-based onto the floor
    // of its drawn row, as in CStage::GetHeight.
    if ((z <= floor && !F(x, y, z)) || B(x, y, z - 1)) {
        const int64_t base = int64_t(y) - z;
        z = stage.GetFloorHeight(x, ClampRow(base));
        y = ClampRow(base + z);
        return true;
    }
    return false;
}

bool stageMoveBody(const CStage& stage, int32_t& x, int32_t& y, int32_t& z, int32_t& floor, int32_t dx,
                   int32_t dy, int32_t dz, bool eventStop)
{
    // The move with no forced steps.
    return stageMoveBody(stage, x, y, z, floor, dx, dy, dz, 0, eventStop);
}
