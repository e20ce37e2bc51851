// The stage of a match: its areas with their attribute and floor-height maps,
// background layers, stage objects, start points and item spawns, the loader
// that reads them, and the terrain queries every moving body asks.
//
// Files of area n, in the stage's folder "data/stage/<code>" (every number a
// little-endian int32 read through the host's number reader):
//   "map<n>.dat"   width, height, then width x height cell codes (low 8 bits)
//                  for x = 0..width-1 (outer), y = 0..height-1 (inner);
//   "map<n>.hgt"   width x height floor heights in the same order (low 16
//                  bits; 0xFFFF, also written as -1, means no floor);
//   "prop<n>.dat"  four start points (x, map row, facing 0 left / 1 right);
//                  the object count, per object x, y, lineType, then depth
//                  (type 0) or x1, y1, x2, y2 (types 1-3), then blend; the
//                  spawn count, per spawn the fixed flag, x and y when fixed,
//                  and the item kind (the first 16 are kept, the rest read and
//                  dropped);
//   "img<n>_<j>"   background layer images (the count ends at the first
//                  missing one), tiled left to right in rows;
//   "img<n>_spr<k>" the picture of object k.
// The areas of a stage are map0.dat, map1.dat, ... up to the first missing one.
//
// Refusals: every failure is fatal through the game's error path (sysfatal.h)
// and loses nothing. A stage without the map file of the area asked for, or a
// stage type other than 1-4: "ファイル \"<map file>\" が開けません。". A map size
// outside 1..16384 on either axis or above 2^24 cells, a map or height file
// shorter than its size says, an object or spawn count that is negative or
// larger than the bytes left can hold, and every short read:
// "ファイルから読み込めません。". All of it is checked before anything is sized.
//
// Maps are column-major: the cell of (x, row) is at x * height + row. Only the
// current area keeps its maps and images; the others keep their sizes, start
// points, objects and spawns.
#ifndef KS_GAME_MATCH_STAGE_H
#define KS_GAME_MATCH_STAGE_H

#include <cstdint>

#include "base/drefptr.h"
#include "game/frame/holders.h"
#include "game/match/stagedecor.h"
#include "game/match/terrain.h"

class CMatch;

// Map limits: a side of at most 16384 pixels and at most 2^24 cells.
constexpr int32_t kStageMaxSide = 16384;
constexpr int64_t kStageMaxCells = int64_t(1) << 24;
constexpr int kStageMaxSpawns = 16;
// lastRootX / lastRootY before the layers were first placed.
constexpr int32_t kStageRootUnplaced = 3840;
// The sprite level of stage objects.
constexpr int32_t kStageObjectLevel = 79;

// A row of the stage-type table.
struct StageTypeRow {
    int32_t id;
    const char* code;  // folder under "data/stage/"
    int32_t bgmId;
};
// The row of a stage type; the end row (id 5, empty code, BGM 0) for any
// other type.
const StageTypeRow& stageTypeRow(int32_t stageType);

struct CStageLayer {
    CImageRef image;
    int32_t x = 0, y = 0;  // place of the tile in the area
    int32_t width = 0, height = 0;  // of the image, while it is loaded
    CSpriteRef sprite;     // only while the layer is in view
};

struct CStageObject {
    CImageRef image;
    int32_t x = 0, y = 0;   // sprite position in the area
    int32_t lineType = 0;   // 0 plain; 1, 2, 3 with an occlusion line
    int32_t blend = 0;
    int32_t depth = 0;      // sort depth: from the file for type 0, else min(y1, y2)
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line end points, x1 <= x2
    float slope = 0, intercept = 0;           // type 3: y = slope x + c; types 1, 2: x = slope y + c
    CSpriteRef sprite;
};

struct CItemSpawn {
    bool fixed = false;
    int32_t x = 0, y = 0;
    int32_t kind = 0;
};

struct CStageArea {
    uint32_t width = 0, height = 0;
    kevra::DRefPtr<uint8_t> cells;     // width x height codes; only while current
    kevra::DRefPtr<uint16_t> heights;  // floor heights, 0xFFFF none; only while current
    bool hasOpenCell = false;          // some cell is code 0 (set with the cells)
    uint32_t layerCount = 0;
    kevra::DRefPtr<CStageLayer> layers;
    uint32_t objectCount = 0;
    kevra::DRefPtr<CStageObject> objects;
    struct {
        int32_t x, y;
    } start[4] = {};
    int32_t startFacing[4] = {};
    CItemSpawn spawns[kStageMaxSpawns];
    uint32_t spawnCount = 0;
};

class CStage {
public:
    CStage() = default;
    ~CStage();
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    // Reads the whole stage of the type and makes firstArea current.
    void Load(int32_t stageType, int32_t firstArea, CMatch* match);
    // Makes area n current: loads its maps and images, drops the other
    // areas' ones, places its object sprites and its spawns.
    void LoadArea(int32_t n);
    // Releases every area (area count 0).
    void ReleaseAreas();

    // The current area, or null before a load.
    const CStageArea* Current() const;
    CStageArea* Current();

    // --- Terrain queries on the current area (terrain.cpp) ---
    // x, ground y and height z of a body; the map row looked up is y - z.
    uint32_t GetCellAttr(int32_t x, int32_t y, int32_t z) const;
    // The height at (x, row); -1 outside the map or without floor.
    int32_t GetFloorHeight(int32_t x, int32_t row) const;
    // Down from row max(0, y - z): the ground line r + v of the first row with
    // a floor whose cell is not code 10; the map height when none is found.
    int32_t FindGroundLine(int32_t x, int32_t y, int32_t z) const;
    bool IsBlocked(int32_t x, int32_t y, int32_t z) const;
    bool IsFace(int32_t x, int32_t y, int32_t z) const;
    bool IsEventCell(int32_t x, int32_t y, int32_t z) const;
    bool IsAutoWalkCell(int32_t x, int32_t y, int32_t z) const;
    bool IsWalkBlocked(int32_t x, int32_t y, int32_t z, bool noClimb) const;
    bool IsStopCell(int32_t x, int32_t y, int32_t z, bool noClimb) const;
    // Puts a body onto the floor of the row it is drawn on (y, z in-out).
    void GetHeight(int32_t x, int32_t& y, int32_t& z) const;
    // Puts a body onto the floor of map row y (y in-out, z out).
    void PlaceOnGround(int32_t x, int32_t& y, int32_t& z) const;
    // Whether a point (x, drawn row) has left the view for good.
    bool IsOutOfBounds(int32_t x, int32_t row) const;
    // Whether (x, y) lies on the hidden side of object k's occlusion line.
    bool TestBoundary(int32_t k, int32_t x, int32_t y) const;

    // --- Stage decorations and per-frame steps (stagedecor.cpp) ---
    // Adds an item of the kind on a random open cell; the slot or -1 (also,
    // without drawing anything, in an area that has no open cell).
    int32_t PlaceRandomItem(int32_t kind, int32_t flag);
    // The fall-out check of an updated frame: a playing character more than
    // 50 pixels left of the view (race area 6: more than 100 below it) fell.
    void Update();
    // The stage-specific step of an updated frame (decorations, item drops).
    void StepDecor();
    // The layers in view get new sprites (in layer order), the others lose
    // theirs (only when the view moved since the last call).
    void Draw();
    // Shows the hidden object of race area 4 whose rectangle holds (x, y - z).
    void RevealObjectAt(int32_t x, int32_t y, int32_t z);
    void HideObjects();
    void SetObjectLevel(int32_t k, int32_t level);

    // --- Camera (camera.cpp) ---
    // The scroll after the leading character (race) or the players' centre
    // (battle); sets the match's scroll.
    void UpdateCamera();
    void UpdateBattleCamera();

    CMatch* owner = nullptr;
    int32_t stageType = 0;
    int32_t bgmId = 0;
    uint32_t areaCount = 0;
    kevra::DRefPtr<CStageArea> areas;
    int32_t currentArea = 0;
    int32_t lastRootX = kStageRootUnplaced, lastRootY = kStageRootUnplaced;
    int32_t scrollX = 0, scrollY = 0;
    CStageDecor decor;

private:
    void ReadSize(int32_t n, CStageArea& area);
    void ReadProps(int32_t n, CStageArea& area);
    void LoadMaps(int32_t n, CStageArea& area);
    void LoadImages(int32_t n, CStageArea& area);
    void DropMapsAndImages(CStageArea& area);

    char folder_[261] = {};
};

#endif
