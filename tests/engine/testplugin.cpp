// A test plug-in, built in several variants from this one source:
//   KTP_VERSION n          what ksGetVersion returns (default 256)
//   KTP_NO_UNLOAD_SYSTEM   no ksUnloadSystem export
//   KTP_INIT_FAIL          ksLoadInit returns 0
//   KTP_INIT_ONCE          ksLoadInit returns 0 from its second call on
//   KTP_DUPLICATE          names "start" and then "Start"
//   KTP_UNTERMINATED       names copied without a terminator, a long one first
//   KTP_HUGE_NAME          the first name claims to be 2^31 - 1 bytes long
//   KTP_BIND_ALL           ksLoadSystem binds every exported host function by
//                         name and fails when one is missing
//   KTP_HOOK               ksLoadSystem puts a window hook in front of the
//                         engine's main window (ksAddWndProc) and never
//                         removes it
// Every call into the plug-in appends a line to the file named by the
// environment variable KS_TEST_PLUGIN_LOG, so tests see the order of calls.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostapi/ks_hostapi_bind.h"
#include "hostapi/ks_hostapi_families.h"

#ifndef KTP_VERSION
#define KTP_VERSION 256
#endif
#ifndef KTP_NAME
#define KTP_NAME "plugin"
#endif

namespace {

void Log(const std::string& line)
{
    const char* path = std::getenv("KS_TEST_PLUGIN_LOG");
    if (!path || !*path)
        return;
    std::FILE* f = std::fopen(path, "ab");
    if (!f)
        return;
    std::string text = std::string(KTP_NAME) + ": " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

#if defined(KTP_DUPLICATE)
const char* const kNames[] = {"start", "Start"};
#elif defined(KTP_UNTERMINATED)
const char* const kNames[] = {"helloworld", "hi"};
#elif defined(KTP_BENCH)
const char* const kNames[] = {"hello", "stop", "bench"};
#else
const char* const kNames[] = {"hello", "stop"};
#endif
constexpr int kNameCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);

#ifdef KTP_BIND_ALL
HMODULE g_host = nullptr;
KsHostApi g_api;
int g_missing = 0;

void Missing(const char* name)
{
    ++g_missing;
    Log(std::string("missing ") + name);
}
#endif

}  // namespace

extern "C" {

__declspec(dllexport) int32_t KSAPI ksGetVersion()
{
    Log("ksGetVersion");
    return KTP_VERSION;
}

#ifdef KTP_HOOK
namespace {
int KSAPI Hook(LRESULT*, HWND, UINT, WPARAM, LPARAM) { return 0; }
}  // namespace
#endif

__declspec(dllexport) int32_t KSAPI ksLoadSystem(const char* enginePath)
{
    Log(std::string("ksLoadSystem ") + (enginePath ? enginePath : "(null)"));
#ifdef KTP_HOOK
    // The engine is already loaded: this only finds it.
    HMODULE engine = GetModuleHandleA(nullptr);
    auto addWndProc = reinterpret_cast<void(KSAPI*)(KsWndProcHook)>(
        reinterpret_cast<void*>(GetProcAddress(engine, "ksAddWndProc")));
    if (!addWndProc)
        return 0;
    addWndProc(&Hook);
    Log("hook added");
#endif
#ifdef KTP_BIND_ALL
    g_host = LoadLibraryA(enginePath);
    if (!g_host)
        return 0;
    // Every function of a built family must be found by its name; the others
    // are not exported yet.
    g_missing = 0;
    int bound = 0;
#define KS_HOST_FN(family, result, name, parameters)                                           \
    if (KS_IS_BUILT(family)) {                                                                 \
        g_api.name = reinterpret_cast<result (KSAPI*) parameters>(                             \
            reinterpret_cast<void*>(GetProcAddress(g_host, #name)));                           \
        if (g_api.name)                                                                        \
            ++bound;                                                                           \
        else                                                                                   \
            Missing(#name);                                                                    \
    } else if (GetProcAddress(g_host, #name)) {                                                \
        Log(std::string("unexpected export ") + #name);                                        \
        ++g_missing;                                                                           \
    }
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    for (const char* own : {"ksGetVersion", "ksLoadSystem", "ksLoadInit", "ksGetFunction", "ksUnloadSystem",
                            "ksUnloadExit"})
        if (GetProcAddress(g_host, own)) {
            Log(std::string("unexpected export ") + own);
            ++g_missing;
        }
    Log("bound " + std::to_string(bound));
    return g_missing == 0 ? 1 : 0;
#else
    return 1;
#endif
}

__declspec(dllexport) int32_t KSAPI ksLoadInit()
{
    Log("ksLoadInit");
#if defined(KTP_INIT_FAIL)
    return 0;
#elif defined(KTP_INIT_ONCE)
    static int calls = 0;
    return ++calls == 1 ? 1 : 0;
#else
    return 1;
#endif
}

__declspec(dllexport) int32_t KSAPI ksGetFunction(char* buffer, int32_t size, int32_t index)
{
    if (index < 0 || index >= kNameCount)
        return 0;
    const char* name = kNames[index];
    int32_t n = static_cast<int32_t>(std::strlen(name));
#ifdef KTP_HUGE_NAME
    if (index == 0)
        return 0x7FFFFFFF;
#endif
#ifdef KTP_UNTERMINATED
    // Copies the name's characters only.
    if (buffer && size > 0)
        std::memcpy(buffer, name, static_cast<size_t>(n < size ? n : size));
#else
    if (buffer && size > 0)
        std::strncpy(buffer, name, static_cast<size_t>(size));
#endif
    return n;
}

__declspec(dllexport) void KSAPI ksUnloadExit() { Log("ksUnloadExit"); }

#ifndef KTP_NO_UNLOAD_SYSTEM
__declspec(dllexport) void KSAPI ksUnloadSystem()
{
    Log("ksUnloadSystem");
#ifdef KTP_BIND_ALL
    if (g_host) {
        FreeLibrary(g_host);
        g_host = nullptr;
    }
#endif
}
#endif

// Script-callable functions.
__declspec(dllexport) int32_t KSAPI hello(int32_t argument)
{
    Log("hello " + std::to_string(argument));
#ifdef KTP_BIND_ALL
    // A few calls through the bound table, floats included.
    if (g_api.ksSetDelayTime && g_api.ksGetDelayTime) {
        g_api.ksSetDelayTime(20.0f);
        Log("delay " + std::to_string(static_cast<int>(g_api.ksGetDelayTime() * 1000.0f)));
        g_api.ksSetFPS(60);
    }
    if (g_api.ksRandom) {
        int r = g_api.ksRandom(7, 1);
        Log(std::string("random ") + (r >= 1 && r <= 6 ? "ok" : "bad"));
    }
    if (g_api.ksGetWindow)
        Log(std::string("window ") + (IsWindow(g_api.ksGetWindow()) ? "ok" : "none"));
    if (g_api.ksWaitInputEvent)
        g_api.ksWaitInputEvent(reinterpret_cast<ksHandle>(&g_missing));  // not a handle: refused
    if (g_api.ksGetInputCount && g_api.ksGetInputKeyboard && g_api.ksDestroyInput) {
        ksHandle keyboard = g_api.ksGetInputKeyboard();
        Log("inputs " + std::to_string(g_api.ksGetInputCount()) + (keyboard ? " keyboard" : " none"));
        g_api.ksDestroyInput(keyboard);
    }
    if (g_api.ksExecuteName && g_api.ksGetWindow) {
        // Another image beside the script, by its name without ".mei", run to its end.
        int32_t ran = g_api.ksExecuteName("sub", "main");
        char title[64] = {};
        GetWindowTextA(g_api.ksGetWindow(), title, sizeof title);
        Log("execute " + std::to_string(ran) + " " + title);
        Log("execute absent " + std::to_string(g_api.ksExecuteName("nothere", "main")));
        // An empty name names nothing, not the script folder (and so not the
        // image ".mei" in it).
        Log("execute empty " + std::to_string(g_api.ksExecuteName("", "main")));
    }
#endif
    return 1;
}
#ifdef KTP_BENCH
// The cost of one host-function call through the bound export table, next
// to a call through a pointer to a function of the plug-in itself.
__declspec(noinline) int32_t KSAPI LocalFunction() { return 1; }

double NanosecondsPerCall(int32_t (*body)(int), int calls)
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    volatile int32_t sink = body(calls);
    (void)sink;
    QueryPerformanceCounter(&b);
    return static_cast<double>(b.QuadPart - a.QuadPart) * 1e9 / static_cast<double>(f.QuadPart) / calls;
}

int32_t (KSAPI* volatile g_local)() = &LocalFunction;

__declspec(dllexport) int32_t KSAPI bench(int32_t)
{
    const int n = 2000000;
    struct Row {
        const char* name;
        int32_t (*body)(int);
    } rows[] = {
        {"plug-in's own function (pointer)", [](int calls) { int32_t s = 0; for (int i = 0; i < calls; ++i) s += g_local(); return s; }},
        {"ksGetCurrentFPS", [](int calls) { int32_t s = 0; for (int i = 0; i < calls; ++i) s += g_api.ksGetCurrentFPS(); return s; }},
        {"ksIsExit", [](int calls) { int32_t s = 0; for (int i = 0; i < calls; ++i) s += g_api.ksIsExit(); return s; }},
        {"ksRandom(1, 7)", [](int calls) { int32_t s = 0; for (int i = 0; i < calls; ++i) s += g_api.ksRandom(1, 7); return s; }},
        {"ksGetDelayTime (float result)", [](int calls) { int32_t s = 0; for (int i = 0; i < calls; ++i) s += static_cast<int32_t>(g_api.ksGetDelayTime()); return s; }},
    };
    for (const Row& row : rows) {
        char line[160];
        std::snprintf(line, sizeof line, "bench %-34s %7.2f ns/call", row.name, NanosecondsPerCall(row.body, n));
        Log(line);
    }
    return 1;
}
#endif

__declspec(dllexport) int32_t KSAPI stop(int32_t argument)
{
    Log("stop " + std::to_string(argument));
    return 0;
}
__declspec(dllexport) int32_t KSAPI start(int32_t argument) { return 1; }
__declspec(dllexport) int32_t KSAPI Start(int32_t argument) { return 1; }
__declspec(dllexport) int32_t KSAPI helloworld(int32_t argument) { return 1; }
__declspec(dllexport) int32_t KSAPI hi(int32_t argument)
{
    Log("hi " + std::to_string(argument));
    return 1;
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH)
        Log("detach");
    return TRUE;
}
