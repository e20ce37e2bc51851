// Timing marks of the game for its benchmarks: with the environment variable
// KS_GAME_TIMES naming a file, the game appends one line per mark to it
// ("mark <name> <ms since the process started>") and, for each frame of the
// menu loop, the split of its time ("frame <game ms> <render ms> <present ms>
// <wait ms>"). Without the variable every call returns at once.
#ifndef KS_GAME_FRAME_GAMETIMES_H
#define KS_GAME_FRAME_GAMETIMES_H

// Whether marks are written.
bool gameTimesOn();
// Milliseconds since the process started (a steady clock).
double gameTimesNow();
void gameTimesMark(const char* name);
void gameTimesFrame(double game, double render, double present, double wait);

#endif
