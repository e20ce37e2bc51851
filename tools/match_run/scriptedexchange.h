// A scripted lock-step exchange for the match's test beds, in place of the
// session: each net player's words ORed over a five-frame cycle and made
// current on the cycle's last step, so the next decode sees phase 0. A net
// player is present while its word in force lacks the absent bit; a bed's
// other players play on its own machine.
#ifndef KS_TOOLS_MATCH_RUN_SCRIPTEDEXCHANGE_H
#define KS_TOOLS_MATCH_RUN_SCRIPTEDEXCHANGE_H

#include <cstdint>

#include "game/match/inputword.h"

struct CScriptedExchange {
    bool net[4] = {};
    uint32_t gathered[4] = {};
    uint32_t current[4] = {kInputAbsent, kInputAbsent, kInputAbsent, kInputAbsent};
    int32_t phase = 0;

    // One step of the exchange; word(i) is player i's scripted word now.
    template <class WordOf>
    int32_t Update(WordOf word)
    {
        for (int i = 0; i < 4; ++i)
            gathered[i] |= net[i] ? word(i) : 0;
        if (phase == 4)
            for (int i = 0; i < 4; ++i) {
                current[i] = net[i] ? gathered[i] : kInputAbsent;
                gathered[i] = 0;
            }
        phase = (phase + 1) % 5;
        return phase;
    }
    uint32_t Word(int32_t player) const { return current[player & 3]; }
    bool Present(int32_t player) const { return !net[player & 3] || !(current[player & 3] & kInputAbsent); }
};

#endif
