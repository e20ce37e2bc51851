// The engine's sound object.
#include "audio/sound/csound.h"

#include <cmath>

#include "audio/sound/dsnd.h"

namespace kevra {

uint32_t CSoundConeDegrees(float radians)
{
    // Converts to degrees in double and rounds with nearbyint (halves to even under the default
    // rounding mode); e.g. 1.0 rad gives 57.29578, which rounds to 57.
    const double degrees = std::nearbyint(double(radians) * 57.29578);
    // The negated test sends NaN as well as zero and negative results to 0.
    if (!(degrees > 0.0))
        return 0;
    // Results past the uint32_t range saturate at 0xFFFFFFFF rather than overflowing the
    // conversion.
    return degrees > 4294967295.0 ? 0xFFFFFFFFu : uint32_t(degrees);
}

CSound::CSound() : device_(DsndGet()) {}

CSound::CSound(Dsnd& device) : device_(device) {}

CSound::~CSound() = default;

bool CSound::Load(const char* name, const DFile& file, uint32_t voices)
{
    // Without a device the load counts as a success and sound_ stays empty, so every later call on
    // this object does nothing.
    if (!device_.IsCreated())
        return true;
    // A voice count of 0 is raised to 1, mode 0 asks for neither 3D nor voice management, and the
    // priority 0xFFFFFFFF is passed on as given.
    sound_ = device_.CreateSound(name, file, voices > 1 ? voices : 1, 0, 0xFFFFFFFFu);
    return !sound_.IsEmpty();
}

bool CSound::Load3D(const char* name, const DFile& file)
{
    if (!device_.IsCreated())
        return true;
    // Mode 3 asks for 3D with voice management, but Dsnd::CreateSound masks it with the device's
    // own flags, so on a device without 3D the sound is made as a plain one. Voices 0 is passed
    // through unchanged here.
    sound_ = device_.CreateSound(name, file, 0, 3, 0xFFFFFFFFu);
    if (sound_.IsEmpty())
        return false;
    sound_->Set3DMode(DS3DMODE_NORMAL);
    return true;
}

void CSound::Play(bool loop)
{
    if (!sound_.IsEmpty())
        sound_->Play(loop ? 1 : 0);
}

void CSound::Stop()
{
    if (!sound_.IsEmpty())
        sound_->Stop();
}

// Short-circuits so that an empty sound reports not playing without touching the device.
bool CSound::IsPlaying() { return !sound_.IsEmpty() && sound_->IsPlaying(true); }

void CSound::Set3DMode(bool enable)
{
    if (!sound_.IsEmpty())
        sound_->Set3DMode(enable ? DS3DMODE_NORMAL : DS3DMODE_DISABLE);
}

void CSound::SetDistance(float minimum, float maximum)
{
    if (!sound_.IsEmpty())
        sound_->SetDistance(minimum, maximum);
}

void CSound::SetPosition(float x, float y, float z)
{
    if (!sound_.IsEmpty())
        sound_->SetPosition(x, y, z);
}

void CSound::SetVelocity(float x, float y, float z)
{
    if (!sound_.IsEmpty())
        sound_->SetVelocity(x, y, z);
}

void CSound::SetCone(float insideAngle, float outsideAngle, float outsideVolume, float x, float y, float z)
{
    if (sound_.IsEmpty())
        return;
    sound_->SetConeAngles(CSoundConeDegrees(insideAngle), CSoundConeDegrees(outsideAngle));
    // The volume is rounded; NaN (the only value unequal to itself) becomes 0 and values outside
    // int32_t clamp to its limits, e.g. -10000.4 gives -10000.
    const double volume = std::nearbyint(double(outsideVolume));
    sound_->SetConeOutsideVolume(volume != volume ? 0
                                 : volume > 2147483647.0 ? INT32_MAX
                                 : volume < -2147483648.0 ? INT32_MIN
                                                          : int32_t(volume));
    sound_->SetConeOrientation(x, y, z);
}

}  // namespace kevra
