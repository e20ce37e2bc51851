// The engine main: start-up, the script run and shut-down, and the engine's
// globals (option word, script image, mounted archive, single-instance mutex).
#ifndef KS_ENGINE_ENGINE_H
#define KS_ENGINE_ENGINE_H

#include <cstdint>

#include "base/darchive.h"
#include "base/drefptr.h"

namespace kevra {

// The option word from "startupconfig".
enum : uint32_t {
    ENGINE_OPTION_TSS = 1,
    ENGINE_OPTION_NOMENU = 2,
    ENGINE_OPTION_SOUND3D = 4,
};

struct CEngineGlobals {
    uint32_t options = 0;
    DRefPtr<uint8_t> image;   // the script image, magic included
    uint32_t imageLength = 0;
    char imagePath[261] = {};  // the program file, then the image file read
    DRefPtr<DArchive> archive; // mounted by ksSetDataFile
    void* mutex = nullptr;     // single-instance mutex (HANDLE)
};
CEngineGlobals& Engine();

// The steps of the engine main (Windows build).
bool EngineInitialize();
bool EngineOpenDebugLog();
void EngineRunMain();
bool EngineFinalize();

// Milliseconds from the engine main's start to the first instruction of
// "main" (0 before that point).
uint32_t EngineStartupMilliseconds();

}  // namespace kevra

#endif
