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

// A nonzero value means the unit is running with this timer period in force; it also makes a
// second start fail, and it is the value that timeEndPeriod must be given back.
UINT g_period = 0;

uint32_t Now() { return timeGetTime(); }
void SleepFor(uint32_t milliseconds) { Sleep(milliseconds); }
void Pump() { DwndPumpMessages(); }
void Wait() { WaitMessage(); }
bool ExitRequested() { return EngineVmIsExitRequested(); }
// Before the main window exists, title text (such as the rate shown by ShowRate) is dropped.
void SetTitle(const char* text)
{
    if (TheMainWindow().GetHandle())
        TheMainWindow().SetText(text);
}

// The entries follow the field order of CTimeClock: now, sleep, pump, waitMessage, exitRequested,
// setTitle.
const CTimeClock kClock = {&Now, &SleepFor, &Pump, &Wait, &ExitRequested, &SetTitle};
const CTimePauseListener kPauseListener = {&EngineSetUnitsSuspendPause};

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
    // The manager starts only after the minimum period is in force, so its first sleeps already
    // use that resolution.
    TheTimeManager().Start(kClock);
    g_timePauseListener.Set(&kPauseListener);
    return true;
}

void TimeUnitStop()
{
    // The listener is cleared first, so a later SetTimePause no longer reaches the unit table once
    // the Time unit has stopped.
    g_timePauseListener.Set(nullptr);
    if (g_period != 0)
        timeEndPeriod(g_period);
    g_period = 0;
}

void TimeUnitSuspend() { TheTimeManager().Suspend(); }

void TimeUnitResume() { TheTimeManager().Resume(); }

}  // namespace kevra
