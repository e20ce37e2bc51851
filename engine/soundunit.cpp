// The Sound unit in the engine: unit functions and shared routines.
#include "engine/soundunit.h"

#include "audio/sound/dsnd.h"
#include "base/dpath.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/mainwindow.h"
#include "engine/scriptname.h"

namespace kevra {

bool SoundUnitStart()
{
    const uint32_t mode = (Engine().options & ENGINE_OPTION_SOUND3D) ? 3 : 0;
    return DsndGet().Create(TheMainWindow().GetHandle(), mode);
}

void SoundUnitStop() { DsndGet().Release(); }
void SoundUnitSuspend() { DsndGet().Suspend(); }
void SoundUnitResume() { DsndGet().Resume(); }
void SoundUnitSetSuspendPause(bool on) { DsndGet().SetSuspendPause(on); }

DRefPtr<CSound> SoundLoad(const char* name, int32_t voices, bool threeD)
{
    if (!name)
        return nullptr;
    // The sound's data is shared under its resolved path; a name whose path
    // does not fit is not loaded, since a cut key could hand out another
    // sound's data.
    DString key;
    if (!EngineResolveScriptName(name, &key))
        return nullptr;
    DFile file;
    if (!EngineOpenDataFile(name, file))
        return nullptr;
    DRefPtr<CSound> sound;
    sound.Create(1);
    const bool ok = threeD ? sound->Load3D(key.GetChars(), file)
                           : sound->Load(key.GetChars(), file, uint32_t(voices > 1 ? voices : 1));
    return ok ? sound : nullptr;
}

DRefPtr<CStream> SoundCreateStream()
{
    DRefPtr<CStream> stream;
    stream.Create(1);
    return stream;
}

bool SoundAddStreamList(CStream* stream, const char* name, int32_t repeat, float loopStart, int32_t flags)
{
    if (!stream || !name || stream->IsStarted())
        return false;
    DFile file;
    if (!EngineOpenDataFile(name, file))
        return false;
    return stream->AddList(file, repeat, loopStart, flags);
}

}  // namespace kevra
