// The Sound unit's device.
#include "audio/sound/dsnd.h"

#include <algorithm>
#include <string>

#include "audio/sound/dsnddata.h"
#include "audio/sound/dsndsound.h"
#include "audio/sound/dsndstream.h"
#include "audio/sound/dsndwavelist.h"
#include "audio/wave/wavechunk.h"
#include "base/dcomrelease.h"
#include "base/ddebuglog.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "base/dstring.h"
#include "base/dthread.h"
#include "framework/dapplication.h"

namespace kevra {

namespace {

BOOL CALLBACK LogPrimaryDevice(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID)
{
    // Entries with a GUID are skipped (TRUE continues the enumeration); the null-GUID entry, the
    // primary device, is logged and FALSE ends the enumeration.
    if (guid)
        return TRUE;
    g_debugLog << "[Dsnd] device \"";
    if (description)
        g_debugLog << description;
    g_debugLog << "\" driver \"";
    if (module)
        g_debugLog << module;
    g_debugLog << "\"\n";
    return FALSE;
}

// The application's program folder ("/" form, ending in "/"); the program
// file's own folder before an application exists.
DString ProgramFolder()
{
    if (g_application)
        return g_application->GetModuleFolder();
    DString drive, folder, name;
    // Only the drive and folder parts are kept; the file name part is dropped.
    DpathSplitDrive(DModule().GetFileName().GetChars(), &drive, &folder, &name, nullptr);
    return drive + folder;
}

// Opens name (made absolute against the program folder) for reading; a name
// that does not fit a path is not opened rather than cut.
bool OpenByName(const char* name, DFile* file)
{
    DString path;
    // A name DpathResolve cannot resolve is never opened, and both failures produce the same log
    // line.
    if (DpathResolve(name, ProgramFolder().GetChars(), &path) && file->Open(path.GetChars(), DFILE_READ))
        return true;
    g_debugLog << "[Dsnd] Can't open '" << name << "'\r\n";
    return false;
}

}  // namespace

DsndBufferDesc::DsndBufferDesc(const WaveFormat& wave, DWORD flags, DWORD bytes)
{
    // Each wave field is copied into a zeroed WAVEFORMATEX, so cbSize stays 0; desc keeps a
    // pointer to format, which is why the pair must stay in place.
    ZeroMemory(&format, sizeof(format));
    format.wFormatTag = wave.formatTag;
    format.nChannels = wave.channels;
    format.nSamplesPerSec = wave.samplesPerSec;
    format.nAvgBytesPerSec = wave.avgBytesPerSec;
    format.nBlockAlign = wave.blockAlign;
    format.wBitsPerSample = wave.bitsPerSample;
    ZeroMemory(&desc, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
}

Dsnd& DsndGet()
{
    // A function-local static: made on the first call and destroyed at program exit, when its
    // destructor releases everything still held.
    static Dsnd device;
    return device;
}

Dsnd::~Dsnd() { Release(); }

bool Dsnd::Create(HWND window, uint32_t mode)
{
    // A second Create on a live device fails and leaves it untouched.
    if (device_)
        return false;
    IDirectSound* device = nullptr;
    // The entry point comes from the replaceable table so tests can record it; on failure device_
    // is still null, so Release returns at once and the flags stay as they were.
    if (FAILED(DsndGetApi().create(nullptr, &device, nullptr)) || !device) {
        Release();
        return false;
    }
    device_ = device;
    // The enumeration only writes the primary device to the log.
    DsndGetApi().enumerate(LogPrimaryDevice, nullptr);
    bool threeD = false;
    // The priority level is what lets the primary buffer's format be set below.
    if (FAILED(device_->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        Release();
        return false;
    }
    if (mode & 1) {
        DSCAPS caps;
        ZeroMemory(&caps, sizeof(caps));
        caps.dwSize = sizeof(caps);
        if (FAILED(device_->GetCaps(&caps))) {
            Release();
            return false;
        }
        // 3D is chosen only when the hardware mixes 16-bit primary and secondary buffers and the
        // driver is not emulated.
        threeD = (caps.dwFlags & DSCAPS_PRIMARY16BIT) && (caps.dwFlags & DSCAPS_SECONDARY16BIT) &&
                 !(caps.dwFlags & DSCAPS_EMULDRIVER);
    }
    DSBUFFERDESC desc;
    ZeroMemory(&desc, sizeof(desc));
    desc.dwSize = sizeof(desc);
    // A primary buffer with 3D control is tried first; when that fails a plain primary is made and
    // 3D is dropped.
    if (threeD) {
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        if (FAILED(device_->CreateSoundBuffer(&desc, &primary_, nullptr)))
            primary_ = nullptr;
    }
    if (!primary_) {
        threeD = false;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        if (FAILED(device_->CreateSoundBuffer(&desc, &primary_, nullptr)) || !primary_) {
            primary_ = nullptr;
            Release();
            return false;
        }
    }
    WAVEFORMATEX format;
    ZeroMemory(&format, sizeof(format));
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    // 22050 samples per second times 4 bytes per frame (2 channels of 16 bits) gives 88200 bytes
    // per second.
    format.nAvgBytesPerSec = 88200;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    if (FAILED(primary_->SetFormat(&format))) {
        Release();
        return false;
    }
    // Without a listener interface the device runs as 2D even though the primary was made with 3D
    // control.
    if (threeD && FAILED(primary_->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener_)))) {
        listener_ = nullptr;
        threeD = false;
    }
    // A suspension from before Create is carried over, suspend-pause starts on, and the voice flag
    // is only set together with 3D.
    uint32_t flags = (GetFlags() & kFlagSuspended) | kFlagSuspendPause;
    if (threeD)
        flags |= kFlag3D | ((mode & 2) ? uint32_t(kFlagVoice) : 0u);
    SetFlags(flags);
    g_debugLog << "[Dsnd] Create mode";
    if (flags & kFlag3D)
        g_debugLog << " 3D";
    if (flags & kFlagVoice)
        g_debugLog << " Voice";
    g_debugLog << "\n";
    return true;
}

bool Dsnd::Release()
{
    // Returns false when nothing was created, so callers can tell an idle release apart.
    if (!device_)
        return false;
    // Each close and release takes its object out of the list.
    while (!streams_.empty()) {
        // If Close did not take the stream out of the list, it is erased here so the loop always
        // makes progress.
        DsndStream* stream = streams_.front();
        stream->Close();
        if (!streams_.empty() && streams_.front() == stream)
            streams_.erase(streams_.begin());
    }
    while (!cache_.empty()) {
        // The local reference keeps the wave alive while its Release drops the cache's reference
        // through RemoveData; the erase below guards progress the same way as for streams.
        DRefPtr<DsndData> data = cache_.front();
        data->Release();
        if (!cache_.empty() && cache_.front().Get() == data.Get())
            cache_.erase(cache_.begin());
    }
    SafeRelease(listener_);
    SafeRelease(primary_);
    SafeRelease(device_);
    // All flags but the suspended bit are cleared, so a later Create still starts suspended.
    SetFlags(GetFlags() & kFlagSuspended);
    return true;
}

template <typename F>
void Dsnd::ForEachSound(F f)
{
    // A copy: nothing here adds or removes sounds, but the lists stay untouched while walked.
    for (size_t d = 0; d < cache_.size(); ++d) {
        DsndData* data = cache_[d].Get();
        // Each wave's sounds are visited in the order deferred, hardware, software.
        for (uint32_t location : {DsndData::kDeferred, DsndData::kHardware, DsndData::kSoftware}) {
            const std::vector<DsndSound*> sounds = data->GetList(location);
            for (DsndSound* sound : sounds)
                f(data, sound);
        }
    }
}

void Dsnd::Suspend()
{
    if (!device_ || IsSuspended())
        return;
    // The flag is set before the voices are held and every stream is paused; the streams are
    // walked through a copy of streams_.
    SetFlags(GetFlags() | kFlagSuspended);
    ForEachSound([](DsndData*, DsndSound* sound) { sound->HoldVoices(); });
    const std::vector<DsndStream*> streams = streams_;
    for (DsndStream* stream : streams)
        stream->Pause();
}

void Dsnd::Resume()
{
    if (!device_ || !IsSuspended())
        return;
    SetFlags(GetFlags() & ~uint32_t(kFlagSuspended));
    // The primary is restored first, then each wave restores its lost buffers and replays held
    // voices, then each stream resumes.
    primary_->Restore();
    for (size_t d = 0; d < cache_.size(); ++d) {
        DsndData* data = cache_[d].Get();
        for (uint32_t location : {DsndData::kDeferred, DsndData::kHardware, DsndData::kSoftware})
            data->RestoreList(location);
    }
    const std::vector<DsndStream*> streams = streams_;
    for (DsndStream* stream : streams)
        stream->Resume();
}

void Dsnd::SetSuspendPause(bool on)
{
    if (!device_)
        return;
    // The setting is stored even when not suspended; voices only change now if the unit is already
    // suspended.
    SetFlags(on ? GetFlags() | kFlagSuspendPause : GetFlags() & ~uint32_t(kFlagSuspendPause));
    if (!IsSuspended())
        return;
    // Voices only: streams follow the setting at the next Suspend or Resume.
    if (on)
        ForEachSound([](DsndData*, DsndSound* sound) { sound->HoldVoices(); });
    else
        ForEachSound([](DsndData*, DsndSound* sound) { sound->ReplayHeldVoices(); });
}

void Dsnd::SetListenerPosition(float x, float y, float z)
{
    // Every listener call negates z between the engine's coordinates and DirectSound's.
    if (listener_)
        listener_->SetPosition(x, y, -z, DS3D_DEFERRED);
}

void Dsnd::SetListenerVelocity(float x, float y, float z)
{
    if (listener_)
        listener_->SetVelocity(x, y, -z, DS3D_DEFERRED);
}

void Dsnd::SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz)
{
    if (listener_)
        listener_->SetOrientation(fx, fy, -fz, tx, ty, -tz, DS3D_DEFERRED);
}

void Dsnd::SetListenerRolloffFactor(float f)
{
    if (listener_)
        listener_->SetRolloffFactor(f, DS3D_DEFERRED);
}

void Dsnd::SetListenerDopplerFactor(float f)
{
    if (listener_)
        listener_->SetDopplerFactor(f, DS3D_DEFERRED);
}

void Dsnd::SetListenerDistanceFactor(float f)
{
    if (listener_)
        listener_->SetDistanceFactor(f, DS3D_DEFERRED);
}

void Dsnd::CommitListener()
{
    if (listener_)
        listener_->CommitDeferredSettings();
}

DRefPtr<DsndSound> Dsnd::CreateSound(const char* name, const DFile& file, uint32_t voices, uint32_t mode,
                                     uint32_t priority)
{
    // No device or no name gives null with nothing cached.
    if (!device_ || !name)
        return nullptr;
    // A wave already cached under the name (compared without case) is reused and file is not read;
    // CreateCachedSound relies on this to pass an empty DFile.
    DsndData* data = FindData(name);
    if (!data) {
        DRefPtr<DsndData> made;
        made.Create(1);
        // On a read failure the new wave is dropped and the cache stays as it was.
        if (!made->Read(file, name, this))
            return nullptr;
        cache_.push_back(made);
        data = made.Get();
    }
    // A mode bit counts only when the device has the matching flag: bit 0 needs kFlag3D, bit 1
    // needs kFlagVoice. E.g. mode 3 on a device with kFlag3D and kFlagSuspendPause gives 1.
    const uint32_t effective = (mode & GetFlags() & 1) | (mode & GetFlags() & 2);
    // Keeps the wave alive should this attempt leave it without a sound.
    DRefPtr<DsndData> hold;
    // Finds the cache's own reference to data, whether it was cached before or just pushed.
    for (auto& entry : cache_)
        if (entry.Get() == data)
            hold = entry;
    DRefPtr<DsndSound> sound = data->CreateSound(effective, voices, priority);
    // A wave no location took has no sound: it leaves the cache.
    if (!sound && data->GetList(DsndData::kDeferred).empty() && data->GetList(DsndData::kHardware).empty() &&
        data->GetList(DsndData::kSoftware).empty())
        RemoveData(data);
    return sound;
}

DRefPtr<DsndSound> Dsnd::CreateCachedSound(const char* name, uint32_t voices, uint32_t mode, uint32_t priority)
{
    // Only names already in the cache get a sound; nothing is read from disk.
    if (!device_ || !name || !FindData(name))
        return nullptr;
    return CreateSound(name, DFile(), voices, mode, priority);
}

DRefPtr<DsndSound> Dsnd::LoadSound(const char* name, uint32_t voices, uint32_t mode, uint32_t priority)
{
    if (!name)
        return nullptr;
    DFile file;
    if (!OpenByName(name, &file))
        return nullptr;
    return CreateSound(name, file, voices, mode, priority);
}

DsndData* Dsnd::FindData(const char* name)
{
    if (!name)
        return nullptr;
    // The first case-insensitive match wins, so "A.wav" and "a.WAV" share one wave.
    for (auto& data : cache_)
        if (DStrCompareNoCase(data->GetName(), name) == 0)
            return data.Get();
    return nullptr;
}

DRefPtr<DsndData> Dsnd::RemoveData(DsndData* data)
{
    // Returns the cache's reference so the caller decides when the wave dies; null when data is
    // not cached.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->Get() == data) {
            DRefPtr<DsndData> taken = *it;
            cache_.erase(it);
            return taken;
        }
    }
    return nullptr;
}

DRefPtr<DsndStream> Dsnd::NewStream(const DRefPtr<DsndWaveList>& list)
{
    if (!device_)
        return nullptr;
    DRefPtr<DsndStream> stream;
    stream.Create(1);
    // A stream that fails its Create is dropped and never registered.
    if (!stream->Create(this, list))
        return nullptr;
    // streams_ keeps a raw pointer, not a reference; Release and RemoveStream are what take it
    // out.
    streams_.push_back(stream.Get());
    return stream;
}

DRefPtr<DsndStream> Dsnd::CreateStream(const DFile& file, int32_t repeat, float loopStart, int32_t flag)
{
    DRefPtr<DsndWaveList> list;
    list.Create(1);
    // The result of Add is not checked, and flag is passed whole here, where CStream passes only
    // bit 0.
    list->Add(file, repeat, loopStart, flag);
    return NewStream(list);
}

DRefPtr<DsndStream> Dsnd::LoadStream(const char* name, int32_t repeat, float loopStart, int32_t flag)
{
    if (!name)
        return nullptr;
    DFile file;
    if (!OpenByName(name, &file))
        return nullptr;
    return CreateStream(file, repeat, loopStart, flag);
}

void Dsnd::RemoveStream(DsndStream* stream)
{
    // Erase-remove drops every occurrence; a pointer not in the list changes nothing.
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

}  // namespace kevra
