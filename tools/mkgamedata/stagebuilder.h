// A builder of stage areas for the game data set and for tests that need
// small hand-drawn maps: cell codes and floor heights painted over
// rectangles of drawn pixels, start points, objects and spawns, written in
// the stage loader's file layouts (stages.cpp documents the layouts and the
// stages of the set).
#ifndef KS_TOOLS_MKGAMEDATA_STAGEBUILDER_H
#define KS_TOOLS_MKGAMEDATA_STAGEBUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkgamedata/gameset.h"
#include "tools/mkgamedata/lewriter.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {

// The floor height of a pixel without floor.
constexpr int32_t kNoFloor = 65535;

// A stage object: sprite position, line type (0 plain with a depth; 1-3 an
// occlusion line x1, y1 - x2, y2), blend mode, and the size of its picture.
struct StageObject {
    int32_t x, y, lineType, depth, x1, y1, x2, y2, blend, w, h;
};

// An item spawn: fixed at (x, y), or placed at random; kind 8 is random.
struct StageSpawn {
    bool fixed;
    int32_t x, y, kind;
};

class StageArea {
public:
    // Every pixel starts as code 3 (a face) without floor.
    StageArea(int32_t width, int32_t height);

    // Sets the code and the floor height (kNoFloor: none) of every drawn
    // pixel of the rectangle (clipped to the area).
    void Paint(const Rect& r, uint8_t code, int32_t height);
    // A raised platform over ground rows [groundTop, groundBottom) at columns
    // [x0, x1): its top drawn `height` rows higher, its front face (faceCode,
    // no floor) on the last `height` ground rows.
    void Platform(int32_t x0, int32_t x1, int32_t groundTop, int32_t groundBottom, int32_t height,
                  uint8_t faceCode);
    // Start slot j (0-3) at column x, map row y, facing 1 right or 0 left.
    void Start(int j, int32_t x, int32_t y, int32_t facing) { starts_[j] = {x, y, facing}; }
    void Add(const StageObject& o) { objects_.push_back(o); }
    void Add(const StageSpawn& s) { spawns_.push_back(s); }
    // Width of the layer tiles (512 unless set).
    void SetTileWidth(int32_t w) { tileW_ = w; }

    // The three files of the area.
    Bytes MapDat() const;
    Bytes MapHgt() const;
    Bytes PropDat() const;
    // The layer tiles: the terrain picture cut into tiles of the tile width,
    // in one row (the areas of the set are at most 512 rows high).
    std::vector<Picture> Layers() const;
    const std::vector<StageObject>& Objects() const { return objects_; }

private:
    struct StartPoint {
        int32_t x, y, facing;
    };
    bool Edge(int32_t x, int32_t y) const;

    int32_t w_, h_;
    std::vector<uint8_t> cells_;    // column-major: (x, y) at x * h_ + y
    std::vector<int32_t> heights_;  // the same order
    StartPoint starts_[4] = {};
    std::vector<StageObject> objects_;
    std::vector<StageSpawn> spawns_;
    int32_t tileW_ = 512;
};

// Writes the areas' files into "data/stage/<code>/": map<n>.dat, map<n>.hgt,
// prop<n>.dat, the layer tiles img<n>_<j>.png and the object pictures
// img<n>_spr<k>.png.
void PutStage(GameSet& set, const std::string& code, const std::vector<StageArea>& areas);

}  // namespace mkgd

#endif
