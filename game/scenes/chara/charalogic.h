// The rules of the player-count screen and the character select, apart from
// their drawing: the most humans the configured pads allow, the count's
// cursor and the slots it gives; the select's cursors, picks, Back, phases
// and the computer's fill. Portable; the screens (charaselect.h) draw from
// them.
#ifndef KS_GAME_SCENES_CHARA_CHARALOGIC_H
#define KS_GAME_SCENES_CHARA_CHARALOGIC_H

#include <cstdint>
#include <vector>

#include "game/match/controller.h"
#include "game/match/courseinfo.h"

// Whether slot p's configured pad device is an attached one
// (1 <= device < inputCount). Slot 0 always counts as a human.
bool playerSlotHasPad(int32_t device, int32_t inputCount);
// The most humans: 1 + the slots 1-3 with an attached pad.
int32_t playerCountMax(const int32_t devices[4], int32_t inputCount);
// The count's cursor (humans - 1) after one frame: up or right +1, at most
// 3 and at most most - 1; down or left -1, at least 0.
int32_t playerCountStep(int32_t choice, bool upOrRight, bool downOrLeft, int32_t most);
// The player types the confirmed choice gives: slots 0 to 3 in order, while
// at most choice + 1 humans were given, slot 0 and every slot with an
// attached pad become pads (1); every other slot a CPU player (3).
void playerCountAssign(int32_t choice, const int32_t devices[4], int32_t inputCount, int32_t playerType[4]);

// The character select's rules on the course's teams.
class CCharaSelect {
public:
    // offered: nine flags by character id (id 0 never offered). Active are the
    // pad and net players; every team is made anew, empty.
    CCharaSelect(CourseInfo& course, const bool offered[9]);

    int32_t Count() const { return static_cast<int32_t>(list_.size()); }
    int32_t ListId(int32_t k) const { return list_[k]; }
    bool Active(int32_t p) const { return active_[p]; }
    int32_t Cursor(int32_t p) const { return cursor_[p]; }
    int32_t Phase() const { return phase_; }
    // The first empty member of p's team, or teamSize when full.
    int32_t FirstEmpty(int32_t p) const;
    bool Full(int32_t p) const { return FirstEmpty(p) >= course_.teamSize; }

    // Phase 0, one active player's frame from its controller's flags: moves
    // while the team has an empty member, Front picks, Back takes the last
    // pick back. Sound effects go to Sounds().
    void StepPlayer(int32_t p, const CController& c);
    // The player leaves (net: absent, or the session went down).
    void Deactivate(int32_t p) { active_[p] = false; }
    // After the players: the cursors' pulse, the phase changes and the
    // computer's fill. True when the select is over.
    bool StepPhase();

    // Cursor column of p: the earlier active players whose cursor stands on
    // the same cell. Zoom of p's cursor: 1 + 0.01 d (d the pulse folded at 20).
    int32_t CursorColumn(int32_t p) const;
    float CursorZoom(int32_t p) const;

    // What the frame played (cleared by the caller).
    std::vector<int32_t>& Sounds() { return sounds_; }

private:
    void FillOne(int32_t p);
    bool Has(int32_t p, int32_t id) const;

    CourseInfo& course_;
    bool offered_[9] = {};
    std::vector<int32_t> list_;
    bool active_[4] = {};
    int32_t cursor_[4] = {};
    int32_t pulse_[4] = {};
    int32_t phase_ = 0;
    int32_t timer_ = 0;
    std::vector<int32_t> sounds_;
};

#endif
