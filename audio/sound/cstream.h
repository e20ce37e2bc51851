// The engine object behind a stream handle and a script stream value: it
// collects a play list, then (from the first Play on, the list frozen) starts,
// restarts and stops a stream player.
#ifndef KS_AUDIO_SOUND_CSTREAM_H
#define KS_AUDIO_SOUND_CSTREAM_H

#include <cstdint>

#include "audio/sound/dsndstream.h"
#include "audio/sound/dsndwavelist.h"
#include "base/dfile.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class Dsnd;

class CStream : public DObject {
public:
    // On the engine's device, or on another one (tests).
    CStream();
    explicit CStream(Dsnd& device);
    ~CStream() override;

    bool AddList(const DFile& file, int32_t repeat, float loopStart, int32_t flag);
    void ClearList();
    void Play();
    void Stop();
    void Release();
    bool IsStarted() const { return started_; }
    DsndStream* GetPlayer() const { return player_.Get(); }
    DsndWaveList* GetList() const { return list_.Get(); }

private:
    Dsnd& device_;
    bool started_ = false;
    DRefPtr<DsndWaveList> list_;
    DRefPtr<DsndStream> player_;
};

}  // namespace kevra

#endif
