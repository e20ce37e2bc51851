// The match's wall clock and its seam.
#include "game/match/matchclock.h"

#include <ctime>

kevra::DSeam<CMatchClock> g_matchClock;

uint32_t matchClockNow()
{
    const CMatchClock& clock = g_matchClock.Get();
    return clock.now ? clock.now() : static_cast<uint32_t>(std::time(nullptr));
}
