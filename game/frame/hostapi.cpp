// The game's host table and the walk that binds it by name in row order.
#include "game/frame/hostapi.h"

CHostApi g_host;

int hostFunctionCount()
{
    int count = 0;
    // Only the count that KsHostNames reports through its out-parameter is used.
    KsHostNames(&count);
    return count;
}

const char* hostFunctionName(int index)
{
    int count = 0;
    const char* const* names = KsHostNames(&count);
    // An index that is negative or too large gives null instead of a read past the name array.
    return index >= 0 && index < count ? names[index] : nullptr;
}

int hostBindWalk(CHostApi* api, HostLookup lookup, void* context)
{
    int filled = 0;
// The rows header expands this once per row, so slots are looked up in row order. The return
// inside the macro leaves the whole function: with the third name missing, the result is 2 and the
// third slot is null.
#define KS_HOST_FN(family, result, name, parameters)                                 \
    {                                                                                \
        void* entry = lookup(context, #name);                                        \
        api->name = reinterpret_cast<result (KSAPI*) parameters>(entry);             \
        if (!entry)                                                                  \
            return filled;                                                           \
        ++filled;                                                                    \
    }
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    return filled;
}

int hostFilledSlots(const CHostApi& api)
{
    int filled = 0;
// This counts non-null slots anywhere, so unlike the walk's result it also counts slots that lie
// after a gap.
#define KS_HOST_FN(family, result, name, parameters) filled += api.name != nullptr ? 1 : 0;
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    return filled;
}
