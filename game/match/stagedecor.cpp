// Stage decorations and the stage's per-frame steps: the drift groups,
// bands, backdrop and river of the race, the battle arena's drift and item
// drops, the fall-out check, the layer draw step, random item placement and
// the hidden objects of race area 4.
#include "game/match/stagedecor.h"

#include <cmath>
#include <cstdio>

#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/match/match.h"
#include "game/match/stage.h"

namespace {

KsSize ImageSize(const CImageRef& image)
{
    KsSize size = {};
    // The size starts zeroed, so fields the host leaves unset read 0.
    g_host.kstsGetImageSize(&size, hostHandle(image));
    return size;
}

// Mirrors a sprite about its centre (rotated 180 degrees about the Y axis).
void Mirror(const CSpriteRef& sprite)
{
    // The pivot is set to the centre first, so the 180-degree turn flips the sprite in place.
    g_host.kstsSetSpritePivot(hostHandle(sprite), 0.5f, 0.5f);
    g_host.kstsRotateSpriteY(hostHandle(sprite), 180.0f);
}

// The six rectangles {x1, y1, x2, y2} that reveal objects 0-5 of race area 4.
const int32_t kRevealRects[6][4] = {{151, 259, 156, 287}, {303, 155, 308, 183}, {567, 232, 572, 260},
                                    {838, 170, 843, 198}, {856, 325, 861, 353}, {1143, 217, 1148, 245}};

}  // namespace

// --- Drift groups ---

void CDriftGroup::Step(int32_t sx, int32_t sy, int32_t g, const CDriftWrap& wrap)
{
    // Steps are in 1/256 pixel: remainders gather in fracX and fracY, and only whole pixels move
    // the sprites. Example with sx 100: the remainder goes 100, 200, then 300 gives dx 1 and
    // leaves 44. Division rounds toward zero, so -300 gives dx -1 and leaves -44.
    fracX += sx;
    const int32_t dx = fracX / 256;
    fracX -= 256 * dx;
    fracY += sy;
    const int32_t dy = fracY / 256;
    fracY -= 256 * dy;
    for (int32_t i = 0; i < count; ++i) {
        int32_t nx = x[i] + dx, ny = y[i] + dy;
        // Group 0 wraps back by spanX once it reaches x0; group 1 wraps forward by spanX once it
        // reaches x1 or less.
        if (g == 0 && nx >= wrap.x0)
            nx -= wrap.spanX;
        if (g == 1 && nx <= wrap.x1)
            nx += wrap.spanX;
        // Both groups wrap up by spanY at yLimit.
        if (ny >= wrap.yLimit)
            ny -= wrap.spanY;
        // A sprite that does not move skips the host call.
        if (nx == x[i] && ny == y[i])
            continue;
        x[i] = nx, y[i] = ny;
        g_host.kstsSetSpritePos(hostHandle(sprite[i]), nx, ny);
    }
}

void CDriftGroup::Release()
{
    // Also clears the remainders, so the next LoadDrift starts from whole positions.
    for (CSpriteRef& s : sprite)
        s = nullptr;
    count = 0;
    fracX = fracY = 0;
}

// --- Decorations ---

void CStageDecor::Release()
{
    // Every area's decorations are released, whichever area loaded them; the ones never made are
    // already null.
    area7Drift[0].Release(), area7Drift[1].Release();
    area7Image = nullptr;
    area8Drift[0].Release(), area8Drift[1].Release();
    for (int k = 0; k < 3; ++k) {
        area8Band[k] = nullptr;
        area8BandImage[k] = nullptr;
    }
    // The river sound is stopped before its reference is dropped.
    if (riverSound)
        g_host.ksStopSound(hostHandle(riverSound));
    riverSound = nullptr;
    area10Sprite[1] = nullptr;
    area10Sprite[0] = nullptr;
    area10Image[0] = area10Image[1] = nullptr;
    battleDrift[0].Release(), battleDrift[1].Release();
    battleImage = nullptr;
}

// Builds both groups from one image, each a grid of rows x columns sprites spaced by the image's
// width and height.
void CStageDecor::LoadDrift(CStage& stage, const CImageRef& image, CDriftGroup* groups, int32_t rows,
                            int32_t columns, int32_t top, int32_t left, int32_t rowHeight, int32_t columnWidth)
{
    for (int32_t g = 0; g < 2; ++g) {
        CDriftGroup& group = groups[g];
        group.count = rows * columns;
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < columns; ++j) {
                // Example for area 7 (3 rows of 4, top 150, left 550): sprite 5, row 1 column 1,
                // starts at (550 + width, 150 + height).
                const int32_t n = i * columns + j;
                // The sprite level equals the group index: group 0 at level 0, group 1 at level 1.
                group.sprite[n] = sysCreateSprite(image, g, 0);
                const ksHandle s = hostHandle(group.sprite[n]);
                // Only the second group is blended (mode 4) and mirrored, so the two grids differ.
                if (g == 1) {
                    g_host.kstsSetSpriteBlend(s, 4);
                    Mirror(group.sprite[n]);
                }
                if (stage.owner)
                    stage.owner->AttachToWorld(group.sprite[n]);
                group.x[n] = left + columnWidth * j;
                group.y[n] = top + rowHeight * i;
                g_host.kstsSetSpritePos(s, group.x[n], group.y[n]);
            }
        group.fracX = group.fracY = 0;
    }
}

void CStageDecor::Load(CStage& stage)
{
    const int32_t area = stage.currentArea;
    // Decorations depend on stage type and current area; any other area gets none.
    if (stage.stageType == 1 && area == 7) {
        area7Image = sysLoadImage("data/stage/ta/img7_spr0");
        const KsSize size = ImageSize(area7Image);
        // The image's height is the row height and its width the column width.
        LoadDrift(stage, area7Image, area7Drift, 3, 4, 150, 550, size.height, size.width);
    } else if (stage.stageType == 1 && area == 8) {
        area8Image = sysLoadImage("data/stage/ta/img8_spr0");
        const KsSize size = ImageSize(area8Image);
        LoadDrift(stage, area8Image, area8Drift, 2, 6, 225, 0, size.height, size.width);
        for (int32_t k = 0; k < 3; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "data/stage/ta/img8_spr%d", k + 1);
            area8BandImage[k] = sysLoadImage(name);
            area8Band[k] = sysCreateSprite(area8BandImage[k], 2, 0);
            // The three bands sit side by side at x 0, 512 and 1024, on level 2 with blend 4.
            g_host.kstsSetSpritePos(hostHandle(area8Band[k]), 512 * k, 0);
            g_host.kstsSetSpriteBlend(hostHandle(area8Band[k]), 4);
            if (stage.owner)
                stage.owner->AttachToWorld(area8Band[k]);
        }
        // Without the sound file riverSound stays null, and Release then has nothing to stop.
        if (sysIsSoundExist("data/se/river")) {
            riverSound = sysLoadSound("data/se/river");
            g_host.ksPlaySound(hostHandle(riverSound), 1);
        }
    } else if (stage.stageType == 1 && area == 10) {
        for (int32_t k = 0; k < 2; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "data/stage/ta/img10_spr%d", k);
            area10Image[k] = sysLoadImage(name);
            area10Sprite[k] = sysCreateSprite(area10Image[k], 0, 0);
        }
        // Only sprite 0 joins the world; sprite 1 is connected to it and then placed at x 512.
        if (stage.owner)
            stage.owner->AttachToWorld(area10Sprite[0]);
        g_host.kstsConnectSprite(hostHandle(area10Sprite[1]), hostHandle(area10Sprite[0]));
        g_host.kstsSetSpritePos(hostHandle(area10Sprite[1]), 512, 0);
    } else if (stage.stageType == 4) {
        battleImage = sysLoadImage("data/stage/bt/img0_spr0");
        const KsSize size = ImageSize(battleImage);
        LoadDrift(stage, battleImage, battleDrift, 2, 5, 344, 0, size.height, size.width);
        // A battle stage restarts its drop timer and sets snapCamera.
        itemDropTimer = 0;
        snapCamera = true;
    }
}

void CStageDecor::Step(CStage& stage)
{
    if (stage.stageType == 1 && stage.currentArea == 7) {
        area7Drift[0].Step(kDriftStep[0][0], kDriftStep[0][1], 0, kDriftArea7);
        area7Drift[1].Step(kDriftStep[1][0], kDriftStep[1][1], 1, kDriftArea7);
    } else if (stage.stageType == 1 && stage.currentArea == 8) {
        area8Drift[0].Step(kDriftStep[0][0], kDriftStep[0][1], 0, kDriftArea8);
        area8Drift[1].Step(kDriftStep[1][0], kDriftStep[1][1], 1, kDriftArea8);
    } else if (stage.stageType == 1 && stage.currentArea == 10) {
        if (!stage.owner || !area10Sprite[0])
            return;
        KsPoint root = {};
        g_host.kstsGetSpritePos(&root, hostHandle(stage.owner->worldRoot));
        // 0.0015625 is 1/640, so the backdrop moves 412 pixels for every 640 of world scroll.
        // Example: root.x -320 gives 320 / 640 * 412 = 206.
        const float x = static_cast<float>(std::abs(static_cast<double>(root.x))) * 0.0015625f * 412.0f;
        g_host.kstsSetSpritePos(hostHandle(area10Sprite[0]), static_cast<int32_t>(std::nearbyint(x)), 0);
    } else if (stage.stageType == 4) {
        battleDrift[0].Step(kDriftStep[0][0], kDriftStep[0][1], 0, kDriftBattle);
        battleDrift[1].Step(kDriftStep[1][0], kDriftStep[1][1], 1, kDriftBattle);
        // An item drops in from above: it pops up 120 pixels and falls. The
        // next attempt follows 600 frames on, also when this one found no
        // free slot.
        if (stage.owner && stage.owner->raceStarted && ++itemDropTimer >= kBattleDropFrames) {
            // With flag 1, PlaceRandomItem passes true to Create; a slot of -1 means no item, and
            // Pop is skipped.
            const int32_t slot = stage.PlaceRandomItem(kItemRandomKind, 1);
            if (slot >= 0)
                stage.owner->items.Pop(slot);
            itemDropTimer = 0;
        }
    }
}

// --- The stage's per-frame steps ---

void CStage::StepDecor() { decor.Step(*this); }

void CStage::Update()
{
    // The battle stage (type 4) has no fall-out check.
    if (!owner || stageType == 4)
        return;
    for (int32_t i = 0; i < 4; ++i) {
        // Only players in the playing state who have a character are checked.
        if (owner->state[i] != PlayerPlaying || !owner->HasChara(i))
            continue;
        const CBodyView b = owner->BodyOf(i);
        // Example in race area 6 with scrollY 0: a body falls once its row passes 580. The sums
        // are in 64 bits so extreme values cannot overflow.
        const bool below = stageType == 1 && currentArea == 6 && int64_t(b.Row()) - 100 > 480 - int64_t(scrollY);
        // Example: with scrollX 200, a body falls once its x is below -250.
        if (below || int64_t(b.x) < -50 - int64_t(scrollX))
            owner->PlayerFell(i);
    }
}

void CStage::Draw()
{
    CStageArea* area = Current();
    if (!owner || !area)
        return;
    KsPoint root = {};
    g_host.kstsGetSpritePos(&root, hostHandle(owner->worldRoot));
    // Layers are only redone when the world root has moved; LoadArea sets the remembered root to
    // kStageRootUnplaced to force a pass.
    if (root.x == lastRootX && root.y == lastRootY)
        return;
    lastRootX = root.x, lastRootY = root.y;
    // The world root moves opposite to the view, so its negated x is the view's left edge.
    const int64_t left = -int64_t(root.x);
    const bool blend = stageType == 4 || (stageType == 1 && (currentArea == 7 || currentArea == 8));
    const bool backdrop = stageType == 1 && currentArea == 10;
    for (uint32_t j = 0; j < area->layerCount; ++j) {
        CStageLayer& layer = area->layers[j];
        // The view is 640 wide. Example, root.x -600 so left 600: a 512-wide layer at x 512
        // overlaps, one at x 0 does not, since 600 < 512 fails.
        const bool inView = left < int64_t(layer.x) + layer.width && left + 640 > layer.x;
        // Every layer in view gets a new sprite, the previous one released,
        // so the layers at level 3 are drawn in their own order also when
        // one comes back into view.
        layer.sprite = nullptr;
        if (!inView)
            continue;
        layer.sprite = sysCreateSprite(layer.image, 3, 0);
        const ksHandle s = hostHandle(layer.sprite);
        owner->AttachToWorld(layer.sprite);
        // The area-10 backdrop layers are drawn with their bottom edge at 480 instead of at their
        // tiled y.
        g_host.kstsSetSpritePos(s, layer.x, backdrop ? 480 - layer.height : layer.y);
        // Race areas 7 and 8, the battle stage and the area-10 backdrop draw their layers with
        // blend 1.
        if (blend || backdrop)
            g_host.kstsSetSpriteBlend(s, 1);
    }
}

int32_t CStage::PlaceRandomItem(int32_t kind, int32_t flag)
{
    const CStageArea* area = Current();
    // An area without an open cell would make the draw loop spin for ever:
    // nothing is drawn and nothing placed.
    if (!area || !area->hasOpenCell || !owner)
        return -1;
    const int32_t width = static_cast<int32_t>(area->width), height = static_cast<int32_t>(area->height);
    int32_t x = 0, y = 0;
    do {
        // Cells are picked at random until one is open; hasOpenCell, checked above, ensures that
        // one exists.
        x = gameRandom(0, width - 1);
        y = gameRandom(0, height - 1);
    } while (GetCellAttr(x, y, 0) != CellOpen);
    // Any nonzero flag is passed to Create as true; the result is Create's slot.
    return owner->items.Create(x, y, kind, flag != 0);
}

void CStage::RevealObjectAt(int32_t x, int32_t y, int32_t z)
{
    const CStageArea* area = Current();
    if (!area)
        return;
    // The row is y - z in 64 bits, as in the terrain queries.
    const int64_t r = int64_t(y) - z;
    for (uint32_t i = 0; i < 6; ++i) {
        const int32_t* rect = kRevealRects[i];
        // Bounds are inclusive and the first rectangle that holds the point ends the search.
        // Example: (153, 270) lies in rectangle 0, which shows object 0.
        if (x >= rect[0] && x <= rect[2] && r >= rect[1] && r <= rect[3]) {
            // An area with fewer objects still ends the search on a match, but shows nothing.
            if (i < area->objectCount)
                g_host.kstsSetSpriteDraw(hostHandle(area->objects[i].sprite), 1);
            return;
        }
    }
}

void CStage::HideObjects()
{
    const CStageArea* area = Current();
    // Without a current area nothing is hidden.
    for (uint32_t k = 0; area && k < area->objectCount; ++k)
        g_host.kstsSetSpriteDraw(hostHandle(area->objects[k].sprite), 0);
}

void CStage::SetObjectLevel(int32_t k, int32_t level)
{
    const CStageArea* area = Current();
    // A k outside the current area's objects is ignored.
    if (area && k >= 0 && static_cast<uint32_t>(k) < area->objectCount)
        g_host.kstsSetSpriteLevel(hostHandle(area->objects[k].sprite), level);
}
