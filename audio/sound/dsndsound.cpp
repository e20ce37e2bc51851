// A playable sound's voices.
#include "audio/sound/dsndsound.h"

#include "audio/sound/dsnd.h"
#include "audio/sound/dsnddata.h"

namespace kevra {

namespace {

// A voice is busy while it plays once or loops; Play, IsPlaying and HoldVoices all judge voices by
// this test.
bool Busy(DWORD status) { return status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING); }

}  // namespace

DsndSound::~DsndSound() { Release(); }

bool DsndSound::Create(DsndData* data, IDirectSoundBuffer* buffer, uint32_t voices, uint32_t mode,
                       uint32_t priority)
{
    // A sound binds only once: Create on a bound sound fails. The wave's device must exist, since
    // the extra voices are duplicated through it.
    if (owner_ || !data || !buffer || !data->GetOwner() || !data->GetOwner()->GetDevice())
        return false;
    owner_ = data;
    // A count from a script: each voice is a duplicate buffer, so it is capped.
    const uint32_t count = voices > Dsnd::kMaxVoices ? Dsnd::kMaxVoices : (voices > 1 ? voices : 1);
    // Voice 0 is the caller's buffer itself. A request of 0 voices still gives one voice, and the
    // loop below adds count - 1 duplicates of that buffer.
    voices_.push_back(buffer);
    IDirectSound* device = data->GetOwner()->GetDevice();
    for (uint32_t i = 1; i < count; ++i) {
        IDirectSoundBuffer* duplicate = nullptr;
        if (FAILED(device->DuplicateSoundBuffer(buffer, &duplicate)) || !duplicate) {
            // The caller still owns the buffer it passed: only the duplicates go.
            voices_.erase(voices_.begin());
            Release();
            return false;
        }
        voices_.push_back(duplicate);
    }
    mode_ = mode;
    // There is one loop flag and one held mark per voice, all cleared. Their sizes match voices_,
    // because PlayVoice, HoldVoices and ReplayHeldVoices index all three by the same i.
    loopFlags_.assign(count, 0);
    held_.assign(count, 0);
    // Every voice gets its own 3D interface, voice 0 included. A failure undoes the whole sound,
    // just as a failed duplicate does.
    if (mode & kMode3D) {
        for (IDirectSoundBuffer* voice : voices_) {
            IDirectSound3DBuffer* voice3D = nullptr;
            if (FAILED(voice->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&voice3D))) ||
                !voice3D) {
                voices_.erase(voices_.begin());
                Release();
                return false;
            }
            voices3D_.push_back(voice3D);
            // The defaults are queued with DS3D_DEFERRED. They take effect when the device's
            // deferred 3D settings are committed, not at once.
            voice3D->SetPosition(0, 0, 0, DS3D_DEFERRED);
            voice3D->SetVelocity(0, 0, 0, DS3D_DEFERRED);
            voice3D->SetConeAngles(360, 360, DS3D_DEFERRED);
            voice3D->SetConeOutsideVolume(0, DS3D_DEFERRED);
            voice3D->SetConeOrientation(1, 0, 0, DS3D_DEFERRED);
            voice3D->SetMinDistance(1.0f, DS3D_DEFERRED);
            voice3D->SetMaxDistance(1.0e9f, DS3D_DEFERRED);
            voice3D->SetMode(DS3DMODE_NORMAL, DS3D_DEFERRED);
        }
    }
    priority_ = priority;
    return true;
}

bool DsndSound::Release()
{
    // An unbound sound has nothing to free, so Release returns false.
    if (!owner_)
        return false;
    DsndData* data = owner_;
    // owner_ is cleared before anything else, so a second Release on this sound returns at once.
    owner_ = nullptr;
    // keep takes the reference RemoveData hands back. The data's last reference therefore goes
    // only when Release returns, after every buffer is freed.
    DRefPtr<DsndData> keep;
    // Bound through a list: the last sound of a wave takes the wave out of the cache.
    if (location_ != 0) {
        if (data->DetachSound(this) && data->GetOwner())
            keep = data->GetOwner()->RemoveData(data);
    }
    // The 3D interfaces are released before the buffers they were queried from.
    for (IDirectSound3DBuffer* voice3D : voices3D_)
        voice3D->Release();
    voices3D_.clear();
    for (IDirectSoundBuffer* voice : voices_)
        voice->Release();
    voices_.clear();
    loopFlags_.clear();
    held_.clear();
    // A location of 0 marks the sound as in no list, so it is never detached twice.
    location_ = 0;
    return true;
}

void DsndSound::PlayVoice(uint32_t i)
{
    // Only bit 0 of the stored loop value is passed on, as DSBPLAY_LOOPING.
    const DWORD loop = DWORD(loopFlags_[i] & 1);
    // DirectSound takes a priority and the termination flags only for
    // deferred buffers; a voice-managed sound that landed elsewhere plays plainly.
    if ((mode_ & kModeVoice) && location_ == DSBCAPS_LOCDEFER)
        voices_[i]->Play(0, priority_, loop | DSBPLAY_TERMINATEBY_TIME | DSBPLAY_TERMINATEBY_PRIORITY);
    else
        voices_[i]->Play(0, 0, loop);
}

void DsndSound::Play(uint32_t loop)
{
    if (!owner_)
        return;
    // chosen is the first free voice; longest is the busy, non-looping voice with the largest play
    // cursor. Example: voice 0 loops, voice 1 is at cursor 4000 and voice 2 at 9000, so voice 2
    // restarts. If every voice loops or fails its queries, nothing plays.
    int64_t chosen = -1, longest = -1;
    DWORD longestCursor = 0;
    for (uint32_t i = 0; i < voices_.size(); ++i) {
        DWORD status = 0;
        if (FAILED(voices_[i]->GetStatus(&status)))
            continue;
        if (!Busy(status)) {
            chosen = i;
            break;
        }
        if (status & DSBSTATUS_LOOPING)
            continue;
        DWORD cursor = 0, write = 0;
        if (FAILED(voices_[i]->GetCurrentPosition(&cursor, &write)))
            continue;
        // The test longest < 0 lets the first candidate win even at cursor 0.
        if (longest < 0 || cursor > longestCursor) {
            longest = i;
            longestCursor = cursor;
        }
    }
    if (chosen < 0)
        chosen = longest;
    if (chosen < 0)
        return;
    // The loop value is kept per voice, so a later ReplayVoice or a replay after the suspension
    // loops the same way.
    loopFlags_[size_t(chosen)] = int32_t(loop);
    // A voice taken from another sound may be mid-play, so it is rewound before it plays.
    voices_[size_t(chosen)]->SetCurrentPosition(0);
    PlayVoice(uint32_t(chosen));
}

// A stop by the program also cancels a replay the suspension marked.
void DsndSound::Stop()
{
    // Each voice stops through StopVoice so that its held mark is cleared too.
    for (uint32_t i = 0; i < voices_.size(); ++i)
        StopVoice(i);
}

void DsndSound::StopVoice(uint32_t i)
{
    if (i >= voices_.size())
        return;
    voices_[i]->Stop();
    held_[i] = 0;
}

void DsndSound::ReplayVoice(uint32_t i)
{
    // Unlike Play, this does not rewind the voice: it plays from the voice's current position with
    // its stored loop flag.
    if (owner_ && i < voices_.size())
        PlayVoice(i);
}

bool DsndSound::IsPlaying(bool any)
{
    // With any set, the answer is whether some voice is busy; otherwise it is whether every voice
    // is busy. Voices whose status fails are skipped, so if all of them fail the result is !any.
    if (voices_.empty())
        return false;
    for (IDirectSoundBuffer* voice : voices_) {
        DWORD status = 0;
        if (FAILED(voice->GetStatus(&status)))
            continue;
        if (any && Busy(status))
            return true;
        if (!any && !Busy(status))
            return false;
    }
    return !any;
}

void DsndSound::HoldVoices()
{
    // Only voices this stops are held: one left playing may end before the
    // resumption and must not start again then. A held voice stays held.
    if (!owner_ || !owner_->GetOwner() || !owner_->GetOwner()->HoldsPlay())
        return;
    for (uint32_t i = 0; i < voices_.size(); ++i) {
        DWORD status = 0;
        if (!held_[i] && SUCCEEDED(voices_[i]->GetStatus(&status)) && Busy(status)) {
            held_[i] = 1;
            voices_[i]->Stop();
        }
    }
}

void DsndSound::ReplayHeldVoices()
{
    if (!owner_)
        return;
    for (uint32_t i = 0; i < voices_.size(); ++i) {
        // A held voice plays on from where HoldVoices stopped it, then loses its mark.
        if (held_[i]) {
            PlayVoice(i);
            held_[i] = 0;
        }
    }
}

void DsndSound::Set3DMode(uint32_t mode)
{
    // These setters act only on 3D interfaces, so on a sound made without kMode3D they do nothing.
    // Every value is deferred.
    for (IDirectSound3DBuffer* v : voices3D_)
        v->SetMode(mode, DS3D_DEFERRED);
}

void DsndSound::SetDistance(float minimum, float maximum)
{
    for (IDirectSound3DBuffer* v : voices3D_) {
        v->SetMinDistance(minimum, DS3D_DEFERRED);
        v->SetMaxDistance(maximum, DS3D_DEFERRED);
    }
}

void DsndSound::SetPosition(float x, float y, float z)
{
    // z is negated on the way in, here and in SetVelocity and SetConeOrientation, so the caller's
    // z axis runs opposite to the buffer's.
    for (IDirectSound3DBuffer* v : voices3D_)
        v->SetPosition(x, y, -z, DS3D_DEFERRED);
}

void DsndSound::SetVelocity(float x, float y, float z)
{
    for (IDirectSound3DBuffer* v : voices3D_)
        v->SetVelocity(x, y, -z, DS3D_DEFERRED);
}

void DsndSound::SetConeOrientation(float x, float y, float z)
{
    for (IDirectSound3DBuffer* v : voices3D_)
        v->SetConeOrientation(x, y, -z, DS3D_DEFERRED);
}

void DsndSound::SetConeAngles(uint32_t inside, uint32_t outside)
{
    for (IDirectSound3DBuffer* v : voices3D_)
        v->SetConeAngles(inside, outside, DS3D_DEFERRED);
}

void DsndSound::SetConeOutsideVolume(int32_t volume)
{
    for (IDirectSound3DBuffer* v : voices3D_)
        v->SetConeOutsideVolume(volume, DS3D_DEFERRED);
}

}  // namespace kevra
