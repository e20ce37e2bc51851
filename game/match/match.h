// The match: one event of a course with four players, their characters and
// controllers, the item block, the special-move slots, the stage, the effect
// system and the in-game sound-effect group, with the per-player state, rank
// and score arrays of the rules.
//
// Life: construct -> Reset -> set-up words (SetPlayer, SetPlayerType,
// SetStage) -> Setup -> Run (areas change inside) -> read score, rank, each
// character's hp and carried item -> destroy. Run is RunBegin, RunFrame until
// it returns false, RunEnd; a caller that interleaves several matches (the
// lock-step check, the course's tests) calls those three itself.
//
// Each frame is exactly one of: a flash frame (nothing moves), a freeze frame
// (only the freeze owner's character, slots and effects move) or a normal
// frame. The simulation never depends on drawing: the camera step, whose
// scroll the fall-out and return-to-play tests read, runs on every frame of
// drawing parity whether the frame is drawn or late; only the draw order,
// sprite placement, render and present are skipped on a late frame.
//
// Determinism: a match reads time, random numbers and input only through its
// own seams (matchclock.h, the game's generator in game/frame/gamerand.h, the
// controllers and netseam.h), never from the engine directly, so several
// matches can run side by side in one test process.
#ifndef KS_GAME_MATCH_MATCH_H
#define KS_GAME_MATCH_MATCH_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "game/frame/holders.h"
#include "game/match/bodyview.h"
#include "game/match/chara.h"
#include "game/match/controller.h"
#include "game/match/effects.h"
#include "game/match/items.h"
#include "game/match/overlay.h"
#include "game/match/overlay.h"
#include "game/match/segroup.h"
#include "game/match/moveslots.h"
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

// What kind of frame the last RunFrame was.
enum MatchBranch : int32_t { BranchNormal = 0, BranchFlash = 1, BranchFreeze = 2 };

class CMatch;

// Makes the controller of player i of the type (1 pad, 2 net, 3 CPU). A test
// may install one on a match before it is set up (CMatch::controllerFactory);
// without one the match makes the kind the type names.
using ControllerFactory = CControllerRef (*)(CMatch* match, int32_t player, int32_t type, void* context);

// The rule state of the start, goal and battle rules.
struct CMatchRuleState {
    int32_t startPhase = 0;  // 0 waiting, 1 started, 2 false start
    int32_t counter = 0;     // frames of the start rule
    int32_t startDelay = 0;  // random start frame, 45-90
    float startSlope = 0, startIntercept = 0;
    float goalSlope = 0, goalIntercept = 0;
    int32_t goalCountdown = 0;
    int32_t battleCountdown = 0;
};

class CMatch : public kevra::DObject {
public:
    CMatch();
    ~CMatch() override;
    CMatch(const CMatch&) = delete;
    CMatch& operator=(const CMatch&) = delete;

    // Clears the set-up words; the draw list back in its own storage, the
    // attack-id counter starts again.
    void Reset();
    void SetPlayer(int32_t i, int32_t chara, float hp, int32_t item);
    void SetPlayerType(int32_t i, int32_t type);
    void SetStage(int32_t type, int32_t number);

    // Loads everything the event needs (stage, items, slots, effects, sounds,
    // controllers, characters); resource failures are fatal.
    void Setup();
    // The frame loop: returns when the match is over or the net session
    // broke; the host's exit request throws CExceptGame.
    void Run(bool netMode);
    void RunBegin(bool netMode);
    // One frame (update, draw when due, frame wait); false when the loop ends
    // (the frame then did nothing).
    bool RunFrame();
    void RunEnd();

    // The controller of player i by its type, through the factory hook when
    // one is installed (player type 1 pad, 2 net, 3 CPU seeded by the clock).
    CControllerRef CreateController(int32_t i);
    CControllerRef GetController(int32_t i) const;
    // The character of player i (null outside 0-3 or before it is loaded).
    CChara* GetChara(int32_t i) const;
    CImageRef GetSpecialBackImage() const { return specialBackImage; }

    // A fresh attack id: the counter + 1, skipping 0 when it wraps.
    int32_t NewAttackId();
    // Lets the id hit again (removes it from every character's hit list).
    void ForgetAttackId(int32_t id);
    void SetFreeze(int32_t frames, int32_t owner);
    // A white full-screen flash for the frames.
    void StartFlash(int32_t frames);
    // Hangs the sprite under the world root.
    void AttachToWorld(const CSpriteRef& sprite);
    // Clamps the scroll to the current area (x to at most 0, then at least
    // 640 - width; y likewise with 480), writes it back and moves the world
    // root there.
    void SetScroll(int32_t& x, int32_t& y);
    // Restarts the current area (advance false) or goes to the next one.
    void ChangeArea(bool advance);
    // Whether the match is over; moves to the next area when the current one
    // ended and another follows.
    bool IsOver();
    // Releases the characters, the controllers, the stage's areas, the sound
    // group, the world root and the draw list.
    void ReleaseResources();

    // --- Rules (matchrules.cpp) ---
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
    // KnockOut's state and place without its score.
    void PutOut(int32_t i);
    // Battle: as KnockOut; else Retired, -50.
    void Disqualify(int32_t i);
    void Halt(int32_t i);
    // Fell out of the view: Returning; -10 and sounds 9, 20 unless it fell
    // within the last 60 frames.
    void PlayerFell(int32_t i);
    // Back in play; sound 21 unless it came back within the last 60 frames.
    void ReturnToPlay(int32_t i);
    // The rule step of a frame that is not a flash frame.
    void UpdateRules();
    // Whether a player is in play (Playing, Halted or Returning).
    bool InPlay(int32_t i) const;

    // --- Hits (matchhits.cpp) and the carry step ---
    void CheckHits();
    void UpdateReleases();

    // --- Draw order (draworder.cpp) ---
    void SortDrawOrder(bool flat);
    void PushDrawEntry(int32_t e);
    bool IsDrawnOver(int32_t a, int32_t b) const;
    bool IsDrawnOverFlat(int32_t a, int32_t b) const;
    int32_t DrawDepth(int32_t e) const;

    // --- The characters and items as the rules, the camera, the draw order
    // and the CPU see them (matchviews.cpp) ---
    bool HasChara(int32_t i) const;
    CBodyView BodyOf(int32_t i) const;
    // The kind of the item player i's character holds (8 for none).
    int32_t HeldItemKind(int32_t i) const;
    // The slot of the n-th active item.
    int32_t ActiveItemSlot(int32_t n) const;
    // The item's point (x, ground y); false for a slot not in use.
    bool ItemPoint(int32_t slot, int32_t& x, int32_t& y) const;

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
    CStreamRef fanfare;
    uint32_t attackIdCounter = 0;
    bool resyncPending = false;
    CSpriteRef worldRoot;
    CImageRef rootImage;  // the blank image the world root shows
    uint32_t drawCount = 0;
    uint32_t drawCapacity = 8;
    kevra::DRefPtr<int32_t> drawList;
    int32_t drawInline[8] = {};
    bool cameraReset = false;
    // The match's combat flag: the start signal has been given.
    bool raceStarted = false;
    bool someoneFell = false;
    bool areaMayEnd = false;
    int32_t state[4] = {};
    int32_t rank[4] = {-1, -1, -1, -1};
    int32_t score[4] = {};
    int32_t backGuard[4] = {};
    int32_t fallGuard[4] = {};
    int32_t flashFrames = 0;
    int32_t freezeFrames = 0;
    int32_t freezeOwner = 0;
    CImageRef flashImage;
    CSpriteRef overlaySprite;
    CImageRef specialBackImage;
    int32_t overlayLevel = 5;
    bool areaChangeRequest = false;
    int32_t firstRuleStep = 1;
    int32_t falseStarts[4] = {};
    CMatchRuleState rules;

    // The loop's own state: the frame parity (net play draws every second
    // frame), the last frame's branch, frames run, areas changed.
    int32_t frameParity = 0;
    MatchBranch lastBranch = BranchNormal;
    uint32_t framesRun = 0;
    uint32_t areaChanges = 0;
    // Set when the last RunFrame drew.
    bool drewLastFrame = false;

    // The test seam: makes the controllers when set (see ControllerFactory).
    ControllerFactory controllerFactory = nullptr;
    void* controllerFactoryContext = nullptr;

private:
    void UpdateFrame();
    void DrawFrame();
    void StepCamera();
    void FlashFrame();
    void FreezeFrame();
    void NormalFrame();
    void Resync();
    void StartRule(bool first, float x1, float y1, float x2, float y2);
    void GoalRule(bool first);
    void BattleRule(bool first);
    // Characters (matchviews.cpp).
    void LoadCharas();
    void PlaceCharas(bool firstArea, const int32_t order[4], const int32_t wait[4]);
    void UpdateChara(int32_t i);
    void PlaceCharaSprites();
    void SetCharaLevel(int32_t i, int32_t level);
    void HalveHp(int32_t i);
    void KeepHeldItem(int32_t i);
};

#endif
