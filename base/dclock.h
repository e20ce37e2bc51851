// The high-resolution clock in milliseconds, for frame timing in tools and
// benchmarks (Windows only).
#ifndef KS_BASE_DCLOCK_H
#define KS_BASE_DCLOCK_H

#include <windows.h>

namespace kevra {

// Milliseconds on the performance counter, from an arbitrary origin.
inline double DClockMilliseconds()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace kevra

#endif
