// The three stages: the race "ta", the sandbox "sc" and the battle arena "bt".
//
// Files of area n in "data/stage/<code>/", every number a little-endian int32:
//   "map<n>.dat": width, height, then width x height cell codes 0-14,
//     x outer, y inner (the cell of (x, y) is value 2 + x * height + y);
//   "map<n>.hgt": width x height floor heights in the same order, 65535 for a
//     pixel without floor;
//   "prop<n>.dat": four start points (x, map row y, facing 1 right / 0 left);
//     the object count and per object x, y, lineType, then depth (type 0) or
//     x1, y1, x2, y2 (types 1-3), then blend; the spawn count and per spawn
//     the fixed flag, x and y when fixed, and the item kind (8 = random).
//   "img<n>_<j>.png": the background layers, tiles placed left to right in
//     rows; each shows the area's terrain, one colour per cell code (code 0
//     light grey, 1 black, 3 dark blue-grey, others PartColour(code)), floor
//     with a height lighter by the height, every region (same code and
//     height) framed by a 1-pixel border of its colour at half intensity;
//   "img<n>_spr<k>.png": the picture of object k, a block of PartColour(50 + k).
// A floor pixel (x, r) of height v carries a body standing at ground row
// r + v and height v, drawn at row r (the raised platforms below).
//
// Race "ta" (stage type 1): 13 areas of 400 x 400, drawn rows 0-239 code 3
// (faces, no floor), rows 240-399 code 0 floor of height 0, and a goal
// column (code 9) at x 384-399 that ends every area; area 3's floor starts
// at row 268, with goal cells on rows 268-275 for x 311-383 (the CPU at
// x >= 311 walks Up into them). Start points (20, 280), (26, 310), (33, 340),
// (40, 370) facing right (area 3: rows 308, 338, 368, 398). Area 0: a
// type-1 occlusion object (sprite at (200, 240), line (210, 300)-(230, 380)),
// a fixed spawn of kind 0 at (100, 300) and a random spawn; two layer tiles
// (256 and 144 wide). Area 1: a plain object of depth 320. Area 2: a type-3
// object with the line (100, 300)-(20, 260) (stored swapped). Area 4: six
// hidden objects at the reveal rectangles and spring cells (code 11) at
// x 151-156, rows 259-287 (the first rectangle). Area 5: a type-2 object.
// Decoration pictures: "img7_spr0" 64 x 64, "img8_spr0" 64 x 64,
// "img8_spr1"-"img8_spr3" 512 x 64, "img10_spr0", "img10_spr1" 512 x 240.
//
// Sandbox "sc" (stage type 2), every cell code:
//   area 0, 400 x 400 (floor rows 240-399): feature strips on rows 250-289:
//     x 20-59 slow (2), 80-99 spring (11), 120-159 water (13), 180-199
//     hazard (8), 220-239 ground hazard (12), 260-279 ground goal (14),
//     300-339 auto-walk (10, floor 0), 360-379 goal (9); a solid pillar
//     (1) at x 40-79, rows 340-379;
//   area 1, 400 x 400: a platform of height 40 over ground rows 280-319 at
//     x 40-119 (top drawn on rows 240-279, its front face rows 280-319 code 3
//     with a ladder (5) at x 70-89); a ledge platform of height 24 at
//     x 160-239 (top rows 240-275, front rows 276-299 code 4); a raised step
//     of height 24 at x 280-339 (top rows 240-375, front rows 376-399 code 3)
//     with step-right cells (6) at x 276-279 and step-left cells (7) at
//     x 340-343 on rows 264-399;
//   area 2, 1280 x 480: floor rows 240-479, goal column x 1264-1279, three
//     random spawns, three layer tiles of 512 (camera and fall-out tests).
//
// Battle "bt" (stage type 4): one area of 640 x 480: rows 0-199 code 3, floor
// rows 200-439, rows 440-479 solid; hazard cells (8) in the 16 columns at
// each side; starts (200, 260) right, (440, 260) left, (200, 380) right,
// (440, 380) left; two random spawns; decoration "img0_spr0" 64 x 48; two
// layer tiles of 320.
#include "tools/mkgamedata/gamedata.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/mkgamedata/lewriter.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {
namespace {

constexpr int32_t kNoFloor = 65535;

struct Object {
    int32_t x, y, lineType, depth, x1, y1, x2, y2, blend, w, h;
};

struct Spawn {
    bool fixed;
    int32_t x, y, kind;
};

class Area {
    struct StartPoint {
        int32_t x, y, facing;
    };

public:
    Area(int32_t width, int32_t height)
        : w_(width), h_(height), cells_(static_cast<size_t>(width) * height, 3),
          heights_(static_cast<size_t>(width) * height, kNoFloor) {}

    // Sets the code and the floor height (kNoFloor: none) of every drawn
    // pixel of the rectangle (clipped to the area).
    void Paint(const Rect& r, uint8_t code, int32_t height) {
        for (int32_t x = std::max(0, r.x); x < std::min(w_, r.x + r.w); ++x)
            for (int32_t y = std::max(0, r.y); y < std::min(h_, r.y + r.h); ++y) {
                cells_[static_cast<size_t>(x) * h_ + y] = code;
                heights_[static_cast<size_t>(x) * h_ + y] = height;
            }
    }
    // A raised platform over ground rows [groundTop, groundBottom) at columns
    // [x0, x1): its top drawn `height` rows higher, its front face (faceCode,
    // no floor) on the last `height` ground rows.
    void Platform(int32_t x0, int32_t x1, int32_t groundTop, int32_t groundBottom, int32_t height,
                  uint8_t faceCode) {
        Paint({x0, groundTop - height, x1 - x0, groundBottom - groundTop}, 0, height);
        Paint({x0, groundBottom - height, x1 - x0, height}, faceCode, kNoFloor);
    }
    void Start(int j, int32_t x, int32_t y, int32_t facing) { starts_[j] = {x, y, facing}; }
    void Add(const Object& o) { objects_.push_back(o); }
    void Add(const Spawn& s) { spawns_.push_back(s); }
    void SetTileWidth(int32_t w) { tileW_ = w; }

    Bytes MapDat() const {
        LeWriter w;
        w.Int(w_), w.Int(h_);
        for (uint8_t c : cells_)
            w.Int(c);
        return w.Take();
    }
    Bytes MapHgt() const {
        LeWriter w;
        for (int32_t v : heights_)
            w.Int(v);
        return w.Take();
    }
    Bytes PropDat() const {
        LeWriter w;
        for (const StartPoint& s : starts_)
            w.Int(s.x), w.Int(s.y), w.Int(s.facing);
        w.Int(static_cast<int32_t>(objects_.size()));
        for (const Object& o : objects_) {
            w.Int(o.x), w.Int(o.y), w.Int(o.lineType);
            if (o.lineType == 0)
                w.Int(o.depth);
            else
                w.Int(o.x1), w.Int(o.y1), w.Int(o.x2), w.Int(o.y2);
            w.Int(o.blend);
        }
        w.Int(static_cast<int32_t>(spawns_.size()));
        for (const Spawn& s : spawns_) {
            w.Int(s.fixed ? 1 : 0);
            if (s.fixed)
                w.Int(s.x), w.Int(s.y);
            w.Int(s.kind);
        }
        return w.Take();
    }
    // The layer tiles: the terrain picture cut into tiles of the tile width,
    // one row of tiles (every area is at most 512 rows high).
    std::vector<Picture> Layers() const {
        std::vector<Picture> tiles;
        for (int32_t x0 = 0; x0 < w_; x0 += tileW_) {
            int32_t tw = std::min(tileW_, w_ - x0);
            Picture p(tw, h_, kBlack);
            for (int32_t x = 0; x < tw; ++x)
                for (int32_t y = 0; y < h_; ++y) {
                    size_t i = static_cast<size_t>(x0 + x) * h_ + y;
                    Rgba c = Terrain(cells_[i], heights_[i]);
                    p.Set(x, y, Edge(x0 + x, y) ? BorderOf(c) : c);
                }
            tiles.push_back(std::move(p));
        }
        return tiles;
    }
    const std::vector<Object>& Objects() const { return objects_; }

private:
    // Whether a neighbour inside the area (left, right, up, down) differs in
    // code or height: such pixels draw the region's 1-pixel border.
    bool Edge(int32_t x, int32_t y) const {
        const size_t i = static_cast<size_t>(x) * h_ + y;
        auto differs = [this, i](int32_t nx, int32_t ny) {
            if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_)
                return false;
            size_t j = static_cast<size_t>(nx) * h_ + ny;
            return cells_[j] != cells_[i] || heights_[j] != heights_[i];
        };
        return differs(x - 1, y) || differs(x + 1, y) || differs(x, y - 1) || differs(x, y + 1);
    }
    static Rgba Terrain(uint8_t code, int32_t height) {
        Rgba c = code == 0 ? Rgba{200, 200, 200, 255}
               : code == 1 ? kBlack
               : code == 3 ? Rgba{60, 60, 90, 255}
                           : PartColour(code);
        if (height != kNoFloor && height > 0) {
            auto up = [height](uint8_t v) { return static_cast<uint8_t>(std::min(255, v + height)); };
            c = {up(c.r), up(c.g), up(c.b), 255};
        }
        return c;
    }

    int32_t w_, h_;
    std::vector<uint8_t> cells_;
    std::vector<int32_t> heights_;
    StartPoint starts_[4] = {};
    std::vector<Object> objects_;
    std::vector<Spawn> spawns_;
    int32_t tileW_ = 512;
};

void PutStage(GameSet& set, const std::string& code, const std::vector<Area>& areas) {
    const std::string folder = "data/stage/" + code + "/";
    for (size_t n = 0; n < areas.size(); ++n) {
        const Area& a = areas[n];
        const std::string k = std::to_string(n);
        set.Put(folder + "map" + k + ".dat", a.MapDat());
        set.Put(folder + "map" + k + ".hgt", a.MapHgt());
        set.Put(folder + "prop" + k + ".dat", a.PropDat());
        std::vector<Picture> layers = a.Layers();
        for (size_t j = 0; j < layers.size(); ++j)
            set.Put(folder + "img" + k + "_" + std::to_string(j) + ".png", layers[j].Png());
        const std::vector<Object>& objects = a.Objects();
        for (size_t i = 0; i < objects.size(); ++i)
            set.Put(folder + "img" + k + "_spr" + std::to_string(i) + ".png",
                    Block(objects[i].w, objects[i].h, PartColour(50 + static_cast<int>(i))).Png());
    }
}

Object Plain(int32_t x, int32_t y, int32_t depth, int32_t w, int32_t h) {
    return {x, y, 0, depth, 0, 0, 0, 0, 0, w, h};
}
Object Lined(int32_t x, int32_t y, int32_t type, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             int32_t w, int32_t h) {
    return {x, y, type, 0, x1, y1, x2, y2, 1, w, h};
}

std::vector<Area> Race() {
    // The six reveal rectangles of area 4 {x1, y1, x2, y2}.
    const int32_t reveal[6][4] = {{151, 259, 156, 287}, {303, 155, 308, 183}, {567, 232, 572, 260},
                                  {838, 170, 843, 198}, {856, 325, 861, 353}, {1143, 217, 1148, 245}};
    std::vector<Area> areas;
    for (int n = 0; n < 13; ++n) {
        Area a(400, 400);
        const int32_t top = n == 3 ? 268 : 240;
        a.Paint({0, top, 400, 400 - top}, 0, 0);
        a.Paint({384, top, 16, 400 - top}, 9, 0);
        if (n == 3)
            a.Paint({311, 268, 73, 8}, 9, 0);
        for (int j = 0; j < 4; ++j)
            a.Start(j, 20 + (20 * j) / 3, top + 40 + 30 * j, 1);
        switch (n) {
        case 0:
            a.Add(Lined(200, 240, 1, 210, 300, 230, 380, 32, 64));
            a.Add(Spawn{true, 100, 300, 0});
            a.Add(Spawn{false, 0, 0, 8});
            a.SetTileWidth(256);
            break;
        case 1:
            a.Add(Plain(150, 260, 320, 48, 48));
            break;
        case 2:
            a.Add(Lined(20, 240, 3, 100, 300, 20, 260, 80, 64));
            break;
        case 4:
            for (const auto& r : reveal)
                a.Add(Plain(r[0] - 5, r[1], r[3], 16, 32));
            a.Paint({151, 259, 6, 29}, 11, 0);
            break;
        case 5:
            a.Add(Lined(296, 250, 2, 300, 250, 320, 390, 32, 140));
            break;
        default:
            break;
        }
        areas.push_back(std::move(a));
    }
    return areas;
}

std::vector<Area> Sandbox() {
    std::vector<Area> areas;
    Area a0(400, 400);
    a0.Paint({0, 240, 400, 160}, 0, 0);
    const struct {
        int32_t x0, x1;
        uint8_t code;
    } strips[] = {{20, 60, 2},   {80, 100, 11},  {120, 160, 13}, {180, 200, 8},
                  {220, 240, 12}, {260, 280, 14}, {300, 340, 10}, {360, 380, 9}};
    for (const auto& s : strips)
        a0.Paint({s.x0, 250, s.x1 - s.x0, 40}, s.code, 0);
    a0.Paint({40, 340, 40, 40}, 1, kNoFloor);
    a0.Start(0, 10, 300, 1), a0.Start(1, 10, 320, 1), a0.Start(2, 100, 320, 1), a0.Start(3, 100, 390, 1);
    areas.push_back(std::move(a0));

    Area a1(400, 400);
    a1.Paint({0, 240, 400, 160}, 0, 0);
    a1.Platform(40, 120, 280, 320, 40, 3);
    a1.Paint({70, 280, 20, 40}, 5, kNoFloor);
    a1.Platform(160, 240, 264, 300, 24, 4);
    a1.Platform(280, 340, 264, 400, 24, 3);
    a1.Paint({276, 264, 4, 136}, 6, 0);
    a1.Paint({340, 264, 4, 136}, 7, 0);
    a1.Start(0, 10, 330, 1), a1.Start(1, 10, 350, 1), a1.Start(2, 10, 370, 1), a1.Start(3, 130, 360, 1);
    areas.push_back(std::move(a1));

    Area a2(1280, 480);
    a2.Paint({0, 240, 1280, 240}, 0, 0);
    a2.Paint({1264, 240, 16, 240}, 9, 0);
    for (int j = 0; j < 4; ++j)
        a2.Start(j, 20, 280 + 40 * j, 1);
    for (int i = 0; i < 3; ++i)
        a2.Add(Spawn{false, 0, 0, 8});
    areas.push_back(std::move(a2));
    return areas;
}

std::vector<Area> Battle() {
    Area a(640, 480);
    a.Paint({0, 200, 640, 240}, 0, 0);
    a.Paint({0, 440, 640, 40}, 1, kNoFloor);
    a.Paint({0, 200, 16, 240}, 8, 0);
    a.Paint({624, 200, 16, 240}, 8, 0);
    a.Start(0, 200, 260, 1), a.Start(1, 440, 260, 0), a.Start(2, 200, 380, 1), a.Start(3, 440, 380, 0);
    a.Add(Spawn{false, 0, 0, 8});
    a.Add(Spawn{false, 0, 0, 8});
    a.SetTileWidth(320);
    std::vector<Area> areas;
    areas.push_back(std::move(a));
    return areas;
}

}  // namespace

void WriteStages(GameSet& set) {
    PutStage(set, "ta", Race());
    const std::string ta = "data/stage/ta/";
    set.Put(ta + "img7_spr0.png", Block(64, 64, PartColour(60)).Png());
    set.Put(ta + "img8_spr0.png", Block(64, 64, PartColour(61)).Png());
    for (int k = 1; k <= 3; ++k)
        set.Put(ta + "img8_spr" + std::to_string(k) + ".png", Block(512, 64, PartColour(61 + k)).Png());
    for (int k = 0; k < 2; ++k)
        set.Put(ta + "img10_spr" + std::to_string(k) + ".png", Block(512, 240, PartColour(65 + k)).Png());
    PutStage(set, "sc", Sandbox());
    PutStage(set, "bt", Battle());
    set.Put("data/stage/bt/img0_spr0.png", Block(64, 48, PartColour(67)).Png());
}

}  // namespace mkgd
