// Entry points of the game's later parts that the start-up calls, as
// stand-ins: each says it is not built (a debug-log line) and does nothing.
// Each goes when its part is built.
#ifndef KS_GAME_STARTUP_STANDINS_H
#define KS_GAME_STARTUP_STANDINS_H

#include <cstdint>

// Network play (returns to the title), and what it leaves at shut-down: the
// net menus, the lobby's packet queue, the DirectPlay objects and their lock.
void netmenuMain();
void netmenuRelease();
void netClose();

#endif
