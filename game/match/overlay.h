// The battle overlay: the bottom strip of the match screen (each player's
// face, and beside it the place, a state label or the HP gauge), the score
// pop-ups and the timed full-screen messages (ready, start, finish), all cut
// from the guide panel picture (guide.h) and drawn as screen sprites (never
// under the world root).
//
// Levels: faces, status, messages and flashes 80; score bursts 81; score
// numbers 82. Player i's column starts at x = 140 i. Sprites are made when
// first needed and released when their timer or condition ends; the
// destructor releases the rest.
#ifndef KS_GAME_MATCH_OVERLAY_H
#define KS_GAME_MATCH_OVERLAY_H

#include <cstdint>

#include "game/frame/holders.h"
#include "game/match/guide.h"

class CMatch;

// One player's overlay state.
struct HudPlayer {
    int32_t shownState = 0;
    int32_t shownRank = -1;
    CSpriteRef status[3];  // place digit and mark, a state label, or the gauge
    int32_t popupValue = 0;
    int32_t popupTimer = 0;
    int32_t burstTimer = 0;
    CSpriteRef burst;
    CSpriteRef sign, tens, units, mark;
};

// What one update reads of the match: per player its state, rank and its
// character's hit points.
struct HudInput {
    int32_t state[4] = {};
    int32_t rank[4] = {-1, -1, -1, -1};
    float hp[4] = {};
    float maxHp[4] = {};
};

class CMatchHud {
public:
    // Stores the match, loads the four faces (the characters of the match's
    // charaId), the panel picture and the layout; nothing is shown yet but
    // the faces.
    void Load(CMatch* match);
    // Player i's pop-up shows d: 60 frames of number, 30 of burst.
    void ShowScore(int32_t i, int32_t d);
    // Ends every player's pop-up (area change).
    void ClearPopups();
    void StartReady() { readyTimer = 30; }
    // Also sound 4 of the match's "game" group.
    void StartGo();
    void StartFinish();
    // Once per frame (not on flash frames): reads the match and draws.
    void Update();
    // The frame's drawing from the given state (what Update does once it has
    // read the match).
    void Draw(const HudInput& in);
    // Releases every sprite and image.
    void Release();

    CMatch* match = nullptr;
    CImageRef faceImage[4];
    CSpriteRef faceSprite[4];
    CImageRef panelImage;
    CGuideLayout layout;
    HudPlayer player[4];
    int32_t readyTimer = 0;
    CSpriteRef readySprite;
    int32_t goTimer = 0;
    CSpriteRef goSprite;
    CImageRef flashImage;
    CSpriteRef flashSprite;
    int32_t finishTimer = 0;
    CSpriteRef finishSprite;
    CImageRef finishFlashImage;
    CSpriteRef finishFlashSprite;
};

#endif
