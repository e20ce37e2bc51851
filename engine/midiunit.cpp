// The MIDI unit in the engine: unit functions and the routines its host
// functions and built-in slots share.
#include "engine/midiunit.h"

#include "engine/datafile.h"

namespace kevra {

CMidiUnit& TheMidiUnit()
{
    static CMidiUnit unit;
    return unit;
}

bool MidiUnitStart()
{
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

}  // namespace kevra
