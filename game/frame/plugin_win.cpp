// Binding the host table from the engine executable, and letting it go.
#include "game/frame/plugin.h"

HINSTANCE g_pluginModule = nullptr;
HMODULE g_hostModule = nullptr;

namespace {

void* Lookup(void* module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace

int32_t pluginLoadSystem(const char* hostPath)
{
    // A held module means the table is bound, so later calls are refused until pluginUnloadSystem
    // clears g_hostModule; a null path is refused too.
    if (g_hostModule || !hostPath)
        return 0;
    g_hostModule = LoadLibraryA(hostPath);
    if (!g_hostModule)
        return 0;
    // Any shorter bind count returns 0 with the module still held.
    return hostBindWalk(&g_host, Lookup, g_hostModule) == hostFunctionCount() ? 1 : 0;
}

void pluginUnloadSystem()
{
    if (g_hostModule) {
        FreeLibrary(g_hostModule);
        g_hostModule = nullptr;
    }
}
