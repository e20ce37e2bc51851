// The character: one player's body in a match, its 71-state action machine,
// its three-track animation with hit boxes, and the movement, input, attack,
// carrying, damage and hazard rules that drive it.
//
// Coordinates are whole pixels: x across (right grows), y the ground row
// (depth, down grows), z the height above it; the body is drawn and its boxes
// placed at (x, y - z). Speeds are 8.8 fixed point (1/256 pixel per frame);
// every axis keeps its own remainder, and a move is (remainder + speed) / 256
// truncated toward zero. facing 1 is right (pictures face right), 0 left.
//
// One file per concern:
//   chara.cpp        object, loading, the per-frame update and the state table
//   charaanim.cpp    animation tracks, composing boxes, events, blended sets
//   charamove.cpp    placement, ground and air movement, steps, ladders, water
//   charainput.cpp   input categories, attacks, carrying, special moves, cut-in
//   charadamage.cpp  hits, knock-outs, retirement, goal and deadly cells
//
// Readings this code settles (kept the same in every file):
//   - the match's "combat flag" is CMatch::raceStarted;
//   - Retire counts a knock-out as CMatch::KnockOut and a fall as
//     CMatch::Disqualify;
//   - reaching a goal cell is CMatch::Finish(p, true) for the player and for
//     the player it carries;
//   - a plain "air move" of the state table (not the jumps') is
//     UpdateAir(0, false, false): gravity from the first frame, no steering.
// Checks against damaged data: a state machine that changes state more than
// kCharaMaxTransitions times in one frame ends the frame (logged once); an
// animation event's sound number outside the game group, and a hand frame
// outside the item's frames, do nothing (logged once). The in-file references
// of prop.prp are checked when it is read (charadata.h).
#ifndef KS_GAME_MATCH_CHARA_H
#define KS_GAME_MATCH_CHARA_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "game/frame/gamemath.h"
#include "game/frame/holders.h"
#include "game/match/charadata.h"
#include "game/match/controller.h"

class CMatch;

// The character's action state (CChara::state).
enum CharaState : int32_t {
    CharaStand = 0, CharaWalk, CharaDash, CharaBrake, CharaJumpSquat, CharaJump, CharaLand, CharaDown,
    CharaCarried, CharaGetUp, CharaEscape, CharaThrown,
    CharaUpAttack = 12, CharaUpAttackWalk, CharaUpAttackDash, CharaDownAttack, CharaDownAttackWalk,
    CharaDownAttackDash, CharaFrontAttack, CharaFrontAttackWalk, CharaFrontAttackDash, CharaBackAttack,
    CharaBackAttackWalk, CharaBackAttackDash, CharaAirFrontAttack, CharaAirBackAttack, CharaLadderAttack,
    CharaItemSwing = 27, CharaItemSwingWalk, CharaItemSwingDash,
    CharaHitBehind = 30, CharaHitFront, CharaKnockedFromBehind, CharaKnockedFromFront,
    CharaLadderGrab = 34, CharaLadderIdle, CharaClimb,
    CharaGrab = 37, CharaCarryStand, CharaCarryWalk, CharaCarryDash, CharaCarryBrake,
    CharaThrow = 42, CharaThrowWalk, CharaThrowDash, CharaAirThrow,
    CharaPutDown = 46, CharaPutDownWalk, CharaPutDownDash, CharaAirPutDown,
    CharaCarryJumpSquat = 50, CharaCarryJump, CharaCarryLand,
    CharaStepHop = 53, CharaCarryStepHop, CharaBounce,
    CharaItemBackSwing = 56, CharaItemBackSwingWalk, CharaItemBackSwingDash,
    CharaAirItemSwing = 59, CharaAirItemBackSwing,
    CharaGoal = 61, CharaOut, CharaSpring, CharaItemSpecial, CharaHitBehind2, CharaHitFront2,
    CharaKnockOut = 67, CharaWait, CharaBattleBackAttack, CharaOwnSpecial,
    kCharaStateCount = 71,
};

// Input categories of CChara::CheckInput (a mask of them).
enum CharaInput : int32_t {
    InputWalk = 0x1,
    InputDash = 0x2,
    InputJump = 0x4,
    InputAttack = 0x8,
    InputGrab = 0x10,
    InputCarryKeep = 0x20,    // carried player updated; nothing carried: leave carrying
    InputCarryUpdate = 0x40,  // carried player updated
    InputCarryWalk = 0x80,
    InputCarryDash = 0x100,
    InputCarryJump = 0x200,
    InputCarryThrow = 0x400,
    InputHeldItem = 0x800,    // the held item follows the hand or is thrown
    InputItemBox = 0x1000,    // the held item's box is the attack box
};

// Controller directions and buttons as the character asks for them.
enum CharaDir : int32_t { DirUp = 0, DirDown, DirLeft, DirRight, DirDashLeft, DirDashRight };
enum CharaButton : int32_t { ButtonFront = 0, ButtonBack, ButtonJump, ButtonSpecial };

constexpr int kCharaTracks = 3;
constexpr int kCharaHitIds = 16;
constexpr int kCharaStreaks = 32;
constexpr int32_t kCharaNoItem = 8;        // carriedKind: nothing to hand back
constexpr int32_t kCharaNobody = 4;        // noHitPlayer: every player may be hit
constexpr int32_t kCharaMaxTransitions = 32;

class CChara : public kevra::DObject {
public:
    CChara() = default;
    ~CChara() override = default;
    CChara(const CChara&) = delete;
    CChara& operator=(const CChara&) = delete;

    // --- Life cycle (chara.cpp) ---
    // Loads the character of the id for player `player` of the match: its
    // pictures (colour variant "img0_<n>" for the n-th earlier player with the
    // same character, else "img0"), the three track sprites under the world
    // root, the cut-in portrait, prop.prp; then places it at its start point.
    void Load(CMatch* match, int32_t player, int32_t charaId, float hp, int32_t carriedKind);
    // One frame (players 0-3 in order, by the match loop).
    void Update();
    // prevState <- state, state <- s, the enter action runs next.
    void SetState(int32_t s);
    // A change applied at the start of the next Update.
    void SetDeferredState(int32_t s);

    // --- Animation (charaanim.cpp) ---
    void SetAnimation(const CCharaAnimSet* set, bool sink);
    void SetAnimation(int32_t set, bool sink) { SetAnimation(&prop.animSet[set], sink); }
    // A walking or dashing attack: legs of legsSet under attackSet's tracks 1-2.
    void StartBlend(int32_t legsSet, int32_t attackSet, bool sink);
    // One tick of every track, then the events that came due.
    void TickAnimation();
    // The body box, or an empty one while noBodyBox is set.
    CHitBox GetBodyBox() const;
    // Places track 0's sprite at the character (the match's draw step).
    void UpdateSpritePosition();
    // Shows every track's current frame again and composes (after a turn).
    void RefreshSprites();
    // Ticks of the current track-0 cycle: the finished frames' durations plus
    // trackTimer[0].
    int32_t CycleTicks() const;
    bool Finished() const { return trackDone[0] != 0; }

    // --- Movement (charamove.cpp) ---
    void PlaceAtStart(bool fromStart, int32_t startIndex, int32_t waitFrames);
    void StartAirborne(int32_t speed, int32_t depthSpeed);
    bool UpdateAir(int32_t holdFrames, bool holdJump, bool steer);
    bool MoveOnGround(bool stopWhenReleased, bool wallBounce, bool useDashSpeed, bool roll, bool doubleSpeed,
                      bool depthAllowed, bool useCapturedDirs, int32_t speedLoss, bool carrying,
                      bool forwardOnlyWhileHeld);
    bool CheckLanding(bool carrying);
    void UpdateWater();
    bool IsAutoWalk() const;
    void PlaceOnGroundHere();
    // The drop-shadow point (ground x, y, height) and the body's height above
    // it; false when no shadow is drawn.
    bool ShadowPoint(int32_t& sx, int32_t& sy, int32_t& sz, int32_t& offset) const;
    // Start of the jump from the squat (states 4 and 50).
    void StartJump(bool carrying);
    // Bounce (55) and spring (63) speed: airSpeed x walkSpeed / dashSpeed
    // (halved on a slow cell), held to 282..kCharaMaxSpeed.
    int32_t BounceSpeed() const;
    // The speed braking loses in this frame: (stateFrame + 1) x brakeDecel.
    int32_t BrakeLoss() const;
    bool UpdateClimb();

    // --- Input, attacks, carrying, specials (charainput.cpp) ---
    bool CheckInput(int32_t mask);
    void UpdateCarried(CChara& carrier);
    bool HasOwnSpecial() const;
    // The struggle of a lying (7) or carried (8) character; true on a change.
    bool Struggle();
    void EnterItemSpecial();
    bool UpdateItemSpecial();
    void EnterOwnSpecial();
    bool UpdateOwnSpecial();
    // Step d of the update: the cut-in's timer, build and streaks.
    void UpdateCutIn();
    void ReleaseCutIn();

    // --- Damage and hazards (charadamage.cpp) ---
    void ApplyHit(int32_t attackId, int32_t attacker);
    void Retire();
    bool CheckHazards();
    void HitEffect(int32_t effect);
    // The knock-out fade of state 67; true when it retired the character.
    bool UpdateKnockOut();
    // Net play: the player's machine is gone (or the session is).
    bool NetRetired() const;

    // --- Helpers shared by the files ---
    CController& Pad() const { return *controller; }
    bool DirHeld(int32_t k) const { return controller && controller->IsDirHeld(k); }
    bool DirPressed(int32_t k) const { return controller && controller->IsDirPressed(k); }
    bool ButtonHeld(int32_t k) const { return controller && controller->IsButtonHeld(k); }
    bool ButtonPressed(int32_t k) const { return controller && controller->IsButtonPressed(k); }
    // The direction the character faces / its opposite is held.
    bool FrontHeld() const { return DirHeld(facing ? DirRight : DirLeft); }
    bool BackHeld() const { return DirHeld(facing ? DirLeft : DirRight); }
    bool HoldsItem() const { return held >= 4; }
    bool CarriesPlayer() const { return held >= 0 && held <= 3; }
    uint32_t CellHere() const;             // attribute of the cell at the position
    int32_t PlayerStatus() const;          // the match's state of this player
    void PlaySe(int32_t n) const;          // game group sound n (checked)
    void SpawnEffect(int32_t effect, int32_t ox, int32_t oy, float a, float b) const;
    CChara* Other(int32_t i) const;        // character of player i (null when none)
    void ReleaseAttackId();
    void DropHeldItem();
    void LetGoCarried();
    // Per-state enter and update actions (chara.cpp).
    void Enter();
    bool UpdateState();

    // --- Fields ---
    CMatch* match = nullptr;
    int32_t charaId = 0;
    int32_t player = 0;
    CControllerRef controller;
    int32_t x = 0, y = 0, z = 0;
    int32_t facing = 1;
    int32_t state = CharaWait;
    int32_t enterPending = 0;
    int32_t stateFrame = 0;
    int32_t prevState = CharaWait;
    uint8_t onGround = 0;
    uint8_t inWater = 0;
    uint8_t battleMode = 0;
    float maxHp = 0, hp = 0;
    float recoverAmount = 0, recoverRatio = 0;
    float attackPower = 0;
    CImageRef image;
    int32_t drawLevel = 0;
    int32_t levelOffset[kCharaTracks] = {3, 4, 2};
    CSpriteRef trackSprite[kCharaTracks];
    const CCharaAnimSet* animSet = nullptr;
    int32_t trackFrame[kCharaTracks] = {};
    int32_t trackTimer[kCharaTracks] = {};
    uint8_t trackDone[kCharaTracks] = {};
    int32_t skipTicks = 0;
    int32_t carryOffsetX = 0, carryOffsetY = 0;
    int32_t nextEvent = 0;
    uint8_t sinkFlag = 0;
    float bobPhase = 0;
    int32_t bobOffset = 0, waterOffset = 0;
    int32_t rippleCounter = 0;
    int32_t fracX = 0, fracDepth = 0, fracZ = 0;
    uint8_t stepFlags[4] = {};  // step-right done, pending; step-left done, pending
    int32_t airFrame = 0, vz = 0, vx = 0, vx0 = 0, vDepth = 0, airFacing = 1, baseZ = 0;
    uint8_t heldForward = 0, heldBack = 0, heldUp = 0, heldDown = 0;
    uint8_t noBodyBox = 0;
    CHitBox bodyBox, attackBox, grabBox;
    int32_t noHitPlayer = kCharaNobody;
    int32_t attackId = 0;
    int32_t hitIds[kCharaHitIds] = {};
    CCharaAnimSet scratchSet;
    int32_t scratchCapacity[kCharaTracks] = {};
    int32_t legTime = 0;
    uint8_t deferredPending = 0;
    int32_t deferredState = 0;
    int32_t comboWindow = 0;
    int32_t handX = 0, handY = 0, handFrame = 0;
    int32_t held = -1;  // -1 nothing; 0-3 carried player; 4 + n item slot n
    uint8_t carryUpdate = 0;
    int32_t carriedKind = kCharaNoItem;
    int32_t cutInTimer = 0;
    CImageRef specialImage, cutInBandImage;
    CSpriteRef cutInPortrait, cutInBand;
    struct Streak {
        CSpriteRef sprite;
        int32_t speed = 0;
    } cutInStreaks[kCharaStreaks];
    int32_t waitFrames = 0;
    int32_t airHoldFrames = 0;
    int32_t struggle = 0;
    int32_t throwerIndex = 0;
    int32_t climbSpeed = 0;
    // prop.prp: tuning (walkSpeed ... knockSpeed, downTime, cutInLength) and
    // the 73 animation sets.
    CCharaProp prop;
};

using CCharaRef = kevra::DRefPtr<CChara>;

// Writes one debug-log line the first time a kind (0-31) of data fault is
// met in the process; later ones of the kind are silent.
void charaLogOnce(uint32_t kind, const char* what, int32_t value);

#endif
