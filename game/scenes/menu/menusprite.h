// The menu screens' building blocks, drawn with host sprites on the 640 x 480
// screen (levels: 0 background, 1 bars, 2 to 5 screen content):
//   CMenuSprite  an image and the sprite that shows it;
//   CMenuBack    the tiled background drifting diagonally (one shared
//                instance, menuresources.h);
//   CMenuScroll  a horizontally scrolling strip; CMenuBars two of them,
//                above and below, moving in opposite directions;
//   CMenuGuide   the guide set: background, bars, guide character, balloon;
//   CMenuFrame   a nine-part frame cut from "data/menu/menu_frame".
// Every widget belongs to the screen that made it; its destructor releases
// its sprites, then its images. Missing images are fatal (sysLoadImage).
#ifndef KS_GAME_FRAME_MENU_MENUSPRITE_H
#define KS_GAME_FRAME_MENU_MENUSPRITE_H

#include <cstdint>

#include "game/frame/holders.h"

class CMenuSprite {
public:
    CMenuSprite() = default;
    ~CMenuSprite();
    CMenuSprite(const CMenuSprite&) = delete;
    CMenuSprite& operator=(const CMenuSprite&) = delete;

    // The image file (resolved as an image) and its sprite at level; blend
    // mode 1 when blend, else 0.
    void Load(const char* name, int32_t level, bool blend);
    // A new image of the size filled with the colour (components 0 to 1).
    void CreateFilled(int32_t width, int32_t height, float r, float g, float b, float a, int32_t level, bool blend);
    // A sprite of a shared image, whole or one part of it.
    void SetImage(const CImageRef& image, int32_t level, bool blend);
    void SetImagePart(const CImageRef& image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t level, bool blend);
    // Sizes the sprite to its map's size times (sx, sy), rounded, keeping its
    // centre (halves by arithmetic shift).
    void Zoom(float sx, float sy);
    // Places the sprite's top-left corner, or its centre (halves by shift).
    void SetPos(int32_t x, int32_t y);
    void SetCentre(int32_t cx, int32_t cy);
    // The four vertex alphas; shown or hidden.
    void SetAlpha(float a);
    void Show(bool on);
    // Position and size of the sprite.
    void GetRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
    void Release();

    const CImageRef& Image() const { return image; }
    ksHandle Sprite() const { return hostHandle(sprite); }

    CImageRef image;
    CSpriteRef sprite;

private:
    void MakeSprite(int32_t level, bool blend);
};

#endif
