// Stage decorations: the moving pictures of some areas. Race (stage type 1)
// area 7 and area 8 have two drifting groups of sprites each, area 8 also
// three parallax bands and a looping river sound ("data/se/river", when it
// exists), area 10 a parallax backdrop of two sprites; the battle arena
// (stage type 4) has two drifting groups and drops an item in from above
// (it pops up and falls) every 600 frames once the start signal was given.
// Everything hangs under the match's world root, so it scrolls with the stage.
//
// A drift group moves all its sprites by a fixed step in 1/256 pixel per
// frame (group 0 (46, 69), group 1 (-26, 51)), keeping the sub-pixel
// remainders, and wraps each sprite that leaves its band. The group keeps
// its sprites' positions itself (nothing else moves them), so a step costs
// one host call per sprite that moved.
#ifndef KS_GAME_MATCH_STAGEDECOR_H
#define KS_GAME_MATCH_STAGEDECOR_H

#include <cstdint>

#include "game/frame/holders.h"

class CStage;

// Where the sprites of a drift group wrap.
struct CDriftWrap {
    int32_t x0;       // group 0: x >= x0 -> x - spanX
    int32_t x1;       // group 1: x <= x1 -> x + spanX
    int32_t spanX;
    int32_t yLimit;   // both groups: y >= yLimit -> y - spanY
    int32_t spanY;
};

// N sprites of one image moved together.
struct CDriftGroup {
    static constexpr int kMax = 12;
    CSpriteRef sprite[kMax];
    int32_t x[kMax] = {}, y[kMax] = {};
    int32_t count = 0;
    int32_t fracX = 0, fracY = 0;  // 1/256 pixel
    // One frame: step (sx, sy) in 1/256 pixel, group g's wrap rule.
    void Step(int32_t sx, int32_t sy, int32_t g, const CDriftWrap& wrap);
    void Release();
};

class CStageDecor {
public:
    // Releases every decoration (area-7, area-8, area-10 and battle ones, in
    // that order).
    void Release();
    // Loads the decorations of the stage's current area, if it has any.
    void Load(CStage& stage);
    // The stage-specific step of an updated frame.
    void Step(CStage& stage);

    CImageRef area7Image;
    CDriftGroup area7Drift[2];
    CImageRef area8Image;
    CDriftGroup area8Drift[2];
    CImageRef area8BandImage[3];
    CSpriteRef area8Band[3];
    CSoundRef riverSound;
    CImageRef area10Image[2];
    CSpriteRef area10Sprite[2];
    bool snapCamera = false;
    CImageRef battleImage;
    CDriftGroup battleDrift[2];
    int32_t itemDropTimer = 0;

private:
    void LoadDrift(CStage& stage, const CImageRef& image, CDriftGroup* groups, int32_t rows, int32_t columns,
                   int32_t top, int32_t left, int32_t rowHeight, int32_t columnWidth);
};

// The drift steps of the two groups, 1/256 pixel per frame.
constexpr int32_t kDriftStep[2][2] = {{46, 69}, {-26, 51}};
constexpr CDriftWrap kDriftArea7 = {1318, 294, 1024, 662, 768};
constexpr CDriftWrap kDriftArea8 = {1280, -256, 1536, 481, 512};
constexpr CDriftWrap kDriftBattle = {800, -256, 1056, 600, 512};
// Frames between two battle item drops.
constexpr int32_t kBattleDropFrames = 600;

#endif
