// The tiled menu background, the scrolling strips and bars, the guide set and
// the nine-part menu frame (see menusprite.h for the family). Each Update
// runs once per frame, before the UI kit's pump and the render.
#ifndef KS_GAME_FRAME_MENU_MENUWIDGETS_H
#define KS_GAME_FRAME_MENU_MENUWIDGETS_H

#include <cstdint>
#include <vector>

#include "game/frame/holders.h"
#include "game/scenes/menu/menusprite.h"

// One step of a drift at speed (1/256 pixel per frame): the fraction grows by
// the speed and gives up its whole pixels (division toward zero).
int32_t menuDriftStep(int32_t& fraction, int32_t speed);

// "data/menu/menu_back" tiled 6 x 5 (128-pixel tiles, 768 x 640 in all),
// drifting right by 205/256 and down by 154/256 pixel a frame and wrapping.
class CMenuBack {
public:
    static constexpr int32_t kColumns = 6;
    static constexpr int32_t kRows = 5;
    static constexpr int32_t kTile = 128;
    static constexpr int32_t kSpeedX = 205;  // 204.8 rounded
    static constexpr int32_t kSpeedY = 154;  // 205 x 0.75 rounded

    void Load();
    void Update();
    ~CMenuBack();

    CImageRef image;
    CSpriteRef tiles[kColumns * kRows];
    int32_t fractionX = 0;
    int32_t fractionY = 0;
};

// A strip of one image repeated across the screen at height y, scrolling by
// speed pixels a frame (kept in 1/256 pixel).
class CMenuScroll {
public:
    void Load(const char* name, int32_t level, int32_t y, float speed);
    // On the image already held.
    void Build(int32_t level, int32_t y, float speed);
    void Update();
    ~CMenuScroll();

    CImageRef image;
    std::vector<CSpriteRef> tiles;
    int32_t count = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t speed = 0;
    int32_t fraction = 0;
};

// Two strips of one image, margin pixels from the top and from the bottom,
// moving in opposite directions.
class CMenuBars {
public:
    void Load(const char* name, int32_t level, int32_t margin, float speed);
    void Update();

    CMenuScroll top;
    CMenuScroll bottom;
};

// The guide scenes' set: the shared background, bars, the guide character
// "data/menu/menu_tassoc" and the speech balloon "data/menu/menu_balloon".
class CMenuGuide {
public:
    void Create(const char* barName);

    CMenuBars bars;
    CMenuSprite character;
    CMenuSprite balloon;
};

// A frame of any size cut from "data/menu/menu_frame" (37 x 42: a 17-pixel
// left and a 20-pixel right column, a 19-pixel top and a 23-pixel bottom row;
// edges and centre stretch the one-pixel slices at column 17 and row 19).
// The image is loaded once and kept (menuresources.h). The left-top part is
// the anchor the caller places; the others are connected to it.
class CMenuFrame {
public:
    enum Part { kLeftTop, kLeftBottom, kRightTop, kRightBottom, kTop, kLeft, kCentre, kRight, kBottom, kParts };
    // A part's source rectangle, size and position relative to the anchor for
    // a frame of width x height.
    struct Layout {
        int32_t srcX, srcY, srcW, srcH;
        int32_t width, height;
        int32_t x, y;
    };
    static Layout PartLayout(Part part, int32_t width, int32_t height);

    void Create(int32_t width, int32_t height, int32_t level);
    ksHandle Anchor() const { return hostHandle(parts[kLeftTop]); }
    ~CMenuFrame();

    CSpriteRef parts[kParts];
    int32_t width = 0;
    int32_t height = 0;
};

#endif
