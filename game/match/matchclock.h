// The clock the match reads wall time from (seconds, as time() gives them):
// the seed of every real CPU opponent. Injectable so that a test or a replay
// fixes those seeds; the game itself never installs one.
#ifndef KS_GAME_MATCH_MATCHCLOCK_H
#define KS_GAME_MATCH_MATCHCLOCK_H

#include <cstdint>

uint32_t matchClockNow();
// Installs a clock (null: the system's time() again).
void matchClockInstall(uint32_t (*clock)());

#endif
