// The Time unit's start-up and shut-down with the real clock (Windows).
#include <windows.h>
#include <mmsystem.h>

#include "engine/engineunit.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "engine/timemanager.h"
#include "framework/dwindow.h"

namespace kevra {

namespace {

UINT g_period = 0;

uint32_t Now() { return timeGetTime(); }
void SleepFor(uint32_t milliseconds) { Sleep(milliseconds); }
void Pump() { DwndPumpMessages(); }
void Wait() { WaitMessage(); }
bool ExitRequested() { return EngineVmIsExitRequested(); }
void SetTitle(const char* text)
{
    if (TheMainWindow().GetHandle())
        TheMainWindow().SetText(text);
}

}  // namespace

bool TimeUnitStart()
{
    if (g_period != 0)
        return false;
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR)
        return false;
    if (timeBeginPeriod(caps.wPeriodMin) != TIMERR_NOERROR)
        return false;
    g_period = caps.wPeriodMin;
    CTimeClock clock;
    clock.now = &Now;
    clock.sleep = &SleepFor;
    clock.pump = &Pump;
    clock.waitMessage = &Wait;
    clock.exitRequested = &ExitRequested;
    clock.setTitle = &SetTitle;
    TheTimeManager().Start(clock);
    g_timePauseListener = &EngineSetUnitsSuspendPause;
    return true;
}

void TimeUnitStop()
{
    if (g_period != 0)
        timeEndPeriod(g_period);
    g_period = 0;
}

void TimeUnitSuspend() { TheTimeManager().Suspend(); }

void TimeUnitResume() { TheTimeManager().Resume(); }

}  // namespace kevra
