// The MIDI unit in the engine: unit functions, shared routines, built-ins.
#include "engine/midiunit.h"

#include <cstdio>

#include "engine/datafile.h"
#include "vm/vmbuiltin.h"

namespace kevra {

namespace {

// Slot 206's message when a song cannot be added.
const char kAddFailed[] = "MIDIファイルを開けません。\n\"%s\"";

void BuiltinPlay(CVmContext*) { TheMidiUnit().Play(); }
void BuiltinStop(CVmContext*) { TheMidiUnit().Stop(); }
void BuiltinResume(CVmContext*) { TheMidiUnit().Resume(); }
void BuiltinFadeIn(CVmContext* context)
{
    TheMidiUnit().FadeIn(VmArgInt(context, 1), VmArgInt(context, 2) != 0);
}
void BuiltinFadeOut(CVmContext* context)
{
    TheMidiUnit().FadeOut(VmArgInt(context, 1), VmArgInt(context, 2) != 0);
}
void BuiltinSpeed(CVmContext* context) { MidiSetSpeed(static_cast<float>(VmArgFloat(context, 1))); }
void BuiltinAdd(CVmContext* context)
{
    VmArgText name(context, 1);
    if (MidiAddList(name, VmArgInt(context, 2), static_cast<float>(VmArgFloat(context, 3)),
                    VmArgInt(context, 4)))
        return;
    char message[512];
    std::snprintf(message, sizeof message, kAddFailed, name.Get());
    VmBuiltinError(context, message);
}
void BuiltinClear(CVmContext*) { TheMidiUnit().ClearList(); }

}  // namespace

CMidiUnit& TheMidiUnit()
{
    static CMidiUnit unit;
    return unit;
}

bool MidiUnitStart()
{
    MidiRegisterBuiltins();
    return TheMidiUnit().Init();
}

void MidiUnitStop()
{
    TheMidiUnit().Exit();
}

void MidiUnitSuspend() { TheMidiUnit().SetActive(false); }
void MidiUnitResume() { TheMidiUnit().SetActive(true); }
void MidiUnitSetSuspendPause(bool on) { TheMidiUnit().SetSuspendPause(on); }

bool MidiAddList(const char* name, int32_t repeat, float loopStartSeconds, int32_t flags)
{
    DFile file;
    if (!EngineOpenDataFile(name, file))
        return false;
    return TheMidiUnit().AddList(file, repeat, CMidiUnit::LoopStartMs(loopStartSeconds), flags);
}

void MidiSetSpeed(float factor) { TheMidiUnit().SetSpeedFactor(factor); }

namespace {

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

void MidiRegisterBuiltins()
{
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra
