// A stream player: a play list decoded one second at a time by a thread of
// its own into a two-second looping buffer, refilled half by half as the
// buffer's notifications at offset 0 and at the half arrive.
#ifndef KS_AUDIO_SOUND_DSNDSTREAM_H
#define KS_AUDIO_SOUND_DSNDSTREAM_H

#include <cstdint>
#include <vector>

#include "audio/sound/dsndapi.h"
#include "audio/sound/dsndwavelist.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dsync.h"
#include "base/dthread.h"

namespace kevra {

class Dsnd;

class DsndStream : public DObject {
public:
    enum : uint32_t { kRunning = 1, kStopRequested = 2, kResumeRequested = 4, kPauseRequested = 8 };

    DsndStream() = default;
    ~DsndStream() override;
    DsndStream(const DsndStream&) = delete;
    DsndStream& operator=(const DsndStream&) = delete;

    bool Create(Dsnd* device, const DRefPtr<DsndWaveList>& list);
    bool Close();
    // Plays from the start of the list unless it runs already.
    void Start();
    // Ends the thread and waits for it, also for one that ended on its own.
    void Stop();
    // The unit's suspension: Pause stops the buffer when the unit pauses
    // while suspended; Resume plays again exactly a stream Pause stopped (or
    // one started while paused), whatever the setting has become.
    void Pause();
    void Resume();
    bool IsRunning();

    IDirectSoundBuffer* GetBuffer() const { return buffer_; }
    uint32_t GetHalf() const { return half_; }
    HANDLE GetThread() const { return thread_.GetHandle(); }

private:
    static uint32_t ThreadStart(void* stream);
    void ThreadProc();
    bool DecodeChunk();
    bool LockAndCopy(uint32_t offset, uint32_t bytes, const uint8_t* from, uint32_t fromBytes);
    bool Command(uint32_t bit);

    Dsnd* owner_ = nullptr;
    DRefPtr<DsndWaveList> list_;
    IDirectSoundBuffer* buffer_ = nullptr;
    IDirectSoundNotify* notify_ = nullptr;
    DCriticalSection lock_;
    HANDLE notifyEvent_ = nullptr;
    HANDLE commandEvent_ = nullptr;
    HANDLE ackEvent_ = nullptr;
    DThread thread_;
    uint32_t control_ = 0;
    std::vector<uint8_t> chunk_;
    uint32_t half_ = 0;
    int ends_ = 0;
    bool pausedBySuspend_ = false;  // main thread only
};

}  // namespace kevra

#endif
