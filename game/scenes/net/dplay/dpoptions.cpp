// The session layer's settings from their texts and from config.ini.
#include "game/scenes/net/dplay/dpoptions.h"

#include <cstring>

#include "game/frame/config.h"

namespace kevra {

bool DpParseTransport(const char* text, DpTransport* transport)
{
    // Null or unknown text returns false and leaves *transport unchanged.
    if (!text)
        return false;
    if (std::strcmp(text, "auto") == 0)
        *transport = DP_TRANSPORT_AUTO;
    else if (std::strcmp(text, "system") == 0)
        *transport = DP_TRANSPORT_SYSTEM;
    else if (std::strcmp(text, "builtin") == 0)
        *transport = DP_TRANSPORT_BUILTIN;
    else
        return false;
    return true;
}

DpLayerOptions DpReadOptions(CConfigProfile& profile, DpLayerOptions options)
{
    // The current value is the default, so a missing key keeps it; an out-of-range number such as
    // 3 is ignored.
    const int32_t transport = profile.ReadInt("Transport", options.transport);
    if (transport >= DP_TRANSPORT_AUTO && transport <= DP_TRANSPORT_BUILTIN)
        options.transport = static_cast<DpTransport>(transport);
    const int32_t first = profile.ReadInt("FirstPort", options.firstPort);
    const int32_t last = profile.ReadInt("LastPort", options.lastPort);
    // Both ports are taken only as a valid pair. For example, FirstPort=2400 with LastPort=2302
    // keeps both old values.
    if (first >= 1 && last <= 65535 && first <= last) {
        options.firstPort = static_cast<uint16_t>(first);
        options.lastPort = static_cast<uint16_t>(last);
    }
    // Seconds, not milliseconds. 45 becomes 45000 ms, 0 turns the timeout off, and 3 or 700 is
    // ignored.
    const int32_t silence = profile.ReadInt("SilenceSeconds", static_cast<int32_t>(options.silenceTimeoutMs / 1000));
    if (silence == 0 || (silence >= 5 && silence <= 600))
        options.silenceTimeoutMs = static_cast<uint32_t>(silence) * 1000;
    return options;
}

}  // namespace kevra
