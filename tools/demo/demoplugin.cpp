// The demo plug-in: binds the engine's host functions by name, as every
// plug-in does, and offers the script function "greet", which sets the
// window title and the frame rate through them.
#include <windows.h>

#include <cstdio>

#include "hostapi/ks_hostapi_bind.h"
#include "hostapi/ks_hostapi_families.h"

namespace {
HMODULE g_engine = nullptr;
KsHostApi g_api;
}  // namespace

extern "C" {

__declspec(dllexport) int32_t KSAPI ksGetVersion() { return 256; }

__declspec(dllexport) int32_t KSAPI ksLoadSystem(const char* enginePath)
{
    if (g_engine)
        return 0;
    g_engine = LoadLibraryA(enginePath);
    if (!g_engine)
        return 0;
    // The families the engine exports so far.
    bool all = true;
#define KS_HOST_FN(family, result, name, parameters)                                  \
    if (KS_IS_BUILT(family)) {                                                        \
        g_api.name = reinterpret_cast<result (KSAPI*) parameters>(                    \
            reinterpret_cast<void*>(GetProcAddress(g_engine, #name)));                \
        all = all && g_api.name != nullptr;                                           \
    }
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    return all ? 1 : 0;
}

__declspec(dllexport) int32_t KSAPI ksGetFunction(char* buffer, int32_t size, int32_t index)
{
    static const char kName[] = "greet";
    if (index != 0)
        return 0;
    if (buffer && size > 0)
        lstrcpynA(buffer, kName, size);
    return static_cast<int32_t>(sizeof kName - 1);
}

__declspec(dllexport) void KSAPI ksUnloadSystem()
{
    if (g_engine)
        FreeLibrary(g_engine);
    g_engine = nullptr;
}

__declspec(dllexport) int32_t KSAPI greet(int32_t)
{
    g_api.ksSetTitle("ケストルーン demo: hello from the plug-in");
    g_api.ksSetFPS(60);
    int32_t low = g_api.ksRandom(1, 7);
    char text[96];
    std::snprintf(text, sizeof text, "ケストルーン demo: the plug-in rolled a %d", low);
    g_api.ksSetTitle(text);
    return 1;  // 0 would end the program
}

}  // extern "C"
