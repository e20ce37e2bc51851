// The HAL's SSE2 routine set: eight 16-bit pixels per operation.
#include "blit/dhalvec.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "blit/dhalv128.h"

namespace kevra {
namespace hal {

void GetSse2Routines(int32_t format, DhalRoutines* out) {
    if (format == 6)
        Fast<V128, void, L565>::Routines(out);
    else
        Fast<V128, void, L555>::Routines(out);
}

}  // namespace hal
}  // namespace kevra

#else

namespace kevra {
namespace hal {
void GetSse2Routines(int32_t, DhalRoutines*) {}
}  // namespace hal
}  // namespace kevra

#endif
