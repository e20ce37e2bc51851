// The CPU controller (type 3): the computer's input for one player, drawn
// from its own Mersenne Twister. A real computer player is seeded with the
// match clock (matchclock.h); a fallback of a pad or net controller with
// player x 4357, so every machine of a net game computes the same fallback.
//
// Each update it takes a snapshot of what it may see (CpuView: its own and
// the other characters, the lying items, the players' match states) and
// decides from that alone: the race follows one steering rule per area
// (0-12) and then the common attack and pick-up rule; the battle runs a small
// phase machine (choose a target, approach, attack, grab, carry, struggle,
// idle); the other stage types give no input. Random numbers are drawn in
// the order the rules are written, so two controllers seeded alike decide
// alike from the same situation.
#ifndef KS_GAME_MATCH_CPUCONTROLLER_H
#define KS_GAME_MATCH_CPUCONTROLLER_H

#include "game/frame/gamemath.h"
#include "game/match/bodyview.h"
#include "game/match/controller.h"

class CStage;

// An item slot in use.
struct CpuItem {
    int32_t state = 0;  // 0: lying, free to pick up
    int32_t x = 0, y = 0;
};

constexpr int kCpuMaxItems = 64;

// The situation one decision is made from.
struct CpuView {
    int32_t stageType = 0;
    int32_t area = 0;
    int32_t areaWidth = 0;
    bool raceStarted = false;
    int32_t playerState[4] = {};  // match states (PlayerState)
    int32_t playerType[4] = {};   // controller types
    CBodyView body[4];
    int32_t itemCount = 0;
    CpuItem items[kCpuMaxItems];
    const CStage* stage = nullptr;  // cell look-ups of the race rules (none: open)
};

// The view of the match for the player (characters, items, states).
void cpuViewOf(const CMatch& match, CpuView& view);

// One steering line: a column as a function of the ground row.
struct CpuLine {
    float slope, intercept;
    // round(single(y x slope + intercept)), halves to even.
    int32_t At(int32_t y) const;
};

class CCpuController : public CController {
public:
    static CControllerRef Create(CMatch* match, int32_t player, bool seedFromClock);

    int32_t GetType() const override { return ControllerCpu; }
    void Begin() override;
    void Update() override;

    // Begin from a view (the match's Begin reads the view of its match).
    void BeginWith(const CpuView& view);
    // One update's decision from a view: clears the flags, then decides.
    void Decide(const CpuView& view);

    int32_t charaId = 0;  // the player's character (the match's set-up word)
    bool seedFromClock = false;
    uint32_t seed = 0;
    CMersenneTwister random;
    int32_t stageType = 0;
    int32_t lastX = 0, lastY = 0;
    CpuLine lineL[13] = {};
    bool coin = false;
    CpuLine lineM[13] = {};
    float lastHp = 0;
    int32_t target = 4;  // 4: none
    bool phaseChanged = false;
    int32_t phase = 0;
    int32_t phaseFrames = 0;
    int32_t phaseLength = 0;

private:
    friend struct CpuRules;
};

// States in which a character takes no input from the CPU.
bool cpuIsBusyState(int32_t state);

#endif
