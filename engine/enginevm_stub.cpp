// The engine's side of the script machine while the machine has no task
// scheduler: the VM unit is not built, "main" cannot run, and no exit is
// ever requested by a script.
#include "engine/enginevm.h"

namespace kevra {

bool EngineVmStart() { return false; }
void EngineVmStop() {}
bool EngineVmRunMain(const uint8_t*, uint32_t, const char*) { return false; }
bool EngineVmIsExitRequested() { return false; }
void EngineVmRequestExit() {}
void EngineVmRaiseClose() {}
bool EngineVmTaskFolder(char*, uint32_t) { return false; }
int32_t EngineVmExecuteScript(const char*, int32_t, const char*) { return 0; }

}  // namespace kevra
