// Time and frame pacing host functions.
#include "engine/timemanager.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_hostapi.h"

using namespace kevra;

extern "C" {

void KSAPI ksClearTime() { HostGuardVoid("ksClearTime", [] { TheTimeManager().ClearTime(); }); }
int32_t KSAPI ksGetCurrentFPS() { return TheTimeManager().GetCurrentFPS(); }
int32_t KSAPI ksGetCurrentFPS2() { return TheTimeManager().GetCurrentFPS2(); }
float KSAPI ksGetDelayTime() { return TheTimeManager().GetDelayTime(); }
int32_t KSAPI ksGetTimeCount() { return TheTimeManager().GetTimeCount(); }
int32_t KSAPI ksIsDelayTime() { return TheTimeManager().IsDelayTime(); }

void KSAPI ksSetDelayTime(float milliseconds)
{
    HostGuardVoid("ksSetDelayTime", [&] { TheTimeManager().SetInterval(milliseconds); });
}

void KSAPI ksSetFPS(int32_t fps)
{
    HostGuardVoid("ksSetFPS", [&] { TheTimeManager().SetFPS(fps); });
}

void KSAPI ksSetForceFrame(int32_t limit)
{
    HostGuardVoid("ksSetForceFrame", [&] { TheTimeManager().SetForceFrame(static_cast<uint32_t>(limit)); });
}

void KSAPI ksSetShowTime(int32_t show)
{
    HostGuardVoid("ksSetShowTime", [&] { TheTimeManager().SetShowTime(show != 0); });
}

void KSAPI ksSetTimePause(int32_t on)
{
    HostGuardVoid("ksSetTimePause", [&] { TheTimeManager().SetTimePause(on != 0); });
}

int32_t KSAPI ksWaitTime()
{
    return HostGuard("ksWaitTime", 0, [] { return TheTimeManager().WaitFrame(); });
}

}  // extern "C"
