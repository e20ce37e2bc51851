// The net seam and its "no session" defaults.
#include "game/match/netseam.h"

#include "game/match/inputword.h"

// Each wrapper below reads the table afresh on every call, so a table set or taken away takes
// effect on the next call.
kevra::DSeam<CNetSeam> g_netSeam;

int32_t netSeamUpdateInput()
{
    const CNetSeam& s = g_netSeam.Get();
    return s.updateInput ? s.updateInput() : 0;
}

uint32_t netSeamCurrentWord(int32_t player)
{
    const CNetSeam& s = g_netSeam.Get();
    // With no entry the word is kInputAbsent, the word of a player that no machine plays.
    return s.currentWord ? s.currentWord(player) : kInputAbsent;
}

int32_t netSeamPhase()
{
    const CNetSeam& s = g_netSeam.Get();
    return s.phase ? s.phase() : 0;
}

void netSeamSyncStart()
{
    const CNetSeam& s = g_netSeam.Get();
    if (s.syncStart)
        s.syncStart();
}

bool netSeamSessionDown()
{
    const CNetSeam& s = g_netSeam.Get();
    // With no entry the session counts as down, which agrees with playerPresent reporting false.
    return s.sessionDown ? s.sessionDown() : true;
}

bool netSeamPlayerPresent(int32_t player)
{
    const CNetSeam& s = g_netSeam.Get();
    return s.playerPresent ? s.playerPresent(player) : false;
}

void netSeamSendHello()
{
    const CNetSeam& s = g_netSeam.Get();
    if (s.sendHello)
        s.sendHello();
}
