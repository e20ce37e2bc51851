// The time family: frame pacing and frame counters; its host functions and
// its built-in slots.
#include "engine/timemanager.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace kevra {

namespace {

// A shortcut to the shared time manager, used by each slot below.
CTimeManager& Time() { return TheTimeManager(); }

// The script's floating argument is narrowed to float for SetInterval.
void SetDelayTimeSlot(CVmContext* c) { Time().SetInterval(static_cast<float>(VmArgFloat(c, 1))); }
void SetFpsSlot(CVmContext* c) { Time().SetFPS(VmArgInt(c, 1)); }
void GetDelayTimeSlot(CVmContext* c) { VmResult(c)->SetFloat(Time().GetDelayTime()); }
void ClearTimeSlot(CVmContext*) { Time().ClearTime(); }
void WaitTimeSlot(CVmContext* c)
{
    // WaitFrame's return value becomes the script's result unchanged.
    int32_t late = Time().WaitFrame();
    VmResult(c)->SetInt(late);
}
void IsDelayTimeSlot(CVmContext* c) { VmResult(c)->SetInt(Time().IsDelayTime()); }
// Any non-zero argument turns the setting on; SetTimePause reads its argument the same way.
void SetShowTimeSlot(CVmContext* c) { Time().SetShowTime(VmArgInt(c, 1) != 0); }
void SetTimePauseSlot(CVmContext* c) { Time().SetTimePause(VmArgInt(c, 1) != 0); }
void GetTimeCountSlot(CVmContext* c) { VmResult(c)->SetInt(Time().GetTimeCount()); }
// The limit is reinterpreted as unsigned, so −1 becomes 4294967295.
void SetForceFrameSlot(CVmContext* c) { Time().SetForceFrame(static_cast<uint32_t>(VmArgInt(c, 1))); }
void GetCurrentFpsSlot(CVmContext* c) { VmResult(c)->SetInt(Time().GetCurrentFPS()); }
void GetCurrentFps2Slot(CVmContext* c) { VmResult(c)->SetInt(Time().GetCurrentFPS2()); }

// Each entry pairs a slot number with its handler and name for VmRegisterBuiltins.
const VmBuiltinSlot kSlots[] = {
    {86, &SetDelayTimeSlot, "SetDelayTime"},
    {87, &SetFpsSlot, "SetFPS"},
    {88, &GetDelayTimeSlot, "GetDelayTime"},
    {89, &ClearTimeSlot, "ClearTime"},
    {90, &WaitTimeSlot, "WaitTime"},
    {91, &IsDelayTimeSlot, "IsDelayTime"},
    {92, &SetShowTimeSlot, "SetShowTime"},
    {244, &SetTimePauseSlot, "SetTimePause"},
    {248, &GetTimeCountSlot, "GetTimeCount"},
    {352, &SetForceFrameSlot, "SetForceFrame"},
    {353, &GetCurrentFpsSlot, "GetCurrentFPS"},
    {354, &GetCurrentFps2Slot, "GetCurrentFPS2"},
};

}  // namespace

void HostRegisterTimeBuiltins() { VmRegisterBuiltins(kSlots); }

}  // namespace kevra

extern "C" {

void KSAPI ksClearTime() { HostGuardVoid("ksClearTime", [] { TheTimeManager().ClearTime(); }); }
// These getters call the time manager directly, without the HostGuard wrapper used by the setters
// and ksWaitTime.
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
    // The same unsigned reinterpretation as the slot: −1 becomes 4294967295.
    HostGuardVoid("ksSetForceFrame", [&] { TheTimeManager().SetForceFrame(static_cast<uint32_t>(limit)); });
}

void KSAPI ksSetShowTime(int32_t show)
{
    // Any non-zero show value turns the display on, matching SetShowTimeSlot.
    HostGuardVoid("ksSetShowTime", [&] { TheTimeManager().SetShowTime(show != 0); });
}

void KSAPI ksSetTimePause(int32_t on)
{
    HostGuardVoid("ksSetTimePause", [&] { TheTimeManager().SetTimePause(on != 0); });
}

int32_t KSAPI ksWaitTime()
{
    // Returns WaitFrame's result, as WaitTimeSlot does.
    return HostGuard("ksWaitTime", 0, [] { return TheTimeManager().WaitFrame(); });
}

}  // extern "C"
