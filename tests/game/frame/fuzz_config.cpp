// Fuzzer of the readers of config.ini: the input is the file's ini text,
// held by the in-memory profile (it stands in for the system's ini functions
// that the Windows build reads through, and reads numbers with the ini
// store's own number reader). The game's settings are read (configRead),
// written back through the setters and read again unchanged; the session
// layer's "[Net]" settings are read over the defaults and over odd previous
// values and always end inside their ranges.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/frame/config.h"
#include "game/scenes/net/dplay/dpoptions.h"
#include "tests/game/frame/memory_profile.h"

namespace {

void CheckNetOptions(const kevra::DpLayerOptions& before)
{
    std::unique_ptr<CConfigProfile> profile = configMakeProfile();
    if (!profile->Open(configPath(), "Net"))
        std::abort();
    const kevra::DpLayerOptions o = kevra::DpReadOptions(*profile, before);
    profile->Close();
    const bool transportOk = o.transport >= kevra::DP_TRANSPORT_AUTO && o.transport <= kevra::DP_TRANSPORT_BUILTIN;
    const bool portsOk = (o.firstPort == before.firstPort && o.lastPort == before.lastPort) ||
                         (o.firstPort >= 1 && o.firstPort <= o.lastPort);
    const bool silenceOk = o.silenceTimeoutMs == before.silenceTimeoutMs || o.silenceTimeoutMs == 0 ||
                           (o.silenceTimeoutMs >= 5000 && o.silenceTimeoutMs <= 600000);
    if (!transportOk || !portsOk || !silenceOk || o.listenHost != before.listenHost ||
        o.connectTimeoutMs != before.connectTimeoutMs || o.helloTimeoutMs != before.helloTimeoutMs)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    configMakeProfile = CMemoryProfile::Make;
    CMemoryProfile::Files().clear();
    CMemoryProfile::Load(configPath(), std::string(reinterpret_cast<const char*>(data), size));
    configRead();
    const CGameConfig read = g_config;
    configSetFullscreen((g_config.videoFlags & 1) != 0);
    for (int32_t p = 0; p < 4; ++p) {
        configSetPadDevice(read.padDevice[p], p);
        for (int32_t b = 0; b < 4; ++b)
            configSetPadButton(b, read.padButton[p][b], p);
    }
    configRead();
    if (g_config.videoFlags != read.videoFlags ||
        std::memcmp(g_config.padDevice, read.padDevice, sizeof read.padDevice) != 0 ||
        std::memcmp(g_config.padButton, read.padButton, sizeof read.padButton) != 0)
        std::abort();

    CheckNetOptions(kevra::DpLayerOptions());
    kevra::DpLayerOptions odd;
    odd.transport = kevra::DP_TRANSPORT_BUILTIN;
    odd.firstPort = odd.lastPort = 65535;
    odd.silenceTimeoutMs = 0;
    CheckNetOptions(odd);
    return 0;
}
