// The choice between the system's DirectPlay 8 and the built-in session
// layer, the layer's settings, and the one factory the game creates its
// DirectPlay objects with.
//
// The built-in layer carries a session over TCP between copies of this game
// only; it does not talk to the system's DirectPlay. "auto" picks it under
// Wine (whose DirectPlay cannot host or join a session) and the system's
// elsewhere; tests never set anything and so run the built-in one.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPLAYER_H
#define KS_GAME_SCENES_NET_DPLAY_DPLAYER_H

#include <winsock2.h>  // before windows.h, which would bring the old WinSock
#include <windows.h>

#include <cstdint>
#include <string>

namespace kevra {

enum DpTransport : int32_t {
    DP_TRANSPORT_AUTO = 0,
    DP_TRANSPORT_SYSTEM = 1,
    DP_TRANSPORT_BUILTIN = 2,
};

struct DpLayerOptions {
    DpTransport transport = DP_TRANSPORT_AUTO;
    // The host listens on this IPv4 address; empty: every interface. A
    // "hostname" in the device address given to Host wins over it.
    std::string listenHost;
    // The host name GetLocalHostAddresses reports; empty: the machine's first
    // IPv4 address that is not a loopback one.
    std::string advertiseHost;
    // Ports the host tries in order when the device address names none.
    uint16_t firstPort = 2302;
    uint16_t lastPort = 2400;
    // A client's connect fails with DPNERR_TIMEDOUT after this long.
    uint32_t connectTimeoutMs = 10000;
    // The host drops a connection that has not said HELLO after this long.
    uint32_t helloTimeoutMs = 5000;
    // A joined peer heard from for this long is lost (its machine or process
    // died without its connection closing); a side that has sent nothing for
    // a sixth of it sends a PING. 0: never.
    uint32_t silenceTimeoutMs = 30000;
};

// The options objects take when they are created; Set affects later objects.
void DpSetLayerOptions(const DpLayerOptions& options);
DpLayerOptions DpGetLayerOptions();

// "auto", "system" or "builtin" (the setting's text); false for anything else.
bool DpParseTransport(const char* text, DpTransport* transport);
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
