// The nine-part layout and its sprites.
#include "game/frame/ui/uiframe.h"

#include <algorithm>

#include "game/frame/ui/uikit.h"

void uiNineLayout(const int32_t rects[kPartCount][4], int32_t W, int32_t H, CUiNinePart out[kPartCount])
{
    // Only columns 2 and 3 of each rectangle, the part's width and height, shape the layout.
    auto w = [&](int part) { return rects[part][2]; };
    auto h = [&](int part) { return rects[part][3]; };
    // Edges fill the space between their corners: W 100 with corners 8 wide puts the top at x 8,
    // 84 wide. The panel starts at the left-top corner and takes the size left by the edges.
    const CUiNinePart parts[kPartCount] = {
        {kPartLeftTop, 0, 0, w(kPartLeftTop), h(kPartLeftTop)},
        {kPartTop, w(kPartLeftTop), 0, W - w(kPartRightTop) - w(kPartLeftTop), h(kPartTop)},
        {kPartRightTop, W - w(kPartRightTop), 0, w(kPartRightTop), h(kPartRightTop)},
        {kPartRight, W - w(kPartRight), h(kPartRightTop), w(kPartRight), H - h(kPartRightBottom) - h(kPartRightTop)},
        {kPartRightBottom, W - w(kPartRightBottom), H - h(kPartRightBottom), w(kPartRightBottom),
         h(kPartRightBottom)},
        {kPartBottom, w(kPartLeftBottom), H - h(kPartBottom), W - w(kPartLeftBottom) - w(kPartRightBottom),
         h(kPartBottom)},
        {kPartLeftBottom, 0, H - h(kPartLeftBottom), w(kPartLeftBottom), h(kPartLeftBottom)},
        {kPartLeft, 0, h(kPartLeftTop), w(kPartLeft), H - h(kPartLeftBottom) - h(kPartLeftTop)},
        {kPartPanel, w(kPartLeftTop), h(kPartLeftTop), W - w(kPartLeft) - w(kPartRight),
         H - h(kPartBottom) - h(kPartTop)},
    };
    for (int i = 0; i < kPartCount; ++i) {
        out[i] = parts[i];
        // With W 10 and corners 8 wide the top would get -6; it gets 0.
        out[i].width = std::max(0, out[i].width);
        out[i].height = std::max(0, out[i].height);
    }
}

void uiBuildNine(CUiNineSprites& sprites, const CImageRef& image, const int32_t rects[kPartCount][4],
                 int32_t width, int32_t height, int32_t level, ksHandle root)
{
    CUiNinePart layout[kPartCount];
    uiNineLayout(rects, width, height, layout);
    for (const CUiNinePart& part : layout) {
        CSpriteRef sprite = uiCreateSprite(image, level, 0);
        ksHandle s = hostHandle(sprite);
        const int32_t* r = rects[part.part];
        // Connected to the root, so each position is relative to it and moving the root moves the
        // whole picture.
        g_host.kstsConnectSprite(s, root);
        g_host.kstsSetSpritePos(s, part.x, part.y);
        // The sprite maps the part's own rectangle and is stretched to the layout size.
        g_host.kstsSetSpriteMap(s, r[0], r[1], r[2], r[3]);
        g_host.kstsSetSpriteSize(s, part.width, part.height);
        g_host.kstsSetSpriteBlend(s, 1);
        sprites[part.part] = sprite;
    }
}
