// The rules of the player-count screen and the character select.
#include "game/scenes/chara/charalogic.h"

#include "game/frame/gamerand.h"

// Device 0 and any device at or beyond inputCount do not count as attached.
bool playerSlotHasPad(int32_t device, int32_t inputCount) { return device >= 1 && device < inputCount; }

// Slot 0 is counted without a test, so the result is 1 to 4.
int32_t playerCountMax(const int32_t devices[4], int32_t inputCount)
{
    int32_t most = 1;
    for (int32_t p = 1; p < 4; ++p)
        most += playerSlotHasPad(devices[p], inputCount) ? 1 : 0;
    return most;
}

int32_t playerCountStep(int32_t choice, bool upOrRight, bool downOrLeft, int32_t most)
{
    // Up is applied before down, so with both pressed at choice 3 the result is 2. Below 3 the two
    // cancel.
    if (upOrRight && choice < 3 && choice < most - 1)
        ++choice;
    if (downOrLeft && choice > 0)
        --choice;
    return choice;
}

void playerCountAssign(int32_t choice, const int32_t devices[4], int32_t inputCount, int32_t playerType[4])
{
    int32_t humans = 0;
    for (int32_t p = 0; p < 4; ++p) {
        const bool pad = p == 0 || playerSlotHasPad(devices[p], inputCount);
        // Humans can be fewer than choice + 1 when pads are missing. With choice 1 and a pad only
        // on slot 2, slots 0 and 2 become pads and slots 1 and 3 CPU players.
        if (pad && humans < choice + 1) {
            playerType[p] = ControllerPad;
            ++humans;
        } else {
            playerType[p] = ControllerCpu;
        }
    }
}

CCharaSelect::CCharaSelect(CourseInfo& course, const bool offered[9]) : course_(course)
{
    // list_ holds the offered ids 1 to 8 in ascending order; offered[0] is ignored.
    for (int32_t id = 1; id <= 8; ++id) {
        offered_[id] = offered[id];
        if (offered[id])
            list_.push_back(id);
    }
    course_.MakeTeams();
    const int32_t k = Count();
    static constexpr int32_t kWide[4] = {0, 3, 4, 7}, kNarrow[4] = {0, 1, 0, 1};
    for (int32_t p = 0; p < 4; ++p) {
        active_[p] = course_.playerType[p] == ControllerPad || course_.playerType[p] == ControllerNet;
        const int32_t start = k >= 3 ? kWide[p] : kNarrow[p];
        // Start cells are 0, 3, 4, 7 with three or more characters, else 0, 1, 0, 1, clamped to
        // the last cell. With five characters they are 0, 3, 4, 4; with none, all 0.
        cursor_[p] = start < k - 1 ? start : (k > 0 ? k - 1 : 0);
    }
}

int32_t CCharaSelect::FirstEmpty(int32_t p) const
{
    const std::vector<TeamMember>& team = course_.team[p];
    for (int32_t m = 0; m < static_cast<int32_t>(team.size()); ++m)
        if (team[m].charaId == 0)
            return m;
    return static_cast<int32_t>(team.size());
}

bool CCharaSelect::Has(int32_t p, int32_t id) const
{
    for (const TeamMember& m : course_.team[p])
        if (m.charaId == id)
            return true;
    return false;
}

void CCharaSelect::StepPlayer(int32_t p, const CController& c)
{
    std::vector<TeamMember>& team = course_.team[p];
    const int32_t k = Count();
    const int32_t empty = FirstEmpty(p);
    // Moving and picking need an empty member and a non-empty list. Back, below, works even on a
    // full team.
    if (empty < static_cast<int32_t>(team.size()) && k > 0) {
        int32_t pos = cursor_[p];
        if (c.IsDirPressed(2))
            pos -= 1;
        if (c.IsDirPressed(3))
            pos += 1;
        if (c.IsDirPressed(0))
            pos -= 4;
        if (c.IsDirPressed(1))
            pos += 4;
        // Wraps modulo the list size. With six characters, cursor 1 and -4 gives 3.
        while (pos < 0)
            pos += k;
        while (pos >= k)
            pos -= k;
        if (pos != cursor_[p]) {
            cursor_[p] = pos;
            pulse_[p] = 0;
            sounds_.push_back(0);
        }
        if (c.IsButtonPressed(0)) {
            const int32_t id = list_[cursor_[p]];
            // A duplicate pick only plays sound 2. A pick fills the first empty member and plays
            // sound 1.
            if (Has(p, id)) {
                sounds_.push_back(2);
            } else {
                team[empty].charaId = id;
                sounds_.push_back(1);
            }
        }
    }
    if (c.IsButtonPressed(1)) {
        // Clears the member just before the first empty one, so picks are taken back in the order
        // they were made.
        const int32_t last = FirstEmpty(p) - 1;
        if (last >= 0) {
            team[last].charaId = 0;
            sounds_.push_back(2);
        }
    }
}

void CCharaSelect::FillOne(int32_t p)
{
    const int32_t empty = FirstEmpty(p);
    if (empty >= course_.teamSize)
        return;
    // A team that already holds every offered character gets none (the draw
    // would never end).
    bool left = false;
    for (int32_t id : list_)
        left = left || !Has(p, id);
    if (!left)
        return;
    int32_t id = 0;
    // offered_[0] is false, so a draw of 0 is redrawn along with held or unoffered ids.
    do
        id = gameRandom(0, 8);
    while (!offered_[id] || Has(p, id));
    course_.team[p][empty].charaId = id;
    sounds_.push_back(1);
}

bool CCharaSelect::StepPhase()
{
    // Each pulse cycles 0 to 39.
    for (int32_t& pulse : pulse_)
        pulse = pulse >= 39 ? 0 : pulse + 1;
    switch (phase_) {
    case 0: {
        bool full = true, inactive = false;
        for (int32_t p = 0; p < 4; ++p) {
            full = full && (!active_[p] || Full(p));
            inactive = inactive || !active_[p];
        }
        if (full) {
            // The computer's fill (phase 1) runs only when some player is inactive. Active teams
            // are already full then, so FillOne returns at once for them.
            phase_ = inactive ? 1 : 2;
            timer_ = 0;
        }
        return false;
    }
    case 1:
        if (timer_ % 30 == 29)
            for (int32_t p = 0; p < 4; ++p)
                FillOne(p);
        // One pick per team every 30 frames. With teamSize 3 the picks come at timer 29, 59 and
        // 89, and phase 2 starts at 90; phase 2 ends the select 30 frames later.
        if (++timer_ >= 30 * course_.teamSize) {
            phase_ = 2;
            timer_ = 0;
        }
        return false;
    default:
        return ++timer_ >= 30;
    }
}

int32_t CCharaSelect::CursorColumn(int32_t p) const
{
    int32_t n = 0;
    for (int32_t q = 0; q < p; ++q)
        n += (active_[q] && cursor_[q] == cursor_[p]) ? 1 : 0;
    return n;
}

float CCharaSelect::CursorZoom(int32_t p) const
{
    // d rises from 0 to 20 at pulse 20, then falls back to 1 at pulse 39. Pulse 25 gives d 15 and
    // zoom 1.15.
    const int32_t d = pulse_[p] < 20 ? pulse_[p] : 40 - pulse_[p];
    return 1.0f + 0.01f * static_cast<float>(d);
}
