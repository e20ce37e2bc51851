// Fuzzer of the configuration reader: the input is the ini text of
// config.ini (in the in-memory profile); the record is read and written back.
#include <cstdint>
#include <string>

#include "game/frame/config.h"
#include "tests/game/frame/memory_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    configMakeProfile = CMemoryProfile::Make;
    CMemoryProfile::Files().clear();
    CMemoryProfile::Load(configPath(), std::string(reinterpret_cast<const char*>(data), size));
    configRead();
    configSetFullscreen((g_config.videoFlags & 1) == 0);
    for (int32_t p = 0; p < 4; ++p) {
        configSetPadDevice(g_config.padDevice[p], p);
        for (int32_t b = 0; b < 4; ++b)
            configSetPadButton(b, g_config.padButton[p][b], p);
    }
    return 0;
}
