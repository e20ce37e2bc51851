// The host functions, declared from their rows in ks_hostapi_rows.h.
//
// Every engine source that defines a host function includes this header, so a
// definition whose result or parameters drift from its row does not compile
// (two declarations of one C function with different types).
#ifndef KS_HOSTAPI_KS_HOSTAPI_H
#define KS_HOSTAPI_KS_HOSTAPI_H

#include "hostapi/ks_hostapi_types.h"

extern "C" {
#define KS_HOST_FN(family, result, name, parameters) result KSAPI name parameters;
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
}

namespace kevra {

// How many host functions there are.
constexpr int KsHostFunctionCount = 0
#define KS_HOST_FN(family, result, name, parameters) +1
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    ;
static_assert(KsHostFunctionCount == 279, "the host table has 279 functions");

}  // namespace kevra

#endif
