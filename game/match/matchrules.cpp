// The referee: player-state operations with their places, scores and sounds,
// and the per-frame rule step of each stage type (start line with false
// starts, goal line, last player standing).
//
// Sound numbers are those of the group "game": 4 signal, 8 gain, 9 loss,
// 20 fall, 21 back in play, 25 place.
#include <cmath>

#include "game/frame/gamerand.h"
#include "game/match/bgm.h"
#include "game/match/match.h"

namespace {

constexpr int32_t kSoundSignal = 4, kSoundGain = 8, kSoundLoss = 9, kSoundFall = 20, kSoundBack = 21,
                  kSoundPlace = 25;

// A line giving x as a function of y through two points.
void LineThrough(float x1, float y1, float x2, float y2, float& slope, float& intercept)
{
    // The line is written as x = slope * y + intercept, so y1 and y2 must differ; every call in
    // this file passes two different y values. Example: StartRule's points (256, 242) and (147,
    // 479) give a slope of -109/237, about -0.46, and an intercept of about 367.3.
    slope = (x2 - x1) / (y2 - y1);
    intercept = x1 - slope * y1;
}

bool AtOrRight(float slope, float intercept, int32_t x, int32_t y)
{
    // The line's x at row y is rounded with nearbyint in the current rounding mode and compared
    // with x as a double, so a point exactly on the rounded line counts. With the start line
    // above, y = 479 gives about 147.0, so x = 147 passes and x = 146 does not.
    const float at = static_cast<float>(y) * slope + intercept;
    return static_cast<double>(x) >= std::nearbyint(static_cast<double>(at));
}

}  // namespace

// Every operation ignores a player number outside 0-3.
void CMatch::AddScore(int32_t i, int32_t d)
{
    if (i < 0 || i > 3)
        return;
    score[i] += d;
    // The score is changed even when d is 0, but a zero change shows nothing on the HUD and plays
    // no sound.
    if (d == 0)
        return;
    hud.ShowScore(i, d);
    seGame.Play(d > 0 ? kSoundGain : kSoundLoss);
}

// Places run from 0 (first) to 3. A player that already has a place keeps it. Ranks outside 0-3
// held by other players do not mark a place as taken. If all four places are taken, the player
// stays unplaced. Only a best place plays the place sound. Example: with places 0 and 3 taken,
// best gives 1 and worst gives 2.
void CMatch::AssignRank(int32_t i, bool best)
{
    if (i < 0 || i > 3 || rank[i] >= 0)
        return;
    bool taken[4] = {};
    for (int32_t j = 0; j < 4; ++j)
        if (rank[j] >= 0 && rank[j] < 4)
            taken[rank[j]] = true;
    if (best) {
        for (int32_t r = 0; r < 4; ++r)
            if (!taken[r]) {
                rank[i] = r;
                seGame.Play(kSoundPlace);
                return;
            }
    } else {
        for (int32_t r = 3; r >= 0; --r)
            if (!taken[r]) {
                rank[i] = r;
                return;
            }
    }
}

void CMatch::Finish(int32_t i, bool best)
{
    if (i < 0 || i > 3)
        return;
    // The state is set even for a player that already has a place; AssignRank then leaves that
    // place as it is.
    state[i] = PlayerFinished;
    AssignRank(i, best);
}

void CMatch::KnockOut(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    PutOut(i);
    // In a battle (stage type 4), PutOut has already given a place, and a knockout costs no points
    // there; in other stage types it costs 10.
    if (stageType != 4)
        AddScore(i, -10);
}

void CMatch::PutOut(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    // In a battle, a player out of play is finished at once and takes the worst free place, so the
    // first player out ends last. In other stage types the player only becomes PlayerOut and gets
    // no place.
    if (stageType == 4) {
        state[i] = PlayerFinished;
        AssignRank(i, false);
    } else {
        state[i] = PlayerOut;
    }
}

void CMatch::Disqualify(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    // A battle treats disqualification as a knockout (finished, worst free place, no penalty);
    // other stage types retire the player and take 50 points.
    if (stageType == 4)
        return KnockOut(i);
    state[i] = PlayerRetired;
    AddScore(i, -50);
}

void CMatch::Halt(int32_t i)
{
    if (i >= 0 && i <= 3)
        state[i] = PlayerHalted;
}

void CMatch::PlayerFell(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    someoneFell = true;
    state[i] = PlayerReturning;
    // fallGuard is a 60-frame window that NormalFrame counts down. A second fall inside the window
    // still sets the returning state and restarts the window, but it costs no points and plays no
    // sound.
    if (fallGuard[i] == 0) {
        AddScore(i, -10);
        seGame.Play(kSoundFall);
    }
    fallGuard[i] = 60;
}

void CMatch::ReturnToPlay(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    state[i] = PlayerPlaying;
    // backGuard works the same way for the back-in-play sound: of several returns within 60 normal
    // frames, only the first is heard.
    if (backGuard[i] == 0)
        seGame.Play(kSoundBack);
    backGuard[i] = 60;
}

void CMatch::UpdateRules()
{
    // firstRuleStep is cleared at the end of this step, so each rule's setup branch runs only on
    // the first step after the flag is set.
    const bool first = firstRuleStep != 0;
    if (stageType == 1 && stage.currentArea == 0) {
        StartRule(first, 256, 242, 147, 479);
        areaMayEnd = true;
    } else if (stageType == 1 && stage.currentArea == 12) {
        GoalRule(first);
    } else if (stageType == 4) {
        BattleRule(first);
    } else {
        // Stage types other than 1 and 4, and areas other than 0 and 12, have no rule: the area
        // may end at once and the race counts as started.
        areaMayEnd = true;
        raceStarted = true;
    }
    firstRuleStep = 0;
}

// startPhase 0 is the wait before the go, 1 is after the go, and 2 follows a false start. The
// counter rises on every call, whatever the phase.
void CMatch::StartRule(bool first, float x1, float y1, float x2, float y2)
{
    CMatchRuleState& r = rules;
    if (first) {
        r.startPhase = 0;
        r.counter = 0;
        r.startDelay = gameRandom(45, 90);
        LineThrough(x1, y1, x2, y2, r.startSlope, r.startIntercept);
    }
    if (r.startPhase == 0) {
        if (r.counter == 15)
            hud.StartReady();
        if (r.counter < r.startDelay) {
            bool early = false;
            // During the wait, any playing character on or to the right of the line has started
            // too early. Each early start halts the player, which also takes it out of later
            // checks. The third early start instead disqualifies the player and halves its hp.
            for (int32_t p = 0; p < 4; ++p) {
                if (state[p] != PlayerPlaying || !HasChara(p))
                    continue;
                const CBodyView b = BodyOf(p);
                if (!AtOrRight(r.startSlope, r.startIntercept, b.x, b.y))
                    continue;
                early = true;
                if (++falseStarts[p] >= 3) {
                    Disqualify(p);
                    HalveHp(p);
                } else {
                    Halt(p);
                }
            }
            // Any early start cancels the start for everyone: the signal sounds, the counter goes
            // back to 0, and phase 2 takes over.
            if (early) {
                seGame.Play(kSoundSignal);
                r.counter = 0;
                r.startPhase = 2;
            }
        } else if (r.counter == r.startDelay) {
            hud.StartGo();  // with the signal's sound
            raceStarted = true;
            r.startPhase = 1;
        }
    } else if (r.startPhase == 2) {
        // The signal repeats 12 steps after the early start. From step 60 on, an area restart is
        // requested on every step until RunFrame handles it, and each player still playing keeps
        // the kind of the item it holds.
        if (r.counter == 12)
            seGame.Play(kSoundSignal);
        if (r.counter >= 60) {
            areaChangeRequest = true;
            for (int32_t p = 0; p < 4; ++p)
                if (state[p] == PlayerPlaying)
                    KeepHeldItem(p);
        }
    }
    ++r.counter;
}

void CMatch::GoalRule(bool first)
{
    CMatchRuleState& r = rules;
    if (first) {
        // Gives the goal line as x = slope * y + intercept, through (1057, 268) and (958, 479).
        LineThrough(1057, 268, 958, 479, r.goalSlope, r.goalIntercept);
        r.goalCountdown = 0;
    }
    if (r.goalCountdown == 0) {
        for (int32_t p = 0; p < 4; ++p) {
            // Players that already have a place, are not in play, or have no character are
            // skipped.
            if (rank[p] >= 0 || !InPlay(p) || !HasChara(p))
                continue;
            const CBodyView b = BodyOf(p);
            if (!AtOrRight(r.goalSlope, r.goalIntercept, b.x, b.y))
                continue;
            // A player whose carrier's held value names it does not finish on its own; it is
            // placed together with its carrier below.
            bool carried = false;
            for (int32_t q = 0; q < 4; ++q)
                carried = carried || (q != p && HasChara(q) && BodyOf(q).held == p);
            if (carried)
                continue;
            Finish(p, true);
            // The carried player places right after its carrier, and is done
            // too: with a place but still in play, it would keep the area
            // from ever ending (the rule skips players with a place).
            if (b.held >= 0 && b.held <= 3)
                Finish(b.held, true);
            // rank 0 means this player took first place, so the finish display starts only once.
            if (rank[p] == 0)
                hud.StartFinish();  // with the signal's sound
        }
        bool anyInPlay = false;
        for (int32_t p = 0; p < 4; ++p)
            anyInPlay = anyInPlay || InPlay(p);
        // The countdown is set only while it is 0, so it starts once, when no player is left in
        // play; players placed through Finish count as no longer in play.
        if (!anyInPlay) {
            r.goalCountdown = 300;
            if (fanfare)
                g_host.ksPlayStream(hostHandle(fanfare));
            bgmStop();
        }
    }
    // The countdown stops at 1 rather than 0, so the setup branch above never runs again, and
    // areaMayEnd is then set on every step. Set to 300 and cut to 299 on the same step, it reaches
    // 1 on the 299th step and lets the area end on the 300th.
    if (r.goalCountdown > 0) {
        if (r.goalCountdown == 1)
            areaMayEnd = true;
        else
            --r.goalCountdown;
    }
}

void CMatch::BattleRule(bool first)
{
    CMatchRuleState& r = rules;
    if (first)
        r.battleCountdown = 0;
    // Until the race starts, a battle reuses the start rule with a line through (1000, 0) and
    // (2000, 1000), which is x = y + 1000.
    if (!raceStarted)
        StartRule(first, 1000, 0, 2000, 1000);
    if (r.battleCountdown == 0) {
        int32_t playing = 0, last = -1;
        for (int32_t p = 0; p < 4; ++p)
            if (state[p] == PlayerPlaying)
                ++playing, last = p;
        // With exactly one player still playing, that player is finished with the worst free
        // place. When the other three already hold places, that is the only place left. With no
        // player playing, nothing is placed here.
        if (playing == 1) {
            state[last] = PlayerFinished;
            AssignRank(last, false);
            KeepHeldItem(last);
        }
        bool allPlaced = true;
        for (int32_t p = 0; p < 4; ++p)
            allPlaced = allPlaced && rank[p] >= 0;
        // The countdown is set only while it is 0, so the finish display starts once, after every
        // player has a place.
        if (allPlaced) {
            r.battleCountdown = 360;
            hud.StartFinish();  // with the signal's sound
        }
    }
    if (r.battleCountdown > 0) {
        // The check comes before the decrement, so the music change happens 60 steps after the
        // step that set 360.
        if (r.battleCountdown == 300) {
            bgmStop();
            if (fanfare)
                g_host.ksPlayStream(hostHandle(fanfare));
        }
        if (r.battleCountdown == 1)
            areaMayEnd = true;
        else
            --r.battleCountdown;
    }
}
