// `start`, the game's one script-callable function: it runs the whole game
// and returns when the player quits. Every way out arrives here as an
// exception: CExceptGame (an ordinary quit, or a fatal error reported
// already), std::bad_alloc (reported here as out of memory) or anything else
// (reported here with one generic message). Then the shut-down runs and
// `start` returns 1. No exception leaves it.
//
// The game itself and its full shut-down are game/startup/gamestart.h; this
// is the guard they run in.
#ifndef KS_GAME_FRAME_START_H
#define KS_GAME_FRAME_START_H

#include <cstdint>

// The reports of `start` itself.
constexpr const char kStartOutOfMemory[] = "メモリが不足しています。\n";
constexpr const char kStartUnexpected[] = "予期しないエラーが発生しました。\n";

// With the data archive "data.pkv" beside the engine, mounts it: every later
// look-up reads it.
void sysMountDataFile();

// The frame's own closing steps: the skin's images and fonts, the log file.
void sysReleaseFrame();

// Runs body inside the exception guard, then shutdown (which must skip what
// was never made); returns 1.
int32_t coreStartWith(void (*body)(), void (*shutdown)() = sysReleaseFrame) noexcept;

#endif
