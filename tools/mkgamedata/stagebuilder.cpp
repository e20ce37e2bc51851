// Stage areas: painting, the three area files and the layer pictures.
#include "tools/mkgamedata/stagebuilder.h"

#include <algorithm>

namespace mkgd {
namespace {

// The colour of a terrain pixel: one per cell code, floor with a height
// lighter by the height.
Rgba Terrain(uint8_t code, int32_t height) {
    // Codes 0, 1 and 3 have fixed colours, and every other code takes PartColour(code), so the
    // layer pictures show each cell code in its own colour.
    Rgba c = code == 0 ? Rgba{200, 200, 200, 255}
           : code == 1 ? Rgba{100, 76, 56, 255}
           : code == 3 ? Rgba{60, 60, 90, 255}
                       : PartColour(code);
    // The kNoFloor test comes first because 65535 would otherwise lighten every channel to 255; a
    // floor of height 0 or below keeps the base colour.
    if (height != kNoFloor && height > 0) {
        // v + height is computed as an int and clamped before narrowing, so code 0 at height 40
        // gives 240 per channel and at height 100 gives 255 rather than wrapping.
        auto up = [height](uint8_t v) { return static_cast<uint8_t>(std::min(255, v + height)); };
        c = {up(c.r), up(c.g), up(c.b), 255};
    }
    return c;
}

}  // namespace

// Both vectors hold width * height entries, sized in size_t; the cells start as code 3 and the
// heights start as kNoFloor.
StageArea::StageArea(int32_t width, int32_t height)
    : w_(width), h_(height), cells_(static_cast<size_t>(width) * height, 3),
      heights_(static_cast<size_t>(width) * height, kNoFloor) {}

// Each column x and row y is clipped to [0, w_) and [0, h_), so a rectangle partly or wholly
// outside the area paints only its inside, or nothing.
void StageArea::Paint(const Rect& r, uint8_t code, int32_t height) {
    for (int32_t x = std::max(0, r.x); x < std::min(w_, r.x + r.w); ++x)
        for (int32_t y = std::max(0, r.y); y < std::min(h_, r.y + r.h); ++y) {
            // Column-major index: (x, y) is at x * h_ + y, the order that MapDat and MapHgt write.
            cells_[static_cast<size_t>(x) * h_ + y] = code;
            heights_[static_cast<size_t>(x) * h_ + y] = height;
        }
}

void StageArea::Platform(int32_t x0, int32_t x1, int32_t groundTop, int32_t groundBottom, int32_t height,
                         uint8_t faceCode) {
    // Top and face are adjacent and do not overlap: Platform(40, 120, 280, 320, 40, 3) paints
    // floor of height 40 on rows 240-279, then code 3 with no floor on rows 280-319, overwriting
    // ground painted there earlier.
    Paint({x0, groundTop - height, x1 - x0, groundBottom - groundTop}, 0, height);
    Paint({x0, groundBottom - height, x1 - x0, height}, faceCode, kNoFloor);
}

// The header is width and height, then one int32 per cell, so cell index k sits at byte 8 + 4k.
Bytes StageArea::MapDat() const {
    LeWriter w;
    w.Int(w_), w.Int(h_);
    for (uint8_t c : cells_)
        w.Int(c);
    return w.Take();
}

// No header is written, so height index k sits at byte 4k, in the same order as the cells.
Bytes StageArea::MapHgt() const {
    LeWriter w;
    for (int32_t v : heights_)
        w.Int(v);
    return w.Take();
}

// All four start slots are written with no count; slots never set by Start are written as zeros.
// For race area 0, the starts take 48 bytes, the count sits at 48, the type-1 object's eight ints
// fill 52-83, and the spawn count sits at 84.
Bytes StageArea::PropDat() const {
    LeWriter w;
    for (const StartPoint& s : starts_)
        w.Int(s.x), w.Int(s.y), w.Int(s.facing);
    w.Int(static_cast<int32_t>(objects_.size()));
    for (const StageObject& o : objects_) {
        w.Int(o.x), w.Int(o.y), w.Int(o.lineType);
        if (o.lineType == 0)
            w.Int(o.depth);
        else
            w.Int(o.x1), w.Int(o.y1), w.Int(o.x2), w.Int(o.y2);
        w.Int(o.blend);
    }
    w.Int(static_cast<int32_t>(spawns_.size()));
    for (const StageSpawn& s : spawns_) {
        w.Int(s.fixed ? 1 : 0);
        if (s.fixed)
            w.Int(s.x), w.Int(s.y);
        w.Int(s.kind);
    }
    return w.Take();
}

// Whether a neighbour inside the area (left, right, up, down) differs in code
// or height: such pixels draw the region's 1-pixel border.
bool StageArea::Edge(int32_t x, int32_t y) const {
    // i is the pixel's own index, and each neighbour is compared with it.
    const size_t i = static_cast<size_t>(x) * h_ + y;
    auto differs = [this, i](int32_t nx, int32_t ny) {
        // A neighbour outside the area never counts as different, so the area's outer rim gets no
        // border unless it borders another region inside.
        if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_)
            return false;
        size_t j = static_cast<size_t>(nx) * h_ + ny;
        return cells_[j] != cells_[i] || heights_[j] != heights_[i];
    };
    return differs(x - 1, y) || differs(x + 1, y) || differs(x, y - 1) || differs(x, y + 1);
}

std::vector<Picture> StageArea::Layers() const {
    std::vector<Picture> tiles;
    // Tiles are cut left to right, and the last one is narrower when the width is not a multiple
    // of the tile width: 1280 with 512 gives 512, 512, 256.
    for (int32_t x0 = 0; x0 < w_; x0 += tileW_) {
        int32_t tw = std::min(tileW_, w_ - x0);
        Picture p(tw, h_, kBlack);
        for (int32_t x = 0; x < tw; ++x)
            for (int32_t y = 0; y < h_; ++y) {
                size_t i = static_cast<size_t>(x0 + x) * h_ + y;
                Rgba c = Terrain(cells_[i], heights_[i]);
                // Edge takes whole-area coordinates (x0 + x), so a region's border runs on across
                // tile seams, matching the neighbouring tile.
                p.Set(x, y, Edge(x0 + x, y) ? BorderOf(c) : c);
            }
        tiles.push_back(std::move(p));
    }
    return tiles;
}

// Area n of the vector becomes the files numbered n, so the vector order is the area numbering.
void PutStage(GameSet& set, const std::string& code, const std::vector<StageArea>& areas) {
    const std::string folder = "data/stage/" + code + "/";
    for (size_t n = 0; n < areas.size(); ++n) {
        const StageArea& a = areas[n];
        const std::string k = std::to_string(n);
        set.Put(folder + "map" + k + ".dat", a.MapDat());
        set.Put(folder + "map" + k + ".hgt", a.MapHgt());
        set.Put(folder + "prop" + k + ".dat", a.PropDat());
        std::vector<Picture> layers = a.Layers();
        for (size_t j = 0; j < layers.size(); ++j)
            set.Put(folder + "img" + k + "_" + std::to_string(j) + ".png", layers[j].Png());
        // Object k's picture is a block of that object's w x h in PartColour(50 + k).
        const std::vector<StageObject>& objects = a.Objects();
        for (size_t i = 0; i < objects.size(); ++i)
            set.Put(folder + "img" + k + "_spr" + std::to_string(i) + ".png",
                    Block(objects[i].w, objects[i].h, PartColour(50 + static_cast<int>(i))).Png());
    }
}

}  // namespace mkgd
