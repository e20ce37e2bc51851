// The menu background, strips, bars, guide set and frame.
#include "game/scenes/menu/menuwidgets.h"

#include <cmath>

#include "game/frame/factories.h"
#include "game/scenes/menu/menuresources.h"

namespace {

// Only computes the moved position; the caller wraps it before setting it.
void MoveBy(const CSpriteRef& sprite, int32_t dx, int32_t dy, int32_t* x, int32_t* y)
{
    KsPoint pos = {};
    g_host.kstsGetSpritePos(&pos, hostHandle(sprite));
    *x = pos.x + dx;
    *y = pos.y + dy;
}

// Pixels a frame into 1/256 pixel, rounded: 0.6 gives 153.6, rounded to 154.
int32_t SpeedOf(float pixels) { return static_cast<int32_t>(std::nearbyint(pixels * 256.0f)); }

}  // namespace

// Speed 154 from fraction 0 gives step 0 (fraction 154), then step 1 (fraction 52); at speed -154
// it gives 0, then -1 with fraction -52, since the remainder keeps the sign.
int32_t menuDriftStep(int32_t& fraction, int32_t speed)
{
    fraction += speed;
    int32_t step = fraction / 256;
    fraction -= step * 256;
    return step;
}

// --- CMenuBack ---

CMenuBack::~CMenuBack()
{
    // The tiles are emptied in the body, before the image member they were made from is destroyed.
    for (CSpriteRef& tile : tiles)
        tile = CSpriteRef();
}

void CMenuBack::Load()
{
    image = sysLoadImage("data/menu/menu_back", 0, 0);
    // Tile i sits at column i % 6 and row i / 6, so tile 7 starts at (128, 128).
    for (int32_t i = 0; i < kColumns * kRows; ++i) {
        tiles[i] = sysCreateSprite(image, 0, 0);
        g_host.kstsSetSpritePos(hostHandle(tiles[i]), i % kColumns * kTile, i / kColumns * kTile);
    }
    // The fractions restart so that a reload begins on whole pixels.
    fractionX = fractionY = 0;
}

void CMenuBack::Update()
{
    int32_t dx = menuDriftStep(fractionX, kSpeedX);
    int32_t dy = menuDriftStep(fractionY, kSpeedY);
    for (const CSpriteRef& tile : tiles) {
        int32_t x, y;
        MoveBy(tile, dx, dy, &x, &y);
        // The grid covers 768 x 640 and wraps over the 640 x 480 screen.
        if (x >= 640)
            x -= kColumns * kTile;
        if (y >= 512)
            y -= kRows * kTile;
        g_host.kstsSetSpritePos(hostHandle(tile), x, y);
    }
}

// --- CMenuScroll, CMenuBars ---

CMenuScroll::~CMenuScroll() { tiles.clear(); }

void CMenuScroll::Load(const char* name, int32_t level, int32_t y, float pixels)
{
    image = sysLoadImage(name, 0, 0);
    Build(level, y, pixels);
}

void CMenuScroll::Build(int32_t level, int32_t y, float pixels)
{
    KsSize size = {};
    g_host.kstsGetImageSize(&size, hostHandle(image));
    width = size.width;
    height = size.height;
    tiles.clear();
    // Enough copies to cover 640 pixels plus one spare for the scroll: width 100 gives 739 / 100 +
    // 1 = 8; a zero width gives no tiles and no division.
    count = width > 0 ? (639 + width) / width + 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        CSpriteRef tile = sysCreateSprite(image, level, 0);
        g_host.kstsSetSpriteBlend(hostHandle(tile), 1);
        g_host.kstsSetSpritePos(hostHandle(tile), i * width, y);
        tiles.push_back(tile);
    }
    speed = SpeedOf(pixels);
    // The fraction restarts with each build.
    fraction = 0;
}

void CMenuScroll::Update()
{
    int32_t step = menuDriftStep(fraction, speed);
    for (const CSpriteRef& tile : tiles) {
        int32_t x, y;
        MoveBy(tile, step, 0, &x, &y);
        // Moving right, a tile reaching the last slot jumps back by the whole strip (width 100,
        // count 8: x 700 becomes -100); moving left, a tile fully off the left edge (x -100) jumps
        // to 700.
        if (speed > 0 && x >= (count - 1) * width)
            x -= count * width;
        else if (speed <= 0 && x <= -width)
            x += count * width;
        g_host.kstsSetSpritePos(hostHandle(tile), x, y);
    }
}

void CMenuBars::Load(const char* name, int32_t level, int32_t margin, float pixels)
{
    top.Load(name, level, margin, pixels);
    // The bottom strip reuses the top's image instead of loading it again; it is built after
    // top.Load, so top.height is known: height 30 and margin 20 put it at y 430.
    bottom.image = top.image;
    bottom.Build(level, 480 - top.height - margin, -pixels);
}

void CMenuBars::Update()
{
    top.Update();
    bottom.Update();
}

// --- CMenuGuide ---

void CMenuGuide::Create(const char* barName)
{
    // Makes the shared background only if it does not exist yet.
    menuAcquireBack();
    // Bars at level 1, 20 pixels from the edges, moving 0.6 pixel a frame (154/256).
    bars.Load(barName, 1, 20, 0.6f);
    character.Load("data/menu/menu_tassoc", 2, true);
    character.SetCentre(115, 260);
    balloon.Load("data/menu/menu_balloon", 2, true);
    balloon.SetCentre(400, 240);
}

// --- CMenuFrame ---

CMenuFrame::Layout CMenuFrame::PartLayout(Part part, int32_t w, int32_t h)
{
    // The middle spans what the corners leave: 37 columns and 42 rows, so a 200 x 100 frame has a
    // 163 x 58 centre.
    const int32_t midW = w - 37, midH = h - 42;
    switch (part) {
    case kLeftTop: return {0, 0, 17, 19, 17, 19, 0, 0};
    case kLeftBottom: return {0, 19, 17, 23, 17, 23, 0, h - 23};
    case kRightTop: return {17, 0, 20, 19, 20, 19, w - 20, 0};
    case kRightBottom: return {17, 19, 20, 23, 20, 23, w - 20, h - 23};
    case kTop: return {17, 0, 1, 19, midW, 19, 17, 0};
    case kLeft: return {0, 19, 17, 1, 17, midH, 0, 19};
    case kCentre: return {17, 19, 1, 1, midW, midH, 17, 19};
    case kRight: return {17, 19, 20, 1, 20, midH, w - 20, 19};
    case kBottom: return {17, 19, 1, 23, midW, 23, 17, h - 23};
    default: return {};
    }
}

CMenuFrame::~CMenuFrame()
{
    // The connected parts go before their anchor.
    for (int32_t p = kParts - 1; p >= 0; --p)
        parts[p] = CSpriteRef();
}

void CMenuFrame::Create(int32_t w, int32_t h, int32_t level)
{
    width = w;
    height = h;
    CImageRef image = menuFrameImage();
    for (int32_t p = 0; p < kParts; ++p) {
        Layout l = PartLayout(static_cast<Part>(p), w, h);
        parts[p] = sysCreateSprite(image, level, 0);
        ksHandle s = hostHandle(parts[p]);
        g_host.kstsSetSpriteBlend(s, 1);
        g_host.kstsSetSpriteMap(s, l.srcX, l.srcY, l.srcW, l.srcH);
        g_host.kstsSetSpriteSize(s, l.width, l.height);
        // Every part but the left-top is connected to the anchor; the anchor itself stays at (0,
        // 0) until the caller moves it.
        if (p != kLeftTop)
            g_host.kstsConnectSprite(s, Anchor());
        g_host.kstsSetSpritePos(s, l.x, l.y);
    }
}
