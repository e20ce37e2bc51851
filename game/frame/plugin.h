// The plug-in's side of the engine's plug-in interface: what the exports of
// core.vrx (pluginexports.cpp, coremain.cpp) do. The engine loads the
// library, checks ksGetVersion, calls ksLoadSystem with its own path (the
// host table is bound here), ksLoadInit, then ksGetFunction with index 0, 1,
// ... until it returns 0; the only script-callable function is "start"
// (start.h). At shut-down it calls ksUnloadExit and ksUnloadSystem.
//
// Exports and ordinals (core.def): ksGetFunction 1, ksLoadInit 2,
// ksUnloadExit 3, start 4, ksGetVersion 5, ksLoadSystem 6, ksUnloadSystem 7.
#ifndef KS_GAME_FRAME_PLUGIN_H
#define KS_GAME_FRAME_PLUGIN_H

#include <cstdint>

#include "game/frame/hostapi.h"

// The plug-in interface version: 256.
int32_t pluginGetVersion();

// Index 0: copies "start" into the buffer with strncpy rules (at most length
// bytes, so a length of 0 or less writes nothing and a null buffer is safe)
// and returns 5, the name's length. Any other index: 0, nothing written.
int32_t pluginGetFunction(char* buffer, int32_t length, int32_t index);
// The same over a list of names ended by null: name number index, or 0.
int32_t pluginGetFunctionOf(const char* const* names, char* buffer, int32_t length, int32_t index);

#ifdef _WIN32
// The module handle of core itself (DllMain sets it) and of the engine
// executable while the host table is bound (null otherwise).
extern HINSTANCE g_pluginModule;
extern HMODULE g_hostModule;

// Binds g_host from the executable at hostPath: refused (0) while a host
// module is held; 0 when the executable cannot be loaded; otherwise binds
// every function in row order and returns 0 at the first missing name (the
// module stays held, the slots bound so far keep their values, the failing
// one is null). 1 when all are bound. Shows and logs nothing.
int32_t pluginLoadSystem(const char* hostPath);

// Frees the host module when one is held. The table keeps its stale values.
void pluginUnloadSystem();

// The plug-in's script functions for ksGetFunction (pluginexports.cpp), in
// index order and ended by null; each plug-in defines its own.
extern const char* const g_pluginFunctions[];
#endif

#endif
