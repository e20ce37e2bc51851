// Types shared by the engine's host functions and the plug-ins that call
// them: the calling convention, the opaque handle, out-records and hooks.
#ifndef KS_HOSTAPI_KS_HOSTAPI_TYPES_H
#define KS_HOSTAPI_KS_HOSTAPI_TYPES_H

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#define KSAPI __stdcall
#else
// Native builds (tests of code that runs against a stand-in host) see the
// same shapes with plain pointer-sized stand-ins for the Windows types.
#define KSAPI
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef intptr_t LRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef unsigned int UINT;
#endif

// A host handle: a pointer to an engine-owned cell, opaque to plug-ins.
struct ksHandleCell;
typedef ksHandleCell* ksHandle;

struct KsPoint {
    int32_t x;
    int32_t y;
};
struct KsSize {
    int32_t width;
    int32_t height;
};
struct KsRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
struct KsColor {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// A window-procedure hook of ksAddWndProc: non-zero means handled, and the
// window procedure then returns *result.
typedef int (KSAPI* KsWndProcHook)(LRESULT* result, HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam);

// The functions a plug-in exports to the engine.
typedef int32_t (KSAPI* KsPluginGetVersion)();
typedef int32_t (KSAPI* KsPluginLoadSystem)(const char* enginePath);
typedef void (KSAPI* KsPluginUnloadSystem)();
typedef int32_t (KSAPI* KsPluginLoadInit)();
typedef int32_t (KSAPI* KsPluginGetFunction)(char* buffer, int32_t size, int32_t index);
typedef void (KSAPI* KsPluginUnloadExit)();
typedef int32_t (KSAPI* KsPluginFunction)(int32_t argument);

// The highest plug-in interface version the engine accepts.
constexpr uint32_t KS_PLUGIN_VERSION = 256;

#endif
