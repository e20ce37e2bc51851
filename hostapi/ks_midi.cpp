// MIDI host functions: thin wrappers over the engine's MIDI unit.
#include "engine/midiunit.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_hostapi.h"

using namespace kevra;

extern "C" {

int32_t KSAPI ksAddMidiList(const char* name, int32_t repeat, float loopStart, int32_t flags)
{
    return HostGuard("ksAddMidiList", 0, [&] { return MidiAddList(name, repeat, loopStart, flags) ? 1 : 0; });
}

void KSAPI ksClearMidiList() { HostGuardVoid("ksClearMidiList", [] { TheMidiUnit().ClearList(); }); }

int32_t KSAPI ksPlayMidi()
{
    return HostGuard("ksPlayMidi", 1, [] { return TheMidiUnit().Play() ? 1 : 0; });
}

void KSAPI ksStopMidi() { HostGuardVoid("ksStopMidi", [] { TheMidiUnit().Stop(); }); }

// The same operation as ksStopMidi: the place in the list is kept.
void KSAPI ksPauseMidi() { HostGuardVoid("ksPauseMidi", [] { TheMidiUnit().Stop(); }); }

void KSAPI ksResumeMidi() { HostGuardVoid("ksResumeMidi", [] { TheMidiUnit().Resume(); }); }

void KSAPI ksFadeinMidi(int32_t milliseconds, int32_t stop)
{
    HostGuardVoid("ksFadeinMidi", [&] { TheMidiUnit().FadeIn(milliseconds, stop != 0); });
}

void KSAPI ksFadeoutMidi(int32_t milliseconds, int32_t stop)
{
    HostGuardVoid("ksFadeoutMidi", [&] { TheMidiUnit().FadeOut(milliseconds, stop != 0); });
}

void KSAPI ksSetMidiSpeed(float speed) { HostGuardVoid("ksSetMidiSpeed", [&] { MidiSetSpeed(speed); }); }

}  // extern "C"
