// The game inside `start`: start-up, the launch menu, the opening and the
// title loop, and the full shut-down that follows every way out.
#ifndef KS_GAME_STARTUP_GAMESTART_H
#define KS_GAME_STARTUP_GAMESTART_H

#include <cstdint>

#include "game/scenes/course/course.h"

class CMatch;

// The game: mounts "data.pkv" when it exists, starts the library, runs the
// launch menu, sets the frame pacing and the screen mode, starts the UI kit,
// the music list and the character table, plays the opening, then loops over
// the title (0 local course, 1 net play, 3 quit; anything else shows the
// title again). Leaves only by an exception.
void gameRun();

// Releases everything, in a fixed order; each step skips what was never made,
// so it runs after an abort at any point. Nothing of core runs after it.
void gameShutdown();

// The export `start`: gameRun inside the exception guard, then gameShutdown;
// returns 1.
int32_t gameStart(int32_t ignored) noexcept;

// The same with every event of the title's and the lobby's courses played
// by `run` (courseRunEvent for `start`; a test build's recording runner).
int32_t gameStartWith(CourseEventRunner run) noexcept;

// The export `startdemo`, the start-up script's setting for a demonstration:
// the game as `start` plays it, except that the title's local course is the
// demo course (gameDemoCourse).
int32_t gameStartDemo(int32_t ignored) noexcept;

// The demo course: four computer players, four different characters drawn
// by the game's random numbers, one event of the race, no screens; timing
// marks "course-start" and "course-end" (gametimes.h) around it and the
// match's marks below.
void gameDemoCourse();

// The timing marks of a match for screenshots: "match-start" on its first
// frame (0), "match-mid" on frame 300 and "match-area" 30 frames after its
// first change of area, from a course's frame watch; and at its end
// "match-end", after which its last picture stays on the screen for two
// seconds (120 frames presented again; the host's exit request aborts).
void gameMarkMatchFrame(const CMatch& match, int32_t frame);
void gameHoldMatchEnd();

#endif
