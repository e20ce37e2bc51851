// The exports of core.vrx: DllMain, the seven functions the engine calls and
// the script functions they name, start and startdemo (ordinals in core.def).
// Each is a thin wrapper over plugin.h and gamestart.h; none lets an
// exception out.
#include <windows.h>

#include "game/frame/plugin.h"
#include "game/startup/gamestart.h"

namespace {

const char* const kFunctions[] = {"start", "startdemo", nullptr};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    g_pluginModule = instance;
    return TRUE;
}

int32_t KSAPI ksGetVersion() noexcept { return pluginGetVersion(); }

int32_t KSAPI ksLoadSystem(const char* hostPath) noexcept { return pluginLoadSystem(hostPath); }

int32_t KSAPI ksLoadInit() noexcept { return 1; }

int32_t KSAPI ksGetFunction(char* buffer, int32_t length, int32_t index) noexcept
{
    return pluginGetFunctionOf(kFunctions, buffer, length, index);
}

void KSAPI ksUnloadExit() noexcept {}

void KSAPI ksUnloadSystem() noexcept { pluginUnloadSystem(); }

int32_t KSAPI start(int32_t argument) noexcept { return gameStart(argument); }

int32_t KSAPI startdemo(int32_t argument) noexcept { return gameStartDemo(argument); }

}  // extern "C"
