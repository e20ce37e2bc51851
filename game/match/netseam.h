// The net seam: what the match asks of the lock-step exchange, one table of
// functions in the project's seam form (base/dseam.h). The net-play code puts
// its exchange in place when a net game starts (g_netSeam.Set(&table)) and
// takes it away when the session ends; tests put a scripted one in place.
// Every entry is null by default, which reads as "no session": every player
// absent, the phase 0, nothing to wait for.
//
//   updateInput   one step of the exchange (player 0's net controller calls
//                 it once per frame); returns the new phase
//   currentWord   the word in force for player 0-3 (inputword.h)
//   phase         the position in the five-frame cycle, 0-4; pressed bits
//                 count only on phase 0
//   syncStart     the start barrier (returns when all machines passed it)
//   sessionDown   whether the session is broken or gone
//   playerPresent whether a machine plays player 0-3 (its word lacks the
//                 absent bit and the session is up)
//   sendHello     keeps a client's session going: sends its name once it
//                 has connected (the menu frame calls it in a net course)
// The net* functions below call the entries with those defaults.
#ifndef KS_GAME_MATCH_NETSEAM_H
#define KS_GAME_MATCH_NETSEAM_H

#include <cstdint>

#include "base/dseam.h"

struct CNetSeam {
    int32_t (*updateInput)() = nullptr;
    uint32_t (*currentWord)(int32_t player) = nullptr;
    int32_t (*phase)() = nullptr;
    void (*syncStart)() = nullptr;
    bool (*sessionDown)() = nullptr;
    bool (*playerPresent)(int32_t player) = nullptr;
    void (*sendHello)() = nullptr;
};
extern kevra::DSeam<CNetSeam> g_netSeam;

int32_t netSeamUpdateInput();
uint32_t netSeamCurrentWord(int32_t player);
int32_t netSeamPhase();
void netSeamSyncStart();
bool netSeamSessionDown();
bool netSeamPlayerPresent(int32_t player);
void netSeamSendHello();

#endif
