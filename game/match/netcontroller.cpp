// The net controller: the exchange step and the word's decoding.
#include "game/match/netcontroller.h"

#include "game/match/cpucontroller.h"
#include "game/match/inputword.h"
#include "game/match/netseam.h"

CControllerRef CNetController::Create(CMatch* match, int32_t i)
{
    kevra::DRefPtr<CNetController> net;
    net.Create(1);
    net->match = match;
    net->player = i;
    if (match)
        net->fallback = CCpuController::Create(match, i, false);
    for (int n = 0; n < 5; ++n)
        net->Update();
    return net;
}

void CNetController::Update()
{
    // This step comes before the fallback check, so the exchange keeps advancing even on frames
    // when the CPU fallback steers player 0.
    if (player == 0)
        netSeamUpdateInput();
    if (SteerByFallback())
        return;
    // Without a session the word is kInputAbsent and the phase 0.
    inputWordApply(netSeamCurrentWord(player), netSeamPhase() == 0, *this);
}
