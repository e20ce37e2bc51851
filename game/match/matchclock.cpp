// The match's wall clock and its test seam.
#include "game/match/matchclock.h"

#include <ctime>

namespace {

uint32_t SystemClock() { return static_cast<uint32_t>(std::time(nullptr)); }

uint32_t (*g_clock)() = SystemClock;

}  // namespace

uint32_t matchClockNow() { return g_clock(); }

void matchClockInstall(uint32_t (*clock)()) { g_clock = clock ? clock : SystemClock; }
