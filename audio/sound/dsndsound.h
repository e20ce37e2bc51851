// A playable sound: N voices (secondary buffers) over one cached wave, voice 0
// made for it and the others duplicated from it, so the sound can overlap
// itself N times; with 3D, each voice's 3D interface.
#ifndef KS_AUDIO_SOUND_DSNDSOUND_H
#define KS_AUDIO_SOUND_DSNDSOUND_H

#include <cstdint>
#include <vector>

#include "audio/sound/dsndapi.h"
#include "base/dobject.h"

namespace kevra {

class DsndData;

class DsndSound : public DObject {
public:
    enum : uint32_t { kMode3D = 1, kModeVoice = 2 };

    DsndSound() = default;
    ~DsndSound() override;

    bool Create(DsndData* data, IDirectSoundBuffer* buffer, uint32_t voices, uint32_t mode, uint32_t priority);
    bool Release();
    bool IsBound() const { return owner_ != nullptr; }

    // Plays the voice the choice rule gives (a free one, else the one that
    // has played longest; a looping voice is never cut).
    void Play(uint32_t loop);
    void Stop();
    void StopVoice(uint32_t i);
    void ReplayVoice(uint32_t i);
    bool IsPlaying(bool any);
    // The unit's suspension (Dsnd::HoldsPlay): HoldVoices stops the voices
    // that play and marks them held; ReplayHeldVoices plays the held ones
    // again. A voice stopped by the program is no longer held.
    void HoldVoices();
    void ReplayHeldVoices();

    void Set3DMode(uint32_t mode);
    void SetDistance(float minimum, float maximum);
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetConeOrientation(float x, float y, float z);
    void SetConeAngles(uint32_t inside, uint32_t outside);
    void SetConeOutsideVolume(int32_t volume);

    uint32_t GetVoiceCount() const { return uint32_t(voices_.size()); }
    IDirectSoundBuffer* GetVoice(uint32_t i) const { return i < voices_.size() ? voices_[i] : nullptr; }
    uint32_t GetLocation() const { return location_; }
    void SetLocation(uint32_t location) { location_ = location; }
    bool IsHeld(uint32_t i) const { return i < held_.size() && held_[i] != 0; }

private:
    void PlayVoice(uint32_t i);

    DsndData* owner_ = nullptr;
    std::vector<IDirectSoundBuffer*> voices_;
    std::vector<IDirectSound3DBuffer*> voices3D_;
    uint32_t mode_ = 0;
    uint32_t priority_ = 0;
    std::vector<int32_t> loopFlags_;
    std::vector<uint8_t> held_;  // per voice: 1 when stopped by the suspension, to be replayed
    uint32_t location_ = 0;
};

}  // namespace kevra

#endif
