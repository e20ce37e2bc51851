// The exports every plug-in built on the game's frame shares (core.vrx, the
// UI kit's gallery): DllMain and the engine's six plug-in calls, each a thin
// wrapper over plugin.h that lets no exception out. The plug-in itself
// defines g_pluginFunctions and the script functions it names.
#include <windows.h>

#include "game/frame/plugin.h"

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
    return pluginGetFunctionOf(g_pluginFunctions, buffer, length, index);
}

void KSAPI ksUnloadExit() noexcept {}

void KSAPI ksUnloadSystem() noexcept { pluginUnloadSystem(); }

}  // extern "C"
