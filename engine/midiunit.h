// The engine's MIDI unit (audio/midi/cmidiunit.h) and what scripts and
// plug-ins do with it: the unit functions of the unit table and the routines
// the MIDI host functions and built-in slots share.
//
// The unit may fail to start (no MIDI output): the engine runs on, songs can
// still be added and the pending list cleared, and every other MIDI call does
// nothing.
#ifndef KS_ENGINE_MIDIUNIT_H
#define KS_ENGINE_MIDIUNIT_H

#include <cstdint>

#include "audio/midi/cmidiunit.h"

namespace kevra {

// The engine's one MIDI unit.
CMidiUnit& TheMidiUnit();

// Unit table functions. SetSuspendPause receives ksSetTimePause. The MIDI
// built-in slots (hostapi/ks_midi.cpp) work without a MIDI output too.
bool MidiUnitStart();
void MidiUnitStop();
void MidiUnitSuspend();
void MidiUnitResume();
void MidiUnitSetSuspendPause(bool on);

// ksAddMidiList and slot 206: the named file from the data-file lookup,
// the loop start in seconds. False when the file cannot be opened or is not
// a Standard MIDI File.
bool MidiAddList(const char* name, int32_t repeat, float loopStartSeconds, int32_t flags);
// ksSetMidiSpeed and slot 85.
void MidiSetSpeed(float factor);

}  // namespace kevra

#endif
