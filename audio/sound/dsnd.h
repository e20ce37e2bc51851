// The Sound unit's device: DirectSound, its primary buffer and (in 3D mode)
// the listener; the cache of loaded waves from which sounds are made; the
// running streams, paused and resumed with the engine's window.
//
// Main thread only, but for the flags, which stream threads read.
#ifndef KS_AUDIO_SOUND_DSND_H
#define KS_AUDIO_SOUND_DSND_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/sound/dsndapi.h"
#include "base/dfile.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class DsndData;
class DsndSound;
class DsndStream;
class DsndWaveList;
struct WaveFormat;

class Dsnd : public DObject {
public:
    enum : uint32_t {
        kFlag3D = 1,
        kFlagVoice = 2,
        kFlagSuspendPause = 0x10000,
        kFlagSuspended = 0x20000,
    };
    // Primary format and the voice cap (a count from scripts sizes the duplicates).
    static constexpr uint32_t kMaxVoices = 256;

    Dsnd() = default;
    ~Dsnd() override;
    Dsnd(const Dsnd&) = delete;
    Dsnd& operator=(const Dsnd&) = delete;

    // mode bit 0 asks for 3D, bit 1 for voice management (with 3D only).
    bool Create(HWND window, uint32_t mode);
    bool Release();
    bool IsCreated() const { return device_ != nullptr; }

    void Suspend();
    void Resume();
    void SetSuspendPause(bool on);
    bool IsSuspendPause() const { return GetFlags() & kFlagSuspendPause; }
    bool IsSuspended() const { return GetFlags() & kFlagSuspended; }
    // The one suspension rule: while the unit is suspended with pause on,
    // what played stands stopped (a stream thread reads it too). Voices
    // follow it at once, also when the setting changes while suspended;
    // a stream is held at the suspension (or when it starts while the rule
    // holds) and plays again at the resumption, whatever the setting has
    // become: a change of the setting while suspended leaves streams as they are.
    static bool HoldsPlay(uint32_t flags) { return (flags & kFlagSuspended) && (flags & kFlagSuspendPause); }
    bool HoldsPlay() const { return HoldsPlay(GetFlags()); }
    uint32_t GetFlags() const { return flags_.load(std::memory_order_acquire); }

    // The listener (nothing without one); every change waits for CommitListener.
    void SetListenerPosition(float x, float y, float z);
    void SetListenerVelocity(float x, float y, float z);
    void SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz);
    void SetListenerRolloffFactor(float f);
    void SetListenerDopplerFactor(float f);
    void SetListenerDistanceFactor(float f);
    void CommitListener();

    // A sound of the wave cached under name, read from file when not cached.
    DRefPtr<DsndSound> CreateSound(const char* name, const DFile& file, uint32_t voices, uint32_t mode,
                                   uint32_t priority);
    DRefPtr<DsndSound> CreateCachedSound(const char* name, uint32_t voices, uint32_t mode, uint32_t priority);
    // The file name made absolute against the application's program folder,
    // opened and read under name as its cache key; "[Dsnd] Can't open '...'"
    // and null when it cannot be opened.
    DRefPtr<DsndSound> LoadSound(const char* name, uint32_t voices, uint32_t mode, uint32_t priority);
    DsndData* FindData(const char* name);
    // Takes the wave out of the cache; the caller holds the returned
    // reference while it still uses the wave.
    DRefPtr<DsndData> RemoveData(DsndData* data);
    size_t GetDataCount() const { return cache_.size(); }

    DRefPtr<DsndStream> NewStream(const DRefPtr<DsndWaveList>& list);
    // A stream of one entry: the file, or the file name opened as LoadSound opens it.
    DRefPtr<DsndStream> CreateStream(const DFile& file, int32_t repeat, float loopStart, int32_t flag);
    DRefPtr<DsndStream> LoadStream(const char* name, int32_t repeat, float loopStart, int32_t flag);
    void RemoveStream(DsndStream* stream);
    size_t GetStreamCount() const { return streams_.size(); }

    IDirectSound* GetDevice() const { return device_; }
    IDirectSoundBuffer* GetPrimary() const { return primary_; }

private:
    void SetFlags(uint32_t flags) { flags_.store(flags, std::memory_order_release); }
    template <typename F>
    void ForEachSound(F f);

    std::atomic<uint32_t> flags_{0};
    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSound3DListener* listener_ = nullptr;
    std::vector<DRefPtr<DsndData>> cache_;
    std::vector<DsndStream*> streams_;
};

// The engine's one device.
Dsnd& DsndGet();

// The description of a secondary buffer for a wave's format; desc points at
// format, so the pair is neither copied nor moved.
struct DsndBufferDesc {
    DsndBufferDesc(const WaveFormat& wave, DWORD flags, DWORD bytes);
    DsndBufferDesc(const DsndBufferDesc&) = delete;
    DsndBufferDesc& operator=(const DsndBufferDesc&) = delete;

    WAVEFORMATEX format;
    DSBUFFERDESC desc;
};

}  // namespace kevra

#endif
