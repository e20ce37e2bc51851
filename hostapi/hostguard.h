// The exception boundary of the host functions: nothing thrown inside the
// engine reaches a plug-in. Every export body runs as
//   return HostGuard("ksName", failureValue, [&] { ... return result; });
// or, without a result, HostGuardVoid("ksName", [&] { ... });
// An exception is written to the debug log and the failure value returned.
#ifndef KS_HOSTAPI_HOSTGUARD_H
#define KS_HOSTAPI_HOSTGUARD_H

namespace kevra {

void HostLogException(const char* function) noexcept;

template <class R, class F>
R HostGuard(const char* function, R failure, F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        HostLogException(function);
        return failure;
    }
}

template <class F>
void HostGuardVoid(const char* function, F&& body) noexcept
{
    try {
        body();
    } catch (...) {
        HostLogException(function);
    }
}

}  // namespace kevra

#endif
