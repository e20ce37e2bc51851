// A stand-in engine for the bind tests: this test program exports one stub
// for every row of the host table, so a plug-in given the program's own path
// binds against it as against the engine. The stubs are never called.
#include <windows.h>

#include <cstdint>

#include "hostapi/ks_hostapi_types.h"

extern "C" {
#define KS_HOST_FN(family, result, name, parameters) \
    __declspec(dllexport) void* KSAPI name() { return nullptr; }
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
}
