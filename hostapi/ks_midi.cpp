// The MIDI family: thin wrappers over the engine's MIDI unit, as host
// functions and as built-in slots.
#include <cstdio>

#include "engine/midiunit.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace kevra {

namespace {

// Slot 206's message when a song cannot be added.
const char kAddFailed[] = "MIDIファイルを開けません。\n\"%s\"";

void BuiltinPlay(CVmContext*) { TheMidiUnit().Play(); }
void BuiltinStop(CVmContext*) { TheMidiUnit().Stop(); }
void BuiltinResume(CVmContext*) { TheMidiUnit().Resume(); }
// Both fade slots take a duration in milliseconds and a stop flag, with any nonzero flag read as
// true.
void BuiltinFadeIn(CVmContext* context)
{
    TheMidiUnit().FadeIn(VmArgInt(context, 1), VmArgInt(context, 2) != 0);
}
void BuiltinFadeOut(CVmContext* context)
{
    TheMidiUnit().FadeOut(VmArgInt(context, 1), VmArgInt(context, 2) != 0);
}
// The script's float argument is narrowed to float, the type ksSetMidiSpeed also passes to
// MidiSetSpeed.
void BuiltinSpeed(CVmContext* context) { MidiSetSpeed(static_cast<float>(VmArgFloat(context, 1))); }
// The arguments are, in order, the name, repeat, loop start and flags, as ksAddMidiList takes
// them. Only a failed add stops the script, with an error that quotes the name.
void BuiltinAdd(CVmContext* context)
{
    VmArgText name(context, 1);
    if (MidiAddList(name, VmArgInt(context, 2), static_cast<float>(VmArgFloat(context, 3)),
                    VmArgInt(context, 4)))
        return;
    // A name longer than the 512-byte buffer is cut by snprintf.
    char message[512];
    std::snprintf(message, sizeof message, kAddFailed, name.Get());
    VmBuiltinError(context, message);
}
void BuiltinClear(CVmContext*) { TheMidiUnit().ClearList(); }

// Slots 77 and 78 both run BuiltinStop, so pausing from a script is the same call as stopping.
const VmBuiltinSlot kSlots[] = {
    {76, &BuiltinPlay, "playmidi"},
    {77, &BuiltinStop, "stopmidi"},
    {78, &BuiltinStop, "pausemidi"},
    {79, &BuiltinResume, "resumemidi"},
    {80, &BuiltinFadeIn, "fadeinmidi"},
    {81, &BuiltinFadeOut, "fadeoutmidi"},
    {85, &BuiltinSpeed, "setmidispeed"},
    {206, &BuiltinAdd, "addmidilist"},
    {207, &BuiltinClear, "clearmidilist"},
};

}  // namespace

void HostRegisterMidiBuiltins() { VmRegisterBuiltins(kSlots); }

}  // namespace kevra

extern "C" {

int32_t KSAPI ksAddMidiList(const char* name, int32_t repeat, float loopStart, int32_t flags)
{
    // Returns 1 when MidiAddList accepts the song and 0 when it refuses it.
    return HostGuard("ksAddMidiList", 0, [&] { return MidiAddList(name, repeat, loopStart, flags) ? 1 : 0; });
}

void KSAPI ksClearMidiList() { HostGuardVoid("ksClearMidiList", [] { TheMidiUnit().ClearList(); }); }

int32_t KSAPI ksPlayMidi()
{
    // The fallback given to HostGuard here is 1, unlike the 0 the other MIDI exports use.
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
