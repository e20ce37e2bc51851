// The game around the plug-in's net session: the local player's pad
// controller, the game's shared random generator and the engine's event pump
// and frame clock, all through the host table.
#ifndef KS_GAME_SCENES_NET_SESSION_NETGAME_H
#define KS_GAME_SCENES_NET_SESSION_NETGAME_H

#include "game/scenes/net/session/netsession.h"

class CNetGameHost : public CNetGame {
public:
    // CPadController for player 0 without a match.
    CControllerRef MakeLocalPad() override;
    // gameSrand.
    void SeedRandom(uint32_t seed) override;
    // The time in seconds.
    uint32_t NewSeed() override;
    // ksClearEvent, ksWaitEvent(0); an exit request aborts through sysAbort.
    void PumpEvents() override;
    bool IsFrameLate() override;
    void ClearLate() override;
};

#endif
