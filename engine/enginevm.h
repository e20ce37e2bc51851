// The engine's side of the script machine: the VM unit, the main task, exit
// requests and the close signal.
#ifndef KS_ENGINE_ENGINEVM_H
#define KS_ENGINE_ENGINEVM_H

#include <cstdint>

namespace kevra {

// The VM unit (VmInitialize / VmFinalize).
bool EngineVmStart();
void EngineVmStop();

// Creates the task of "main" and runs the scheduler until no task is left;
// false when "main" could not be started.
bool EngineVmRunMain(const uint8_t* image, uint32_t length, const char* path);

bool EngineVmIsExitRequested();
void EngineVmRequestExit();
// The close request of the main window: the script's close handler, or the
// question whether to end.
void EngineVmRaiseClose();
// The running task's script folder; false when no task is running.
bool EngineVmTaskFolder(char* out, uint32_t size);
// Runs another script image to its end (ksExecute, ksExecuteName); 0 when it
// could not be loaded or its method not started.
int32_t EngineVmExecuteScript(const char* path, int32_t exportIndex, const char* method);

}  // namespace kevra

#endif
