// The CPU controller (type 3): the computer's input for one player, drawn
// from its own Mersenne Twister. A real computer player is seeded with the
// match clock (matchclock.h); a fallback of a pad or net controller with
// player x 4357, so every machine of a net game computes the same fallback.
//
// The decisions are not built yet: every flag stays false. The generator and
// its seeding are in place, so seeds and draws are fixed from now on.
#ifndef KS_GAME_MATCH_CPUCONTROLLER_H
#define KS_GAME_MATCH_CPUCONTROLLER_H

#include "game/frame/gamemath.h"
#include "game/match/controller.h"

class CCpuController : public CController {
public:
    static CControllerRef Create(CMatch* match, int32_t player, bool seedFromClock);

    int32_t GetType() const override { return ControllerCpu; }
    void Update() override;

    int32_t charaId = 0;  // the player's character (the match's set-up word)
    bool seedFromClock = false;
    uint32_t seed = 0;
    CMersenneTwister random;
};

#endif
