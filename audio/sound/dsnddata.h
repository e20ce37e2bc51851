// One decoded wave in the device's cache and the sounds made from it, kept in
// three lists by where their buffers live (deferred, hardware, software).
#ifndef KS_AUDIO_SOUND_DSNDDATA_H
#define KS_AUDIO_SOUND_DSNDDATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound/dsndapi.h"
#include "audio/wave/dwave.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class Dsnd;
class DsndSound;

class DsndData : public DObject {
public:
    // Location flags of the three lists.
    static constexpr uint32_t kHardware = DSBCAPS_LOCHARDWARE;
    static constexpr uint32_t kSoftware = DSBCAPS_LOCSOFTWARE;
    static constexpr uint32_t kDeferred = DSBCAPS_LOCDEFER;

    DsndData() = default;
    ~DsndData() override;

    bool Read(const DFile& file, const char* name, Dsnd* device);
    DRefPtr<DsndSound> CreateSound(uint32_t mode, uint32_t voices, uint32_t priority);
    bool Release();

    // Decodes the whole wave into the sound's voice 0.
    void Fill(DsndSound* sound);
    // Takes the sound out of its list; true when the data then has no sound.
    bool DetachSound(DsndSound* sound);
    // Restores and refills lost sounds of a list, then replays their marked voices.
    void RestoreList(uint32_t location);
    std::vector<DsndSound*>& GetList(uint32_t location);

    Dsnd* GetOwner() const { return owner_; }
    const char* GetName() const { return name_.c_str(); }
    const DWave& GetWave() const { return wave_; }

private:
    DRefPtr<DsndSound> DuplicateSound(uint32_t location, uint32_t mode, uint32_t voices, uint32_t priority);
    DRefPtr<DsndSound> NewSound(uint32_t location, uint32_t mode, uint32_t voices, uint32_t priority);
    DRefPtr<DsndSound> AdoptBuffer(uint32_t location, IDirectSoundBuffer* buffer, uint32_t mode, uint32_t voices,
                                   uint32_t priority);

    Dsnd* owner_ = nullptr;
    std::string name_;
    DWave wave_;
    std::vector<DsndSound*> hardware_;
    std::vector<DsndSound*> software_;
    std::vector<DsndSound*> deferred_;
};

}  // namespace kevra

#endif
