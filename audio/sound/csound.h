// The engine object behind a sound handle and a script sound value: one
// sound of the device, empty when the engine has no sound device (every
// operation then does nothing).
#ifndef KS_AUDIO_SOUND_CSOUND_H
#define KS_AUDIO_SOUND_CSOUND_H

#include <cstdint>

#include "audio/sound/dsndsound.h"
#include "base/dfile.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class Dsnd;

class CSound : public DObject {
public:
    // On the engine's device, or on another one (tests).
    CSound();
    explicit CSound(Dsnd& device);
    ~CSound() override;

    // True with an empty sound when there is no device; else true when a sound was made.
    bool Load(const char* name, const DFile& file, uint32_t voices);
    bool Load3D(const char* name, const DFile& file);
    void Play(bool loop);
    void Stop();
    bool IsPlaying();
    void Set3DMode(bool enable);
    void SetDistance(float minimum, float maximum);
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    // Angles in radians, the outside volume in hundredths of a decibel.
    void SetCone(float insideAngle, float outsideAngle, float outsideVolume, float x, float y, float z);

    DsndSound* GetSound() const { return sound_.Get(); }

private:
    Dsnd& device_;
    DRefPtr<DsndSound> sound_;
};

// Degrees from radians as the cone wants them: rounded, halves to even,
// negative results 0.
uint32_t CSoundConeDegrees(float radians);

}  // namespace kevra

#endif
