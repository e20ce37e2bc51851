// The net controller (type 2): the player's input word that the lock-step
// exchange made current (netseam.h). Held flags act on all five frames of an
// exchange cycle, pressed flags only on phase 0, the frame a new block became
// current. Player 0's net controller steps the exchange once per update, so
// every machine exchanges exactly once per updated frame.
#ifndef KS_GAME_MATCH_NETCONTROLLER_H
#define KS_GAME_MATCH_NETCONTROLLER_H

#include "game/match/controller.h"

class CNetController : public CController {
public:
    // A net controller for player i; with a match it keeps a CPU fallback.
    // Updates five times (for player 0: five exchange steps).
    static CControllerRef Create(CMatch* match, int32_t i);

    void Release() override { fallback = nullptr; }
    int32_t GetType() const override { return ControllerNet; }
    void Update() override;
};

#endif
