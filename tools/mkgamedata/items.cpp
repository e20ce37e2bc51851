// The item kinds: property file and picture.
//
// "data/item/prop.prp", little-endian, 8,640 bytes: for kind 0-7, 18 frame
// records of 15 values: int32 src x, y, w, h; int32 anchor x, y; int32 box
// x, y, w, h; float powerFactor; int32 effectX, effectY; float effectA,
// effectB (the last five repeat in every record; the 18th counts).
//
// Contents: frame f of kind k is the 16 x 16 cell (16 f, 16 k), anchor
// (8, 15), box {-8, -16, 16, 16}; powerFactor 1 + k / 8; effect offset
// (0, -8), effectA 1, effectB 0. Every kind has all 18 frames (the special
// moves show frames 9 and 12; the spin sequence uses 9 and 11-17).
//
// "data/item/img0" 288 x 128: 18 columns by 8 rows of 16 x 16 parts, the
// part of kind k, frame f coloured PartColour(18 k + f).
#include "tools/mkgamedata/gamedata.h"

#include "tools/mkgamedata/lewriter.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {

void WriteItems(GameSet& set) {
    LeWriter w;
    for (int k = 0; k < 8; ++k)
        for (int f = 0; f < 18; ++f) {
            w.RectV({16 * f, 16 * k, 16, 16});
            w.Point(8, 15);
            w.RectV({-8, -16, 16, 16});
            w.Float(1.0f + k / 8.0f);
            w.Point(0, -8);
            w.Float(1.0f);
            w.Float(0.0f);
        }
    set.Put("data/item/prop.prp", w.Take());
    set.Put("data/item/img0.png", Grid(18, 8, 16, 16, 0).Png());
}

}  // namespace mkgd
