// Entry points of the game's later parts that the start-up calls, as
// stand-ins: each says it is not built (a debug-log line) and does nothing,
// or, where the start-up needs its data, reads just that. Each goes when its
// part is built.
#ifndef KS_GAME_STARTUP_STANDINS_H
#define KS_GAME_STARTUP_STANDINS_H

#include <cstdint>

// A local course (returns to the title).
void courseRun(int32_t mode);
// Network play (returns to the title), and what it leaves at shut-down: the
// net menus, the lobby's packet queue, the DirectPlay objects and their lock.
void netmenuMain();
void netmenuRelease();
void netClose();

// The characters' hit-point table: "data/chara/<name>/prop.prp" of the eight
// characters, each read for its first three values (a missing or short file
// is fatal).
void charaLoadTable();
// The hit points, recovery and recovery ratio of character id (1-8).
float charaMaxHp(int32_t id);

#endif
