// The choice between the system's DirectPlay 8 and the built-in session
// layer, the layer's settings in force, and the one factory the game creates
// its DirectPlay objects with.
//
// The built-in layer carries a session over TCP between copies of this game
// only; it does not talk to the system's DirectPlay. "auto" picks it under
// Wine (whose DirectPlay cannot host or join a session) and the system's
// elsewhere; tests never set anything and so run the built-in one.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPLAYER_H
#define KS_GAME_SCENES_NET_DPLAY_DPLAYER_H

#include <winsock2.h>  // before windows.h, which would bring the old WinSock
#include <windows.h>

#include "game/scenes/net/dplay/dpoptions.h"

namespace kevra {

// The options objects take when they are created; Set affects later objects.
void DpSetLayerOptions(const DpLayerOptions& options);
DpLayerOptions DpGetLayerOptions();

// Whether objects made now come from the built-in layer.
bool DpUsesBuiltinLayer();
// True under Wine.
bool DpRunningUnderWine();

// Makes a DirectPlay 8 server, client or address object (CLSID_DirectPlay8Server,
// CLSID_DirectPlay8Client, CLSID_DirectPlay8Address) with the interface iid:
// from the built-in layer, or through CoCreateInstance for the system's.
HRESULT DpCreate(REFCLSID clsid, REFIID iid, void** object);

}  // namespace kevra

#endif
