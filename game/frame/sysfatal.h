// The game's error path: every fatal error is reported once (debug log and a
// message box captioned with the skin title) and then unwinds the game to
// `start` as CExceptGame, which only `start` catches (start.h).
#ifndef KS_GAME_FRAME_SYSFATAL_H
#define KS_GAME_FRAME_SYSFATAL_H

// The game's abort exception: no data, thrown by value. Whoever throws it has
// reported already, or it is an ordinary quit.
class CExceptGame {};

// Throws CExceptGame.
[[noreturn]] void sysAbort();

// Formats the message (printf rules, cut to 2047 bytes), writes it and a line
// feed to the debug log, shows it with ksMessage (OK box, captioned with the
// skin title), then aborts.
[[noreturn]] void sysFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same report without the abort; returns after the box is closed.
void sysError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The size of the report buffer, terminator included.
constexpr int kSysMessageSize = 2048;

#endif
