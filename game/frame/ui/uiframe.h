// The nine-part picture of window frames and buttons: four corners at their
// natural size, four edges stretched along one axis and a panel stretched in
// both, cut from one skin image by the skin's nine part rectangles.
//
// A size smaller than its corners would give negative edge and panel sizes;
// those parts get size 0 instead, so a tiny window or button never asks the
// host for a mirrored or huge sprite.
#ifndef KS_GAME_FRAME_UI_UIFRAME_H
#define KS_GAME_FRAME_UI_UIFRAME_H

#include <cstdint>

#include "game/frame/skin.h"
#include "game/frame/ui/uiwindow.h"

// One part's place relative to the root, and its size.
struct CUiNinePart {
    int32_t part;  // CSkinPart
    int32_t x, y, width, height;
};

// The nine parts of an outer size W x H in creation order (left-top, top,
// right-top, right, right-bottom, bottom, left-bottom, left, panel).
void uiNineLayout(const int32_t rects[kPartCount][4], int32_t width, int32_t height, CUiNinePart out[kPartCount]);

// Builds the nine sprites: each made from the image (hidden stand-ins of its
// size when the skin has no image) at the level, connected to the root,
// placed, mapped onto its rectangle, sized, blend mode 1. Each replaces the
// sprite held in its slot.
void uiBuildNine(CUiNineSprites& sprites, const CImageRef& image, const int32_t rects[kPartCount][4],
                 int32_t width, int32_t height, int32_t level, ksHandle root);

#endif
