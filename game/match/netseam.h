// The net seam: what a net controller asks of the lock-step exchange, one
// small table of functions chosen in one place. The net-play code installs
// its exchange here when a net game starts; tests install a scripted one.
// The default is "no session": every player is absent, the phase stays 0.
//
//   updateInput   one step of the exchange (player 0's net controller calls
//                 it once per frame); returns the new phase
//   currentWord   the word in force for player 0-3
//   phase         the position in the five-frame cycle, 0-4; pressed bits
//                 count only on phase 0
//   syncStart     the start barrier (returns when all machines passed it)
//   sessionDown   whether the session is broken or gone
#ifndef KS_GAME_MATCH_NETSEAM_H
#define KS_GAME_MATCH_NETSEAM_H

#include <cstdint>

struct CNetSeam {
    int32_t (*updateInput)();
    uint32_t (*currentWord)(int32_t player);
    int32_t (*phase)();
    void (*syncStart)();
    bool (*sessionDown)();
};

// The table in force; never null. Install with netSeamInstall (null puts the
// default back).
const CNetSeam& netSeam();
void netSeamInstall(const CNetSeam* seam);

#endif
