// The match overlay's guide panel: layout file and panel picture.
//
// "data/guide/prop.prp", little-endian, exactly 616 bytes:
//   10 digit pieces and then 13 pieces, each int32 x, y, w, h, pivot x,
//   pivot y (24 bytes); then 4 rectangles int32 x, y, w, h: gauge frame,
//   gauge area (bar position inside the frame and full bar size), gauge fill,
//   gauge empty.
//
// "data/guide/img0" 256 x 128, every piece below a part of its own colour:
//   digits 0-9: (16 d, 0, 16, 24), pivot (0, 0), PartColour(d);
//   piece 0 place mark (160, 0, 24, 24) pivot (4, 0); pieces 1-4 state
//   labels (64 (i - 1), 24, 64, 16) pivot (0, 0); 5 ready (0, 40, 128, 32),
//   6 start (128, 40, 128, 32), 7 finish (0, 72, 128, 32), each pivot
//   (64, 16); 8 plus (184, 0, 12, 12), 9 minus (196, 0, 12, 12) pivot (0, 0);
//   10 gain burst (128, 72, 32, 32), 11 loss burst (160, 72, 32, 32), pivot
//   (16, 16); 12 points mark (208, 0, 16, 16) pivot (0, 0); pieces coloured
//   PartColour(10 + i);
//   gauge frame (192, 72, 64, 12), area (2, 2, 60, 8), fill (192, 88, 60, 8),
//   empty (192, 100, 60, 8).
// The digits carry their digit, the ready, start and finish pieces the words
// READY, GO and FINISH (labelfont.h), so the overlay reads on a screenshot.
#include "tools/mkgamedata/gamedata.h"

#include <string>

#include "tools/mkgamedata/labelfont.h"

#include "tools/mkgamedata/lewriter.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {

namespace {

struct Piece {
    Rect r;
    int32_t px, py;
};

const Piece kPieces[13] = {
    {{160, 0, 24, 24}, 4, 0},   {{0, 24, 64, 16}, 0, 0},    {{64, 24, 64, 16}, 0, 0},
    {{128, 24, 64, 16}, 0, 0},  {{192, 24, 64, 16}, 0, 0},  {{0, 40, 128, 32}, 64, 16},
    {{128, 40, 128, 32}, 64, 16}, {{0, 72, 128, 32}, 64, 16}, {{184, 0, 12, 12}, 0, 0},
    {{196, 0, 12, 12}, 0, 0},   {{128, 72, 32, 32}, 16, 16}, {{160, 72, 32, 32}, 16, 16},
    {{208, 0, 16, 16}, 0, 0},
};
const Rect kGaugeFrame = {192, 72, 64, 12}, kGaugeArea = {2, 2, 60, 8},
           kGaugeFill = {192, 88, 60, 8}, kGaugeEmpty = {192, 100, 60, 8};

}  // namespace

void WriteGuide(GameSet& set) {
    LeWriter w;
    Picture panel(256, 128, kClear);
    for (int d = 0; d < 10; ++d) {
        Rect r = {16 * d, 0, 16, 24};
        w.RectV(r);
        w.Point(0, 0);
        LabelledPart(panel, r, PartColour(d), std::to_string(d));
    }
    const char* const words[13] = {"", "", "", "", "", "READY", "GO", "FINISH", "", "", "", "", ""};
    for (int i = 0; i < 13; ++i) {
        w.RectV(kPieces[i].r);
        w.Point(kPieces[i].px, kPieces[i].py);
        LabelledPart(panel, kPieces[i].r, PartColour(10 + i), words[i]);
    }
    for (const Rect& r : {kGaugeFrame, kGaugeArea, kGaugeFill, kGaugeEmpty})
        w.RectV(r);
    panel.Part(kGaugeFrame, PartColour(23));
    panel.Part(kGaugeFill, PartColour(24));
    panel.Part(kGaugeEmpty, PartColour(25));
    set.Put("data/guide/prop.prp", w.Take());
    PutPicture(set, "data/guide/img0.png", panel);
}

}  // namespace mkgd
