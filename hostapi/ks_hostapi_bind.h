// The plug-in side of the host functions: one typed pointer per function,
// made from the rows of ks_hostapi_rows.h, and binding them by name from the
// engine's module. Header only, so that plug-ins need no engine library.
#ifndef KS_HOSTAPI_KS_HOSTAPI_BIND_H
#define KS_HOSTAPI_KS_HOSTAPI_BIND_H

#include "hostapi/ks_hostapi_types.h"

struct KsHostApi {
#define KS_HOST_FN(family, result, name, parameters) result (KSAPI* name) parameters = nullptr;
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
};

// The names in row order.
inline const char* const* KsHostNames(int* count)
{
    static const char* const names[] = {
#define KS_HOST_FN(family, result, name, parameters) #name,
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    };
    *count = static_cast<int>(sizeof names / sizeof names[0]);
    return names;
}

#ifdef _WIN32
// Binds every function from the module; reports each missing name through
// missing (when given). True when all were found.
inline bool KsBindHostApi(HMODULE module, KsHostApi* api, void (*missing)(const char* name) = nullptr)
{
    bool all = true;
#define KS_HOST_FN(family, result, name, parameters)                                        \
    api->name = reinterpret_cast<result (KSAPI*) parameters>(                                \
        reinterpret_cast<void*>(GetProcAddress(module, #name)));                             \
    if (!api->name) {                                                                        \
        all = false;                                                                         \
        if (missing)                                                                         \
            missing(#name);                                                                  \
    }
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    return all;
}

// The usual entries of a plug-in that binds every host function and names a
// fixed list of its own functions: ksLoadSystem, ksGetFunction and
// ksUnloadSystem forward here.
inline int32_t KsPluginBindEngine(HMODULE* engine, KsHostApi* api, const char* enginePath)
{
    if (*engine)
        return 0;
    *engine = LoadLibraryA(enginePath);
    if (!*engine)
        return 0;
    return KsBindHostApi(*engine, api) ? 1 : 0;
}

inline int32_t KsPluginNameAt(const char* const* names, int32_t count, char* buffer, int32_t size,
                             int32_t index)
{
    if (index < 0 || index >= count)
        return 0;
    if (buffer && size > 0)
        lstrcpynA(buffer, names[index], size);
    return static_cast<int32_t>(lstrlenA(names[index]));
}

inline void KsPluginReleaseEngine(HMODULE* engine)
{
    if (*engine)
        FreeLibrary(*engine);
    *engine = nullptr;
}
#endif

#endif
