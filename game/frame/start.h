// `start`, the game's one script-callable function: it runs the whole game
// and returns when the player quits. Every way out arrives here as an
// exception: CExceptGame (an ordinary quit, or a fatal error reported
// already), std::bad_alloc (reported here as out of memory) or anything else
// (reported here with one generic message). Then the shut-down runs and
// `start` returns 1. No exception leaves it.
#ifndef KS_GAME_FRAME_START_H
#define KS_GAME_FRAME_START_H

#include <cstdint>

// The reports of `start` itself.
constexpr const char kStartOutOfMemory[] = "メモリが不足しています。\n";
constexpr const char kStartUnexpected[] = "予期しないエラーが発生しました。\n";

// The game: mounts "data.pkv" when it exists, then runs the game's scenes.
void gameRun();

// Releases everything the game made, in its fixed order; each step skips what
// was never made, so it runs after an abort at any point.
void sysShutdown();

// Runs body inside the exception guard, then the shut-down; returns 1.
int32_t coreStartWith(void (*body)()) noexcept;

// The export `start`: coreStartWith(gameRun).
int32_t coreStart(int32_t ignored) noexcept;

#endif
