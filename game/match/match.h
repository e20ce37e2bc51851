// The match: one event of a course with four players, their controllers (and,
// later, characters), the item block, the special-move slots, the stage, the
// effect system and the in-game sound-effect group, with the per-player
// state, rank and score arrays of the rules.
//
// What exists so far is the data and the small operations other parts call;
// the set-up and the frame loop come with the match loop. Determinism: a match
// reads time, random numbers and input only through its own seams
// (matchclock.h, the game's generator in game/frame/gamerand.h, the
// controllers and netseam.h), never from the engine directly, so several
// matches can run side by side in one test process.
#ifndef KS_GAME_MATCH_MATCH_H
#define KS_GAME_MATCH_MATCH_H

#include <cstdint>

#include "base/dobject.h"
#include "game/frame/holders.h"
#include "game/match/chara.h"
#include "game/match/controller.h"
#include "game/match/effects.h"
#include "game/match/items.h"
#include "game/match/overlay.h"
#include "game/match/segroup.h"
#include "game/match/specialslots.h"
#include "game/match/stage.h"

// A player's state in the match (the rules move players between them).
enum PlayerState : int32_t {
    PlayerPlaying = 0,    // in play
    PlayerFinished = 1,   // has a place (exit, goal, or beaten in a battle)
    PlayerRetired = 2,    // out for the rest of the event
    PlayerOut = 3,        // out for the rest of the area
    PlayerHalted = 4,     // stopped until the area restarts (false start)
    PlayerReturning = 5,  // fell out of the playfield; the computer brings it back
};

class CMatch;

// Makes the controller of player i of the type (1 pad, 2 net, 3 CPU). A test
// may install one on a match before it is set up (CMatch::controllerFactory);
// without one the match makes the kind the type names.
using ControllerFactory = CControllerRef (*)(CMatch* match, int32_t player, int32_t type, void* context);

class CMatch : public kevra::DObject {
public:
    CMatch() = default;
    ~CMatch() override;
    CMatch(const CMatch&) = delete;
    CMatch& operator=(const CMatch&) = delete;

    // Clears the set-up words; the attack-id counter starts again.
    void Reset();
    void SetPlayer(int32_t i, int32_t chara, float hp, int32_t item);
    void SetPlayerType(int32_t i, int32_t type);
    void SetStage(int32_t type, int32_t number);

    // The controller of player i by its type, through the factory hook when
    // one is installed (player type 1 pad, 2 net, 3 CPU seeded by the clock).
    CControllerRef CreateController(int32_t i);
    CControllerRef GetController(int32_t i) const;

    // A fresh attack id: the counter + 1, skipping 0 when it wraps.
    int32_t NewAttackId();
    // Lets the id hit again (removes it from every character's hit list).
    void ForgetAttackId(int32_t id);
    // The character of player i (null outside 0-3 or before it is loaded).
    CChara* GetChara(int32_t i) const;
    // The freeze of a special move: only the owner's character, slots and
    // effects move for `frames` frames.
    void SetFreeze(int32_t frames, int32_t owner);
    // The white full-screen flash of a special move's start.
    void StartFlash(int32_t frames);

    // Player state operations (a score change also shows the player's score
    // pop-up; sounds are of the game group).
    // score += d; sound 8 for a gain, 9 for a loss.
    void AddScore(int32_t i, int32_t d);
    // Without a place: best takes the smallest free place (sound 25), else
    // the largest free place.
    void AssignRank(int32_t i, bool best);
    // State Finished, then AssignRank.
    void Finish(int32_t i, bool best);
    // Battle: Finished with the largest free place; else Out, -10.
    void KnockOut(int32_t i);
    // Battle: as KnockOut; else Retired, -50.
    void Disqualify(int32_t i);
    void Halt(int32_t i);
    // Fell out of the view: Returning; -10 and sounds 9, 20 unless it fell
    // within the last 60 frames.
    void PlayerFell(int32_t i);
    // Back in play; sound 21 unless it came back within the last 60 frames.
    void ReturnToPlay(int32_t i);
    // Hangs the sprite under the world root.
    void AttachToWorld(const CSpriteRef& sprite);
    // Clamps the scroll to the current area (x to at most 0, then at least
    // 640 - width; y likewise with 480), writes it back and moves the world
    // root there.
    void SetScroll(int32_t& x, int32_t& y);
    // Releases the controllers, the stage's areas, the sound group, the
    // world root.
    void ReleaseResources();

    // Set-up words.
    int32_t charaId[4] = {};
    float startHp[4] = {};
    int32_t startItem[4] = {8, 8, 8, 8};
    int32_t playerType[4] = {};
    int32_t stageType = 0;
    int32_t stageNumber = 0;
    bool netMode = false;

    CCharaRef charas[4];
    CControllerRef controllers[4];
    CItemManager items;
    CSpecialManager specials;
    CStage stage;
    CMatchHud hud;
    CEffectManager effects;
    CSeGroup seGame;
    CSpriteRef worldRoot;
    uint32_t attackIdCounter = 0;

    CImageRef flashImage;        // 1 x 1: the flash and the freeze veil
    CImageRef specialBackImage;  // "data/sys/game_special_backitem": cut-in streaks
    int32_t flashFrames = 0;
    int32_t freezeFrames = 0;
    int32_t freezeOwner = 0;

    // The match's combat flag: the start signal has been given.
    bool raceStarted = false;
    bool someoneFell = false;
    int32_t state[4] = {};
    int32_t rank[4] = {-1, -1, -1, -1};
    int32_t score[4] = {};
    int32_t backGuard[4] = {};
    int32_t fallGuard[4] = {};

    // The test seam: makes the controllers when set (see ControllerFactory).
    ControllerFactory controllerFactory = nullptr;
    void* controllerFactoryContext = nullptr;
};

#endif
