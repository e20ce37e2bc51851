// The exports of core.vrx: DllMain, the seven functions the engine calls and
// the script functions they name: start, startdemo and, in test builds
// (KS_TEST_FUNCTIONS), coursetest (ordinals in core.def; coursetest by name
// only). Each is a thin wrapper over plugin.h, gamestart.h and coursetest.h;
// none lets an exception out.
#include <windows.h>

#include "game/frame/plugin.h"
#include "game/startup/gamestart.h"
#ifdef KS_TEST_FUNCTIONS
#include "game/startup/coursetest.h"
#endif

namespace {

const char* const kFunctions[] = {"start", "startdemo",
#ifdef KS_TEST_FUNCTIONS
                                  "coursetest",
#endif
                                  nullptr};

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

#ifdef KS_TEST_FUNCTIONS
__declspec(dllexport) int32_t KSAPI coursetest(int32_t argument) noexcept { return courseTestStart(argument); }
#endif

}  // extern "C"
