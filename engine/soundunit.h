// The engine's Sound unit (audio/sound/dsnd.h) and what scripts and plug-ins
// do with it: the unit functions of the unit table and the routines the
// sound and stream host functions and built-in slots share.
//
// The unit may fail to start (no sound device, as under Wine without an
// audio driver): the engine runs on, sounds load as empty shells on which
// every operation does nothing, and streams collect their lists but never play.
#ifndef KS_ENGINE_SOUNDUNIT_H
#define KS_ENGINE_SOUNDUNIT_H

#include <cstdint>

#include "audio/sound/csound.h"
#include "audio/sound/cstream.h"
#include "base/drefptr.h"

namespace kevra {

// Unit table functions. Start creates the device with the main window, in 3D
// with voice management under the start-up option sound3d. The sound and
// stream built-in slots (hostapi/ks_sound.cpp) work without a device too.
bool SoundUnitStart();
void SoundUnitStop();
void SoundUnitSuspend();
void SoundUnitResume();
void SoundUnitSetSuspendPause(bool on);

// ksLoadSound / ksLoadSound3D and slots 162 / 338: the named file through the
// data-file lookup, cached under its absolute path. Empty when the file
// cannot be opened or the wave not be read; an empty sound without a device.
DRefPtr<CSound> SoundLoad(const char* name, int32_t voices, bool threeD);
// ksCreateStream and slot 205.
DRefPtr<CStream> SoundCreateStream();
// ksAddStreamList and slot 305.
bool SoundAddStreamList(CStream* stream, const char* name, int32_t repeat, float loopStart, int32_t flags);

}  // namespace kevra

#endif
