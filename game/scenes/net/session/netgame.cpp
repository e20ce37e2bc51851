// The game around the plug-in's net session, through the host table.
#include "game/scenes/net/session/netgame.h"

#include <ctime>

#include "game/frame/gamerand.h"
#include "game/frame/hostapi.h"
#include "game/frame/sysfatal.h"
#include "game/match/padcontroller.h"

CControllerRef CNetGameHost::MakeLocalPad() { return CPadController::Create(nullptr, 0); }

void CNetGameHost::SeedRandom(uint32_t seed) { gameSrand(seed); }

uint32_t CNetGameHost::NewSeed() { return static_cast<uint32_t>(std::time(nullptr)); }

// Clears pending events before a zero wait so only new ones show, then aborts on an exit request;
// every wait of the session goes through here.
void CNetGameHost::PumpEvents()
{
    g_host.ksClearEvent();
    g_host.ksWaitEvent(0);
    if (g_host.ksIsExit())
        sysAbort();
}

// Any nonzero delay counts as late; the exchange clears it in phase 3.
bool CNetGameHost::IsFrameLate() { return g_host.ksIsDelayTime() != 0; }

void CNetGameHost::ClearLate() { g_host.ksClearTime(); }
