// Entry points of the game's later parts that the start-up calls, as
// stand-ins: each says it is not built (a debug-log line) and does nothing.
// Each goes when its part is built.
#ifndef KS_GAME_STARTUP_STANDINS_H
#define KS_GAME_STARTUP_STANDINS_H

#include <cstdint>

// Network play (returns to the title), and what it leaves at shut-down: the
// net menus and the lobby's packet queue.
void netmenuMain();
void netmenuRelease();

#endif
