// CMenuSprite: an image and its sprite.
#include "game/scenes/menu/menusprite.h"

#include <cmath>

#include "game/frame/factories.h"

// Destruction is a Release: the sprite goes first, then the image.
CMenuSprite::~CMenuSprite() { Release(); }

void CMenuSprite::Release()
{
    // The sprite is dropped before the image it shows.
    sprite = CSpriteRef();
    image = CImageRef();
}

void CMenuSprite::MakeSprite(int32_t level, bool blend)
{
    // Made from the image member, so every caller sets image before calling this.
    sprite = sysCreateSprite(image, level, 0);
    g_host.kstsSetSpriteBlend(hostHandle(sprite), blend ? 1 : 0);
}

void CMenuSprite::Load(const char* name, int32_t level, bool blend)
{
    Release();
    image = sysLoadImage(name, 0, 0);
    MakeSprite(level, blend);
}

void CMenuSprite::CreateFilled(int32_t width, int32_t height, float r, float g, float b, float a, int32_t level,
                               bool blend)
{
    Release();
    image = sysCreateImage(width, height);
    g_host.kstsFillImage(hostHandle(image), r, g, b, a);
    MakeSprite(level, blend);
}

void CMenuSprite::SetImage(const CImageRef& shared, int32_t level, bool blend)
{
    // The reference is copied first because shared may be this sprite's own image, as in
    // SetImage(Image(), ...); Release would otherwise empty it before it is copied.
    CImageRef keep = shared;
    Release();
    image = keep;
    MakeSprite(level, blend);
}

void CMenuSprite::SetImagePart(const CImageRef& shared, int32_t x, int32_t y, int32_t w, int32_t h, int32_t level,
                               bool blend)
{
    SetImage(shared, level, blend);
    // The map picks the source rectangle and the size is set to the same w x h, so the part is
    // drawn at 1:1 until it is zoomed.
    g_host.kstsSetSpriteMap(hostHandle(sprite), x, y, w, h);
    g_host.kstsSetSpriteSize(hostHandle(sprite), w, h);
}

void CMenuSprite::Zoom(float sx, float sy)
{
    ksHandle s = hostHandle(sprite);
    KsRect map = {};
    KsSize size = {};
    KsPoint pos = {};
    g_host.kstsGetSpriteMap(&map, s);
    g_host.kstsGetSpriteSize(&size, s);
    g_host.kstsGetSpritePos(&pos, s);
    // The zoom works from the map, not the current size, so repeated zooms do not compound: a
    // 100-pixel-wide map at sx 1.5 gives width 150.
    int32_t w = static_cast<int32_t>(std::nearbyint(static_cast<float>(map.width) * sx));
    int32_t h = static_cast<int32_t>(std::nearbyint(static_cast<float>(map.height) * sy));
    g_host.kstsSetSpriteSize(s, w, h);
    // Keeps the centre: a 100-wide sprite at x 10 (centre 60) zoomed to 150 moves to x 10 + 50 -
    // 75 = -15, whose centre is again 60.
    g_host.kstsSetSpritePos(s, pos.x + (size.width >> 1) - (w >> 1), pos.y + (size.height >> 1) - (h >> 1));
}

void CMenuSprite::SetPos(int32_t x, int32_t y) { g_host.kstsSetSpritePos(hostHandle(sprite), x, y); }

void CMenuSprite::SetCentre(int32_t cx, int32_t cy)
{
    KsSize size = {};
    g_host.kstsGetSpriteSize(&size, hostHandle(sprite));
    // Example: a 512 x 256 sprite centred at (548, 305) gets its top-left corner at (292, 177).
    SetPos(cx - (size.width >> 1), cy - (size.height >> 1));
}

void CMenuSprite::SetAlpha(float a)
{
    // The same alpha at all four corners fades the sprite evenly.
    for (int32_t corner = 0; corner < 4; ++corner)
        g_host.kstsSetSpriteColorA(hostHandle(sprite), corner, a);
}

void CMenuSprite::Show(bool on) { g_host.kstsSetSpriteDraw(hostHandle(sprite), on ? 1 : 0); }

// All four out-pointers are written, so none may be null.
void CMenuSprite::GetRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const
{
    KsPoint pos = {};
    KsSize size = {};
    g_host.kstsGetSpritePos(&pos, hostHandle(sprite));
    g_host.kstsGetSpriteSize(&size, hostHandle(sprite));
    *x = pos.x;
    *y = pos.y;
    *w = size.width;
    *h = size.height;
}
