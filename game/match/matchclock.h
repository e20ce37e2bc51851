// The clock the match reads wall time from (seconds, as time() gives them):
// the seed of every real CPU opponent. A seam in the project's form
// (base/dseam.h): a test or a replay puts a fixed clock in place to fix those
// seeds; with none in place (the game never sets one) the system's time().
#ifndef KS_GAME_MATCH_MATCHCLOCK_H
#define KS_GAME_MATCH_MATCHCLOCK_H

#include <cstdint>

#include "base/dseam.h"

struct CMatchClock {
    uint32_t (*now)() = nullptr;
};
extern kevra::DSeam<CMatchClock> g_matchClock;

// The clock's seconds: the seam's, else time().
uint32_t matchClockNow();

#endif
