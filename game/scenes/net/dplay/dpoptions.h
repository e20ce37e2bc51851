// The session layer's settings: which DirectPlay the game uses, where the
// host listens and what it reports, ports and time-outs; and how they are
// read from the game's configuration file, section "[Net]" of config.ini:
//
//     [Net]
//     Transport=0        0 auto (the built-in layer under Wine, else the
//                        system's), 1 the system's DirectPlay, 2 the built-in
//     FirstPort=2302     ports the host tries, FirstPort to LastPort
//     LastPort=2400
//     SilenceSeconds=30  a peer not heard from this long is lost; 0 never
//
// A value out of its range leaves the setting as it was.
// Portable: builds natively for the sanitizers.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPOPTIONS_H
#define KS_GAME_SCENES_NET_DPLAY_DPOPTIONS_H

#include <cstdint>
#include <string>

class CConfigProfile;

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

// "auto", "system" or "builtin"; false for anything else.
bool DpParseTransport(const char* text, DpTransport* transport);

// The options with what the profile (open on the "Net" section) holds.
DpLayerOptions DpReadOptions(CConfigProfile& profile, DpLayerOptions options);

}  // namespace kevra

#endif
