// One cached wave and the sounds made from it.
#include "audio/sound/dsnddata.h"

#include <algorithm>
#include <cstring>

#include "audio/sound/dsnd.h"
#include "audio/sound/dsndsound.h"
#include "base/ddebuglog.h"

namespace kevra {

DsndData::~DsndData() { Release(); }

std::vector<DsndSound*>& DsndData::GetList(uint32_t location)
{
    // Any location other than hardware or software selects the deferred list.
    if (location == kHardware)
        return hardware_;
    if (location == kSoftware)
        return software_;
    return deferred_;
}

bool DsndData::Read(const DFile& file, const char* name, Dsnd* device)
{
    // A wave can be read only once; a second Read fails without changing it.
    if (owner_)
        return false;
    // owner_ is set before the open so that the Release on failure passes its guard and clears the
    // name; RemoveData then finds nothing, since the wave is not cached yet.
    owner_ = device;
    name_ = name ? name : "";
    // The stored name, which is the cache key, is cut to 259 characters.
    if (name_.size() > 259)
        name_.resize(259);
    if (!wave_.Open(file)) {
        g_debugLog << "[DsndData] Can't read wave data \"" << file.GetName() << "\"\r\n";
        Release();
        return false;
    }
    return true;
}

DRefPtr<DsndSound> DsndData::CreateSound(uint32_t mode, uint32_t voices, uint32_t priority)
{
    if (!owner_ || !owner_->GetDevice())
        return nullptr;
    std::vector<uint32_t> order;
    // Mode 3 (3D with voice management) tries deferred, hardware, then software; 3D alone tries
    // hardware then software; anything else gets software only.
    if ((mode & 3) == 3)
        order = {kDeferred, kHardware, kSoftware};
    else if (mode & 1)
        order = {kHardware, kSoftware};
    else
        order = {kSoftware};
    // Duplicates are tried in every location before any new buffer is made, so an existing
    // buffer's memory is shared where possible.
    for (uint32_t location : order)
        if (DRefPtr<DsndSound> sound = DuplicateSound(location, mode, voices, priority))
            return sound;
    for (uint32_t location : order)
        if (DRefPtr<DsndSound> sound = NewSound(location, mode, voices, priority))
            return sound;
    return nullptr;
}

DRefPtr<DsndSound> DsndData::DuplicateSound(uint32_t location, uint32_t mode, uint32_t voices, uint32_t priority)
{
    std::vector<DsndSound*>& list = GetList(location);
    if (list.empty())
        return nullptr;
    IDirectSoundBuffer* duplicate = nullptr;
    // Voice 0 of the first sound in the list is duplicated; a duplicate shares that buffer's
    // memory, so no Fill follows.
    if (FAILED(owner_->GetDevice()->DuplicateSoundBuffer(list.front()->GetVoice(0), &duplicate)) || !duplicate)
        return nullptr;
    return AdoptBuffer(location, duplicate, mode, voices, priority);
}

DRefPtr<DsndSound> DsndData::NewSound(uint32_t location, uint32_t mode, uint32_t voices, uint32_t priority)
{
    // The location value is ORed into the buffer's creation flags; 3D control is added for mode
    // bit 0.
    const DWORD flags = ((mode & 1) ? DSBCAPS_CTRL3D : 0) | location | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    // The buffer is sized to the wave's decoded length.
    const DsndBufferDesc d(wave_.GetFormat(), flags, wave_.GetDecodedLength());
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(owner_->GetDevice()->CreateSoundBuffer(&d.desc, &buffer, nullptr)) || !buffer)
        return nullptr;
    DRefPtr<DsndSound> sound = AdoptBuffer(location, buffer, mode, voices, priority);
    if (sound)
        Fill(sound.Get());
    return sound;
}

// A sound over buffer (its voice 0, which it then owns) in the list of
// location; null, and the buffer released, when the sound cannot be made.
DRefPtr<DsndSound> DsndData::AdoptBuffer(uint32_t location, IDirectSoundBuffer* buffer, uint32_t mode, uint32_t voices,
                                         uint32_t priority)
{
    DRefPtr<DsndSound> sound;
    sound.Create(1);
    // Voice 0 becomes the sound's only on success; on failure the buffer is released here.
    if (!sound->Create(this, buffer, voices, mode, priority)) {
        buffer->Release();
        return nullptr;
    }
    // The sound is listed before its location is recorded; DetachSound later uses that location to
    // find the list.
    GetList(location).push_back(sound.Get());
    sound->SetLocation(location);
    return sound;
}

void DsndData::Fill(DsndSound* sound)
{
    IDirectSoundBuffer* buffer = sound->GetVoice(0);
    void* memory = nullptr;
    DWORD bytes = 0;
    if (!buffer || FAILED(buffer->Lock(0, 0, &memory, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        return;
    wave_.Rewind();
    wave_.BeginDecode();
    // The locked size is clamped to int32_t, the type Read takes.
    const int32_t count = bytes > DWORD(INT32_MAX) ? INT32_MAX : int32_t(bytes);
    int32_t filled = 0;
    // A converter may hand out less than asked at a time.
    while (filled < count) {
        // Reading stops once the buffer is full or at the first read that returns nothing or
        // fails.
        const int32_t got = wave_.Read(static_cast<uint8_t*>(memory) + filled, count - filled);
        if (got <= 0)
            break;
        filled += got;
    }
    wave_.EndDecode();
    // A length estimate can overshoot what decodes: the rest is silence, not
    // what the buffer held before (a lost buffer being refilled).
    if (filled < count)
        std::memset(static_cast<uint8_t*>(memory) + filled, wave_.GetFormat().bitsPerSample == 8 ? 0x80 : 0,
                    size_t(count - filled));
    buffer->Unlock(memory, bytes, nullptr, 0);
}

bool DsndData::DetachSound(DsndSound* sound)
{
    std::vector<DsndSound*>& list = GetList(sound->GetLocation());
    list.erase(std::remove(list.begin(), list.end(), sound), list.end());
    // True when this was the wave's last sound in any list.
    return hardware_.empty() && software_.empty() && deferred_.empty();
}

void DsndData::RestoreList(uint32_t location)
{
    const std::vector<DsndSound*> sounds = GetList(location);
    for (DsndSound* sound : sounds) {
        DWORD status = 0;
        IDirectSoundBuffer* voice = sound->GetVoice(0);
        // Only lost buffers are restored and refilled, but every sound replays its held voices.
        if (voice && SUCCEEDED(voice->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST)) {
            voice->Restore();
            Fill(sound);
        }
        sound->ReplayHeldVoices();
    }
}

bool DsndData::Release()
{
    if (!owner_)
        return false;
    for (uint32_t location : {kHardware, kSoftware, kDeferred}) {
        // Each release takes the sound out of the list.
        std::vector<DsndSound*>& list = GetList(location);
        while (!list.empty()) {
            DsndSound* sound = list.front();
            sound->Release();
            if (!list.empty() && list.front() == sound)
                list.erase(list.begin());
        }
    }
    wave_.Close();
    name_.clear();
    // owner_ is cleared before RemoveData, so when the last reference dies and the destructor
    // calls Release again it returns at the guard.
    Dsnd* owner = owner_;
    owner_ = nullptr;
    // The caller of Release holds its own reference while this runs.
    DRefPtr<DsndData> self = owner->RemoveData(this);
    (void)self;
    return true;
}

}  // namespace kevra
