// The guide panel's layout: where each piece of the overlay lies in the
// panel picture "data/guide/img0", read from "data/guide/prop.prp".
//
// prop.prp, little-endian int32 read through the binary property readers
// (prp.h), exactly 616 bytes:
//   10 digit pieces (0-9), then 13 pieces (kHudPiece* below), each
//     x, y, w, h (the rectangle in the panel), pivot x, pivot y;
//   4 rectangles x, y, w, h: gauge frame, gauge area (the bar's position
//     inside the frame and its full size), gauge fill, gauge empty.
// A short file is fatal with "ファイルから読み込めません。". The values are
// used as the sprites' source rectangles, sizes and offsets as they stand.
#ifndef KS_GAME_MATCH_GUIDE_H
#define KS_GAME_MATCH_GUIDE_H

#include <cstdint>

#include "game/frame/holders.h"

// A rectangle of the panel picture.
struct HudRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// A piece is drawn with its pivot at the given point: top-left = point - pivot.
struct HudPiece {
    HudRect rect;
    int32_t pivotX = 0, pivotY = 0;
};

// The pieces besides the digits.
enum HudPieceIndex : int32_t {
    kHudPlaceMark = 0,     // after the place digit
    kHudStateLabel2 = 1,   // states 2-5: pieces 1-4
    kHudReady = 5,
    kHudStart = 6,
    kHudFinish = 7,
    kHudPlus = 8,
    kHudMinus = 9,
    kHudGainBurst = 10,
    kHudLossBurst = 11,
    kHudPointsMark = 12,
    kHudPieceCount = 13,
};

struct CGuideLayout {
    HudPiece digit[10];
    HudPiece piece[kHudPieceCount];
    HudRect gaugeFrame;  // source of the gauge frame
    HudRect gaugeArea;   // x, y: the bar inside the frame; w, h: the full bar
    HudRect gaugeFill;   // source of the filled part
    HudRect gaugeEmpty;  // source of the empty part
};

constexpr int32_t kGuideLayoutBytes = (10 + kHudPieceCount) * 24 + 4 * 16;  // 616

// Reads the layout from the file's position (fatal on a short read).
void guideReadLayout(const CFileRef& file, CGuideLayout& out);
// Opens "data/guide/prop.prp" (fatal when missing) and reads it.
void guideLoadLayout(CGuideLayout& out);

#endif
