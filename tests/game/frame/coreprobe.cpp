// core_probe.vrx: the game frame's entry points as core.vrx has them, each
// writing a line to the file named by KS_TEST_PLUGIN_LOG before it forwards,
// so a test sees what the real engine asked and what the plug-in answered.
// After the bind it writes "bound N" (slots filled); `start` also asks the
// engine through the bound table whether "probe.txt" exists, which it does
// only inside a mounted data.pkv.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/frame/plugin.h"
#include "game/frame/start.h"

namespace {

void Log(const std::string& line)
{
    const char* path = std::getenv("KS_TEST_PLUGIN_LOG");
    if (!path || !*path)
        return;
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::string text = "core: " + line + "\n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    g_pluginModule = instance;
    return TRUE;
}

__declspec(dllexport) int32_t KSAPI ksGetVersion()
{
    Log("ksGetVersion");
    return pluginGetVersion();
}

__declspec(dllexport) int32_t KSAPI ksLoadSystem(const char* hostPath)
{
    int32_t result = pluginLoadSystem(hostPath);
    Log(std::string("ksLoadSystem ") + (hostPath ? hostPath : "(null)") + " -> " + std::to_string(result));
    Log("bound " + std::to_string(hostFilledSlots(g_host)));
    return result;
}

__declspec(dllexport) int32_t KSAPI ksLoadInit()
{
    Log("ksLoadInit");
    return 1;
}

__declspec(dllexport) int32_t KSAPI ksGetFunction(char* buffer, int32_t length, int32_t index)
{
    int32_t result = pluginGetFunction(buffer, length, index);
    Log("ksGetFunction " + std::to_string(index) + " -> " + std::to_string(result) +
        (result > 0 && buffer ? " " + std::string(buffer, static_cast<size_t>(result)) : ""));
    return result;
}

__declspec(dllexport) void KSAPI ksUnloadExit() { Log("ksUnloadExit"); }

__declspec(dllexport) void KSAPI ksUnloadSystem()
{
    Log("ksUnloadSystem");
    pluginUnloadSystem();
}

__declspec(dllexport) int32_t KSAPI start(int32_t argument)
{
    int32_t result = coreStartWith(sysMountDataFile);
    (void)argument;
    Log("start " + std::to_string(argument) + " -> " + std::to_string(result));
    Log("probe.txt " + std::to_string(g_host.ksIsFileExist("probe.txt")));
    return result;
}

}  // extern "C"
